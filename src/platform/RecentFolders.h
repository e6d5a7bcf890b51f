#pragma once

#include <QString>

namespace platform {

// The folder each kind of file was last chosen in, kept in folders.txt in the program's folder (one
// "kind<TAB>folder" line each), so that a file dialog opens where the user last went for that kind.
// settings.txt keeps its fixed line layout; these travel beside it. A file that cannot be read or
// written leaves the dialogs starting where the desktop starts them.
QString recentFolder(const QString& kind);
void rememberFolder(const QString& kind, const QString& chosenFile);

} // namespace platform
