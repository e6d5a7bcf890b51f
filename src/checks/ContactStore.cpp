/*
 * Keeps the contacts found for each campaign record in one SQLite table, keyed by the record's
 * LinkID. ensureTable must have run before replace. replace deletes the record's rows and inserts
 * the new ones in list order, and forLink reads them back in rowid order, so collect's order
 * survives the round trip. forLink, clear and hasContactCondition each check whether the table
 * exists first. hasContactCondition returns a fragment for a WHERE clause on links.ID.
 */
#include "ContactStore.h"

#include "db/SQLiteTable.h"

namespace contactstore {

QString table() {
    return QStringLiteral("contacts");
}

void ensureTable(TSQLiteDatabase* db) {
    db->RunStatement(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS contacts (LinkID INTEGER, Kind TEXT, Value TEXT, FoundOn TEXT)"));
    db->RunStatement(QStringLiteral("CREATE INDEX IF NOT EXISTS contactsLink ON contacts(LinkID)"));
}

// Each row's values are bound as parameters, never spliced into the SQL; an empty list leaves the
// record with no rows at all.
void replace(TSQLiteDatabase* db, qint64 linkId, const std::vector<contactfinder::Contact>& contacts) {
    db->RunStatement(QStringLiteral("DELETE FROM contacts WHERE LinkID=?"), {QVariant(linkId)});
    for (const contactfinder::Contact& c : contacts)
        db->RunStatement(QStringLiteral("INSERT INTO contacts (LinkID,Kind,Value,FoundOn) VALUES (?,?,?,?)"),
                         {QVariant(linkId), c.kind, c.value, c.foundOn});
}

void clear(TSQLiteDatabase* db) {
    if (db->HasTable(table()))
        db->RunStatement(QStringLiteral("DELETE FROM contacts"));
}

std::vector<contactfinder::Contact> forLink(TSQLiteDatabase* db, qint64 linkId) {
    std::vector<contactfinder::Contact> out;
    if (!db->HasTable(table()))
        return out;
    auto rows =
        db->RunQuery(QStringLiteral("SELECT Kind,Value,FoundOn FROM contacts WHERE LinkID=? ORDER BY rowid"),
                     {QVariant(linkId)});
    for (int r = 0; r < rows->RowCount(); ++r)
        out.push_back(
            {rows->value(r, 0).toString(), rows->value(r, 1).toString(), rows->value(r, 2).toString()});
    return out;
}

// "0" is false in SQL, so a filter built on it keeps no record instead of failing on the missing
// table.
QString hasContactCondition(TSQLiteDatabase* db) {
    if (!db->HasTable(table()))
        return QStringLiteral("0");
    return QStringLiteral("ID IN (SELECT LinkID FROM contacts)");
}

} // namespace contactstore
