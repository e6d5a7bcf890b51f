/*
 * Turns stored record values into the words the record's boxes show: ranking figures go through
 * FormatValue, with fixed values replaced by a dash or a notice, a submittable code becomes a
 * word, and a flag becomes YES, NO or a dash.
 */
#include "RecordWords.h"

#include "TextRules.h"

RankingBoxes rankingBoxes(const QString& alexa, const QString& backlinks, const QString& reach, const QString& delta) {
    // This one alexa value overrides everything else: all four boxes get fixed words, whatever
    // backlinks, reach and delta hold.
    if (alexa == QLatin1String("50000001"))
        return {QStringLiteral("Not Checked"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-")};
    RankingBoxes b;
    b.alexa = alexa == QLatin1String("50000000") ? QStringLiteral("-") : FormatValue(alexa);
    b.backlinks = FormatValue(backlinks);
    b.reach = FormatValue(reach);
    b.delta = delta.isEmpty() ? QStringLiteral("-") : delta;
    return b;
}

QString submittableWord(const QString& v) {
    if (v == QLatin1String("-2"))
        return QStringLiteral("ERROR");
    if (v == QLatin1String("-1"))
        return QStringLiteral("TBC");
    if (v == QLatin1String("0"))
        return QStringLiteral("NO");
    if (v == QLatin1String("1"))
        return QStringLiteral("YES");
    return v;
}

// The flag is compared case-blind, so "y" also gives YES, and any other non-empty flag comes back
// upper-cased: "x" gives "X".
QString flagWord(const QString& flag) {
    const QString up = flag.toUpper();
    if (up.isEmpty())
        return QStringLiteral("-");
    if (up == QLatin1String("Y"))
        return QStringLiteral("YES");
    if (up == QLatin1String("N"))
        return QStringLiteral("NO");
    return up;
}
