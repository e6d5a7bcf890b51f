#pragma once

#include <QString>

namespace importing {

// A report's flag column set: "true", "yes", "1", "y" or "+", letter case and blanks aside.
bool isSet(const QString& value);

// A date as ISO 8601, "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" when the text gives a time. Read are
// ISO dates and times (a "T", fractions of seconds and a zone allowed; the zone is dropped),
// "Sep 15, 2026" (month names in English, short or long) and "2026/09/15"; anything else, and a
// day that does not exist, comes back as written.
QString isoDate(const QString& text);

// A column name as providers spell it in their reports: case folded, every character that is no
// letter or digit dropped ("Source Trust Flow" = "SourceTrustFlow" = "source_trust_flow").
QString looseName(QStringView name);

} // namespace importing
