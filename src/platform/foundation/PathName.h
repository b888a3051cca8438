#pragma once

#include <QString>

namespace platform {

// How a file name splits into base name and extension, the one rule every
// screen and naming helper uses. The extension is the text after the last
// dot, provided that dot is neither the last character nor part of the
// leading dots that start a hidden name: ".profile", "..x", "archive." and
// "x" have none; "a.tar.gz" has "gz" (base "a.tar"); ".bashrc.old" has "old".
namespace PathName {

// Without the dot; empty when the name has none.
QString extension(const QString &name);
// The name without its extension and the dot before it; the whole name when
// it has no extension.
QString baseName(const QString &name);

} // namespace PathName
} // namespace platform
