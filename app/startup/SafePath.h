#pragma once

#include <QString>

// Names that come from outside (archive entries, remote file lists) must stay inside the folder
// they are meant for.
namespace SafePath {

// True for a relative name without ".." parts, without a root ("/", "\", "C:") and not empty.
bool isSafeRelativeName(const QString &name);
// True when a part of the name, between "/" or "\", is "..".
bool climbsUp(const QString &name);
// The cleaned absolute path of `name` inside `folder`; empty when the name is not safe.
QString resolveInside(const QString &folder, const QString &name);

} // namespace SafePath
