#pragma once

#include <QByteArray>

// Keys that are configuration: a built-in default unless an environment variable holds another
// one as hexadecimal digits. A key's value is never logged or shown.
namespace ConfiguredKey {

// The key of `variable` when it is exactly `size` bytes written as 2 * size hexadecimal digits;
// empty when the variable is unset, and empty with a console line (naming the variable, never
// the value) when it is malformed, so the caller keeps its built-in key.
QByteArray fromEnvironment(const char *variable, int size);

} // namespace ConfiguredKey
