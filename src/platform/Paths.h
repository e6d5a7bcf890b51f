#pragma once

#include <QString>

namespace platform {

// The program's folder, ending with a separator: the executable's directory, as a portable program
// keeps its files beside itself. Tests and the command line point it elsewhere.
QString appDir();
void setAppDir(const QString& dir);

QString applicationTitle();

} // namespace platform
