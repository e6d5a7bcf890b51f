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

} // namespace review
