/*
 * Keeps, per record, the address where its home page ended in the campaign table finderPages, and
 * reads it back; endedAt compares that address with the domain's root through endedElsewhere.
 */
#include "FinderPages.h"

#include "HomePage.h"
#include "db/SQLiteTable.h"

namespace finderpages {

QString table() {
    return QStringLiteral("finderPages");
}

QString createStatement() {
    return QStringLiteral(
        "CREATE TABLE IF NOT EXISTS finderPages ([LinkID] INTEGER PRIMARY KEY, [FinalURL] TEXT)");
}

void ensureTable(TSQLiteDatabase* db) {
    db->RunStatement(createStatement());
}

void record(TSQLiteDatabase* db, qint64 linkId, const QString& finalUrl) {
    // INSERT OR REPLACE keeps one row per LinkID, the primary key; an empty address deletes the
    // row instead, so a later failed fetch leaves no stale address behind.
    if (finalUrl.isEmpty())
        db->RunStatement(QStringLiteral("DELETE FROM finderPages WHERE LinkID=?"), {QVariant(linkId)});
    else
        db->RunStatement(QStringLiteral("INSERT OR REPLACE INTO finderPages (LinkID,FinalURL) VALUES (?,?)"),
                         {QVariant(linkId), finalUrl});
}

void clear(TSQLiteDatabase* db) {
    // The table check lets a campaign that never had the table be cleared without an error.
    if (db->HasTable(table()))
        db->RunStatement(QStringLiteral("DELETE FROM finderPages"));
}

QString finalUrl(TSQLiteDatabase* db, qint64 linkId) {
    if (!db->HasTable(table()))
        return QString();
    auto rows =
        db->RunQuery(QStringLiteral("SELECT FinalURL FROM finderPages WHERE LinkID=?"), {QVariant(linkId)});
    return rows->RowCount() > 0 ? rows->value(0, 0).toString() : QString();
}

QString endedAt(TSQLiteDatabase* db, qint64 linkId, const QString& domain) {
    const QString url = finalUrl(db, linkId);
    return endedElsewhere(domain, url) ? url : QString();
}

} // namespace finderpages
