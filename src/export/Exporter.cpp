#include "Exporter.h"

#include "db/SQLiteTable.h"
#include "platform/SafeFile.h"

namespace exporting {

namespace {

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

// The two columns the file writes in words; the whole value is compared.
QByteArray exportedValue(int column, const QByteArray& value) {
    if (column == 13) {
        if (value == "50000001")
            return QByteArrayLiteral("Not Checked");
        if (value == "50000000")
            return QByteArrayLiteral("0");
    } else if (column == 18) {
        if (value == "0")
            return QByteArrayLiteral("Not Found");
        if (value == "1")
            return QByteArrayLiteral("Found");
        if (value == "-1")
            return QByteArrayLiteral("Not Checked");
        if (value == "-2")
            return QByteArrayLiteral("Unable to View");
    }
    return value;
}

// escapeCsv on UTF-8 bytes, appended.
void appendField(QByteArray& line, const QByteArray& value) {
    line += '"';
    qsizetype from = 0;
    for (qsizetype quote; (quote = value.indexOf('"', from)) >= 0; from = quote + 1)
        line.append(value.constData() + from, quote + 1 - from).append('"');
    line.append(value.constData() + from, value.size() - from);
    line += '"';
}

} // namespace

QString exportStatement(const ExportFilter& filter, bool countOnly) {
    QString sql = countOnly ? QStringLiteral("SELECT COUNT(*) AS Num FROM links ")
                            : QStringLiteral("SELECT * FROM links ");
    if (!filter.categoryIds.isEmpty()) {
        sql += QStringLiteral(" WHERE Category IN (") + filter.categoryIds.join(QLatin1Char(',')) +
               QStringLiteral(") ");
        if (filter.submittableOnly)
            sql += QStringLiteral(" AND FoundKeyText = 1");
    } else if (filter.submittableOnly) {
        sql += QStringLiteral(" WHERE FoundKeyText = 1");
    }
    return sql;
}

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
    const auto writeFailed = [&out, &path](const QString& reason) {
        // The sentence blames permissions; the line under it says what the system found.
        out.status = Result::Status::WriteFailed;
        out.message = QStringLiteral("Unable to Write to File - please check File Permissions.\r\n") + reason +
                      QStringLiteral(": ") + path;
        return out;
    };
    // One pass: each row goes to the file as it is read, so the memory an export needs does not
    // grow with the campaign. The file is written whole or not at all; a failure on either side
    // leaves an existing file as it was.
    platform::SafeFile file(path);
    try {
        TSQLiteDatabase::Rows rows(campaign, exportStatement(filter, false));
        if (!file.open())
            return writeFailed(file.errorString());
        int cols[19];
        for (int c = 0; c < 19; ++c)
            cols[c] = rows.columnIndex(QString::fromLatin1(kColumns[c]));
        QByteArray line = headerLine().toUtf8() + "\r\n";
        if (!file.write(line))
            return writeFailed(file.errorString());
        while (rows.next()) {
            line.clear();
            for (int c = 0; c < 19; ++c) {
                if (c > 0)
                    line += ',';
                appendField(line, exportedValue(c, rows.utf8(cols[c])));
            }
            line += "\r\n";
            if (!file.write(line))
                return writeFailed(file.errorString());
            ++out.records;
        }
    } catch (const ESQLiteException& e) {
        file.cancel();
        out.records = 0;
        out.status = Result::Status::ReadFailed;
        out.message =
            QStringLiteral("Error Reading from Database - please contact tech support.\r\n") + e.message();
        return out;
    }
    if (!file.commit())
        return writeFailed(file.errorString());
    return out;
}

} // namespace exporting
