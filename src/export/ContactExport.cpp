/*
 * Writes a campaign's contacts as CSV: a header line, then one line per contact joined to its
 * link, streamed from a Rows statement into a platform::SafeFile that is committed only after the
 * last line. Category IDs are written through categoryNames, and a non-empty categoryIds narrows
 * the rows. Write and read failures end the export with a Result status and message.
 */
#include "ContactExport.h"

#include "checks/ContactStore.h"
#include "db/SQLiteTable.h"
#include "platform/SafeFile.h"

namespace exporting {

QString contactsHeaderLine() {
    QStringList names;
    for (const char* c : {"Domain", "Category", "Kind", "Value", "FoundOn"})
        names << escapeCsv(QString::fromLatin1(c));
    return names.join(QLatin1Char(','));
}

Result exportContacts(TSQLiteDatabase& campaign, const QHash<QString, QString>& categoryNames,
                      const QStringList& categoryIds, const QString& path) {
    Result out;
    QString reason;
    platform::SafeFile file(path);
    // Fills out with the write failure and the file's own error text and returns it, so every
    // failing write leaves through one return.
    auto writeFailed = [&] {
        out.status = Result::Status::WriteFailed;
        out.message = QStringLiteral("Unable to Write to File - please check File Permissions.\r\n") +
                      file.errorString() + QStringLiteral(": ") + path;
        return out;
    };
    if (!file.open() || !file.write(contactsHeaderLine().toUtf8() + "\r\n"))
        return writeFailed();
    try {
        // A campaign without the contacts table still gets a header-only file, with records not
        // set here.
        if (campaign.HasTable(contactstore::table())) {
            QString sql = QStringLiteral(
                "SELECT l.SourceDomain, l.Category, c.Kind, c.Value, c.FoundOn FROM contacts c "
                "JOIN links l ON l.ID = c.LinkID");
            // Only usable IDs reach the IN list; an empty categoryIds exports every category.
            if (!categoryIds.isEmpty())
                sql += QStringLiteral(" WHERE l.Category IN (") + idList(categoryIds) +
                       QLatin1Char(')');
            sql += QStringLiteral(" ORDER BY l.SourceDomain, c.LinkID, c.rowid");
            // Row by row from the statement into the file: neither the rows nor the output are held
            // whole, whatever the campaign's size.
            TSQLiteDatabase::Rows rows(campaign, sql);
            qint64 written = 0;
            while (rows.next()) {
                const QString category = rows.text(1);
                // A category with no entry in categoryNames is written as its stored value.
                const QStringList fields{escapeCsv(rows.text(0)), escapeCsv(categoryNames.value(category, category)),
                                         escapeCsv(rows.text(2)), escapeCsv(rows.text(3)), escapeCsv(rows.text(4))};
                if (!file.write(fields.join(QLatin1Char(',')).toUtf8() + "\r\n"))
                    return writeFailed();
                ++written;
            }
            out.records = written;
        }
    } catch (const ESQLiteException& e) {
        // Returns before commit, so the file is never committed after a read failure.
        out.status = Result::Status::ReadFailed;
        out.message =
            QStringLiteral("Error Reading from Database - please contact tech support.\r\n") + e.message();
        return out;
    }
    // Committed only after every row is written; a failing commit counts as a write failure.
    if (!file.commit())
        return writeFailed();
    return out;
}

} // namespace exporting
