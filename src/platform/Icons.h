#pragma once

#include <QIcon>
#include <QString>

namespace platform {

// One picture of the program's own icon family (Breeze, compiled into the resources), with its
// 16 px and its large drawing, so that each place draws the one made for its size.
QIcon themeIcon(const QString& name);

// The picture of a message box of the family ("dialog-warning", ...), 64 px; null when missing.
QIcon messageIcon(const QString& name);

// The picture of a ribbon command or button, by the control's name; a null icon for a name
// the family has no picture for.
QIcon commandIcon(const QString& controlName);

} // namespace platform
