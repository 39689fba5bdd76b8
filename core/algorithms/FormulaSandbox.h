#pragma once

#include <QString>

class QJSEngine;

// Prepares a script engine for formulas. A plain QJSEngine offers no file, network or process
// access; what is taken away here is what the time limit cannot stop, because it runs inside one
// built-in call the engine does not interrupt: text evaluated as code (eval, the Function
// constructors), regular expressions (one match can backtrack for hours), raw buffers and typed
// arrays (one call allocates gigabytes), and the array and text built-ins on more than
// MaxElements elements or characters (one call walks or builds them all). Those throw instead.
namespace FormulaSandbox {

constexpr int MaxElements = 1000000;

// The script that makes a fresh engine's global object safe for formulas; run it once.
QString preparationScript();

} // namespace FormulaSandbox
