/*
 * Normalizes cell text from imported reports. isSet reads flag columns, and isoDate tries three
 * regular expressions, then hands the captured date and time to written for checking and
 * formatting. looseName reduces column names to a key that compares equal across spellings. Text
 * that isoDate cannot read comes back unchanged rather than being rejected.
 */
#include "FieldRules.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

namespace importing {

bool isSet(const QString& value) {
    const QString v = value.trimmed();
    // No accepted word is longer than four characters, so longer text is refused before any
    // comparison.
    if (v.size() > 4)
        return false;
    for (const char* t : {"true", "yes", "1", "y", "+"})
        if (v.compare(QLatin1String(t), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

namespace {

QString written(const QDate& d, const QString& h, const QString& m, const QString& sec, bool* ok) {
    *ok = d.isValid();
    if (!*ok)
        return QString();
    QString out = d.toString(QStringLiteral("yyyy-MM-dd"));
    if (h.isEmpty())
        return out;
    // A missing seconds group counts as zero. An hour of 25 or a minute of 61 makes the QTime
    // invalid, and isoDate then returns the original text.
    const QTime t(h.toInt(), m.toInt(), sec.isEmpty() ? 0 : sec.toInt());
    *ok = t.isValid();
    return out + QLatin1Char(' ') + t.toString(QStringLiteral("HH:mm:ss"));
}

int monthOf(const QString& name) {
    static const char* const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    static const char* const full[] = {"january", "february", "march",     "april",   "may",      "june",
                                       "july",    "august",   "september", "october", "november", "december"};
    const QString n = name.toLower();
    // Index i stands for month i + 1. "sept" is an extra spelling accepted only for September (i
    // == 8).
    for (int i = 0; i < 12; ++i)
        if (n == QLatin1String(months[i]) || n == QLatin1String(full[i]) || (i == 8 && n == u"sept"))
            return i + 1;
    return 0;
}

} // namespace

QString isoDate(const QString& text) {
    static const QString time = QStringLiteral("(?:[T ,]+(\\d{1,2}):(\\d{2})(?::(\\d{2})(?:[.,]\\d+)?)?)?");
    static const QString zone = QStringLiteral("\\s*(?:Z|UTC|GMT|[+-]\\d{2}(?::?\\d{2})?)?");
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})") + time + zone + u'$');
    static const QRegularExpression slashed(QStringLiteral("^(\\d{4})/(\\d{1,2})/(\\d{1,2})") + time + zone +
                                            u'$');
    static const QRegularExpression named(QStringLiteral("^([A-Za-z]{3,9})\\.? (\\d{1,2}),? (\\d{4})") + time +
                                          zone + u'$');
    const QString t = text.trimmed();
    // Empty text and text over 40 characters are returned as written, without trying the
    // expressions.
    if (t.isEmpty() || t.size() > 40)
        return text;
    bool ok = false;
    QString out;
    QRegularExpressionMatch m = iso.match(t);
    if (!m.hasMatch())
        m = slashed.match(t);
    // Both numeric forms capture year, month and day in groups 1 to 3 and the time in groups 4 to
    // 6, so one call serves either. For example, "2026/09/15 7:05" gives "2026-09-15 07:05:00".
    if (m.hasMatch()) {
        out = written(QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()), m.captured(4),
                      m.captured(5), m.captured(6), &ok);
    } else if ((m = named.match(t)).hasMatch()) {
        // The named form captures the month name, then the day, then the year. An unknown name
        // gives 0, which leaves ok false.
        const int month = monthOf(m.captured(1));
        if (month)
            out = written(QDate(m.captured(3).toInt(), month, m.captured(2).toInt()), m.captured(4),
                          m.captured(5), m.captured(6), &ok);
    }
    return ok ? out : text;
}

QString looseName(QStringView name) {
    QString out;
    out.reserve(name.size());
    for (const QChar c : name)
        if (c.isLetterOrNumber())
            out += c;
    // Folding comes after the filtering, so "Source_URL" and "source url" both become "sourceurl".
    return out.toCaseFolded();
}

} // namespace importing
