#pragma once

#include <QString>
#include <QStringList>

class TSQLiteDatabase;

namespace exporting {

// Which records an export writes: the ticked categories (none: every category) and, optionally, only
// the sites the finder found submittable.
struct ExportFilter {
    QStringList categoryIds; // whole numbers, as the program writes them
    bool submittableOnly = false;
};

// The statement of the export's filter; countOnly gives the count ("Num") instead of the records.
QString exportStatement(const ExportFilter& filter, bool countOnly);

// One CSV field: every double quote doubled, the whole in double quotes.
QString escapeCsv(const QString& text);
// The file's first line: the nineteen column names.
QString headerLine();

struct Result {
    enum class Status { Written, ReadFailed, WriteFailed } status = Status::Written;
    qint64 records = 0;
    QString message; // for the user, when not written
};
// Writes the filtered records of the campaign to path (UTF-8, CR LF), whole or not at all: a failure
// leaves an existing file as it was. The records stream from the query to the file in one pass, so
// its memory does not grow with the campaign.
Result exportRecords(TSQLiteDatabase& campaign, const ExportFilter& filter, const QString& path);

} // namespace exporting
