/*
 * Helpers for text shown or put into SQL: doubled quotes, locale-grouped counts, ASCII-only
 * lower-casing and display cut-offs.
 */
#include "TextRules.h"

#include <QLocale>

QString EscapeString(const QString& value) {
    QString out = value;
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return out;
}

QString FormatCount(qint64 value) {
    return QLocale().toString(value);
}

QString FormatValue(const QString& value) {
    if (value.isEmpty())
        return QStringLiteral("0");
    bool ok = false;
    // A value outside 32 bits, such as "5000000000", fails toInt and comes back unchanged; "1234"
    // becomes "1,234" where the separator is a comma.
    const int n = value.toInt(&ok);
    if (!ok)
        return value;
    return FormatCount(n);
}

QString LowerAscii(const QString& text) {
    QString out = text;
    QChar* p = out.data();
    for (qsizetype i = 0, n = out.size(); i < n; ++i) {
        const ushort u = p[i].unicode();
        // Other letters, such as "Ä", are left as they are.
        if (u >= 'A' && u <= 'Z')
            p[i] = QChar(ushort(u + 32));
    }
    return out;
}

QString shownText(const QString& value) {
    if (value.size() <= kShownTextLimit)
        return value;
    return value.left(kShownTextLimit) + QChar(0x2026);
}
