/*
 * Remembers one folder per kind of file as tab-separated lines in a text file. A lookup returns
 * the first matching line's folder while it is still a directory, and remembering puts that kind's
 * line first.
 */
#include "RecentFolders.h"

#include "Paths.h"
#include "TextFile.h"

#include <QDir>
#include <QFileInfo>

namespace platform {

namespace {
QString foldersPath() {
    return appDir() + QStringLiteral("folders.txt");
}
constexpr QLatin1Char kTab('\t');
} // namespace

QString recentFolder(const QString& kind) {
    QStringList lines;
    if (kind.isEmpty() || !readLines(foldersPath(), lines))
        return QString();
    for (const QString& line : lines) {
        const qsizetype tab = line.indexOf(kTab);
        if (tab > 0 && line.left(tab) == kind) {
            const QString folder = line.mid(tab + 1);
            return QFileInfo(folder).isDir() ? folder : QString();
        }
    }
    return QString();
}

void rememberFolder(const QString& kind, const QString& chosenFile) {
    if (kind.isEmpty() || kind.contains(kTab) || chosenFile.isEmpty())
        return;
    const QString folder = QDir::toNativeSeparators(QFileInfo(chosenFile).absolutePath());
    QStringList lines;
    readLines(foldersPath(), lines);
    // Older lines for the kind, and lines with no text before a tab, are dropped. When nothing
    // changes, for example the same folder already first, nothing is written.
    QStringList kept{kind + kTab + folder};
    for (const QString& line : lines)
        if (line.indexOf(kTab) > 0 && line.left(line.indexOf(kTab)) != kind)
            kept << line;
    if (kept != lines)
        writeLines(foldersPath(), kept);
}

} // namespace platform
