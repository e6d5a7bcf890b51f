/*
 * Writes a campaign's link records as CSV. exportStatement builds the query for a filter.
 * exportRecords runs it and finds each of the nineteen named columns in the result by name. It
 * passes the two coded columns through exportedValue, quotes every field with escapeCsv and
 * gathers all lines in one buffer. Only after the whole query has been read does it hand the
 * buffer to writeFileSafely, so a read failure writes nothing.
 */
#include "Exporter.h"

#include "db/SQLiteTable.h"
#include "platform/SafeFile.h"

namespace exporting {

namespace {

// Their order is the file's column order, and exportedValue's column numbers are positions here:
// 13 is Alexa, 18 is FoundKeyText.
const char* const kColumns[19] = {"DateLinkFound",
                                  "SourceURL",
                                  "SourceDomain",
                                  "DestinationURL",
                                  "AnchorText",
                                  "LinkAge",
                                  "FlagMetaNoFollow",
                                  "FlagMetaNoIndex",
                                  "FlagRelNoFollow",
                                  "FlagRefNoReferrer",
                                  "Category",
                                  "Notes",
                                  "LiveURL",
                                  "Alexa",
                                  "Backlinks",
                                  "Reach",
                                  "Delta",
                                  "Description",
                                  "FoundKeyText"};

// Only the listed values of columns 13 and 18 are replaced by words; every other value passes
// through unchanged.
QString exportedValue(int column, const QString& value) {
    if (column == 13) {
        if (value == QLatin1String("50000001"))
            return QStringLiteral("Not Checked");
        if (value == QLatin1String("50000000"))
            return QStringLiteral("0");
    } else if (column == 18) {
        if (value == QLatin1String("0"))
            return QStringLiteral("Not Found");
        if (value == QLatin1String("1"))
            return QStringLiteral("Found");
        if (value == QLatin1String("-1"))
            return QStringLiteral("Not Checked");
        if (value == QLatin1String("-2"))
            return QStringLiteral("Unable to View");
    }
    return value;
}

} // namespace

QString exportStatement(const ExportFilter& filter, bool countOnly) {
    // The count form names its column "Num", which countFilteredRecords reads back.
    QString sql = countOnly ? QStringLiteral("SELECT COUNT(*) AS Num FROM links ")
                            : QStringLiteral("SELECT * FROM links ");
    if (!filter.categoryIds.isEmpty()) {
        // IDs are joined unquoted, so they must be whole numbers. With {"2","5"} and
        // submittableOnly the statement ends "WHERE Category IN (2,5)  AND FoundKeyText = 1".
        sql += QStringLiteral(" WHERE Category IN (") + filter.categoryIds.join(QLatin1Char(',')) +
               QStringLiteral(") ");
        if (filter.submittableOnly)
            sql += QStringLiteral(" AND FoundKeyText = 1");
    } else if (filter.submittableOnly) {
        sql += QStringLiteral(" WHERE FoundKeyText = 1");
    }
    return sql;
}

// Always quotes, even an empty field, which becomes two double quotes; a"b becomes "a""b".
QString escapeCsv(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString headerLine() {
    QStringList names;
    for (const char* c : kColumns)
        names << escapeCsv(QString::fromLatin1(c));
    return names.join(QLatin1Char(','));
}

Result exportRecords(TSQLiteDatabase& campaign, const ExportFilter& filter, const QString& path) {
    Result out;
    // The header goes first, so a query with no rows still gives a file holding the header line.
    QByteArray buffer = headerLine().toUtf8() + "\r\n";
    try {
        auto t = campaign.RunQuery(exportStatement(filter, false));
        int cols[19];
        for (int c = 0; c < 19; ++c)
            cols[c] = t->columnIndex(QString::fromLatin1(kColumns[c]));
        QStringList fields;
        for (int r = 0; r < t->RowCount(); ++r) {
            fields.clear();
            for (int c = 0; c < 19; ++c) {
                const QVariant& v = cols[c] >= 0 ? t->value(r, cols[c]) : QVariant();
                // A null value becomes an empty string before the coded columns are mapped.
                fields << escapeCsv(exportedValue(c, v.isNull() ? QString() : v.toString()));
            }
            buffer += fields.join(QLatin1Char(',')).toUtf8();
            buffer += "\r\n";
        }
        // The number of rows the query returned, not a count taken again.
        out.records = t->RowCount();
    } catch (const ESQLiteException& e) {
        out.status = Result::Status::ReadFailed;
        out.message =
            QStringLiteral("Error Reading from Database - please contact tech support.\r\n") + e.message();
        // Returns before any write, so an existing file at path is left alone.
        return out;
    }
    // Written whole or not at all: a failure leaves an existing file as it was.
    QString reason;
    if (!platform::writeFileSafely(path, buffer, &reason)) {
        // The sentence blames permissions; the line under it says what the system found.
        out.status = Result::Status::WriteFailed;
        // The message ends with the system's reason and the path on a second line.
        out.message = QStringLiteral("Unable to Write to File - please check File Permissions.\r\n") +
                      reason + QStringLiteral(": ") + path;
    }
    return out;
}

} // namespace exporting
