#pragma once

#include <QString>

// Every double quote doubled, for a text value between double quotes in SQL.
QString EscapeString(const QString& value);
// Empty gives "0", a 32-bit whole number is grouped in thousands, anything else is unchanged.
QString FormatValue(const QString& value);
// The count format "#,###,###,###,##0" with the system's thousands separator.
QString FormatCount(qint64 value);
// Lower-cases the letters A to Z only.
QString LowerAscii(const QString& text);

// What a read-only place shows of a stored value: at most its first 2,000 characters, then "…".
// Laying out megabytes of text would freeze the window; the stored value is never cut.
constexpr int kShownTextLimit = 2000;
QString shownText(const QString& value);
