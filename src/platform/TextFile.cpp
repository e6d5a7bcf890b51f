/*
 * Reads and writes UTF-8 text files as lists of lines: readLines decodes the whole file and splits
 * it, and writeLines ends each line with CR LF and hands the bytes to writeFileSafely.
 */
#include "TextFile.h"

#include <QFile>
#include "SafeFile.h"

namespace platform {

QStringList splitLines(const QString& text) {
    QStringList lines;
    int start = 0;
    const int n = int(text.size());
    // Example: "a\r\nb\n" ends "a" at index 1 and skips the LF, so start becomes 3. It then ends
    // "b" at index 4 with start 5 equal to n, so there is no empty last line. "a\n\nb" gives "a",
    // "" and "b".
    for (int i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines << text.mid(start, i - start);
            if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines << text.mid(start);
    return lines;
}

bool readLines(const QString& path, QStringList& lines) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = f.readAll();
    if (f.error() != QFile::NoError)
        return false;
    lines = splitLines(QString::fromUtf8(data));
    return true;
}

bool writeLines(const QString& path, const QStringList& lines, QString* error) {
    QByteArray out;
    for (const QString& l : lines) {
        out += l.toUtf8();
        out += "\r\n";
    }
    return writeFileSafely(path, out, error);
}

} // namespace platform

namespace platform {
bool isReadOnlyFile(const QString& path) {
    return QFile::exists(path) && !(QFile::permissions(path) & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
}
} // namespace platform
