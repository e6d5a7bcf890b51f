#pragma once

#include <QStringList>

class TSQLiteDatabase;
class TSQLiteTable;

namespace review {

// The lines of a record's Info box, in order, each "[Caption] text". The record is the current row
// of a "SELECT * FROM links" result; the campaign answers what other tables know of it. A line with
// nothing to say for this record is left out. Every line is one row of the table in RecordInfo.cpp:
// a new line is added there and nowhere else.
QStringList recordInfoLines(const TSQLiteTable& record, TSQLiteDatabase* campaign);

// What a click at column of an Info line opens: the address under it on a "[Submit Page]" or
// "[Contact]" line (an e-mail address as mailto:), else empty.
QString infoLineTarget(const QString& line, int column);

} // namespace review
