#pragma once

#include <QString>

class TSQLiteDatabase;

// Where the finder's home page of a record ended (after redirections and a meta refresh), beside
// the verdict in links: a campaign table of its own, one row per record whose page was had.
namespace finderpages {

// The table's name and the statement that makes it.
QString table();
QString createStatement();
// These throw ESQLiteException.
void ensureTable(TSQLiteDatabase* db);
// An empty address removes the record's row (the page could not be had).
void record(TSQLiteDatabase* db, qint64 linkId, const QString& finalUrl);
void clear(TSQLiteDatabase* db);
// Empty when the record has none, or the campaign has no such table yet.
QString finalUrl(TSQLiteDatabase* db, qint64 linkId);
// The final address when the page ended away from the domain's root (what the Info line shows),
// else empty.
QString endedAt(TSQLiteDatabase* db, qint64 linkId, const QString& domain);

} // namespace finderpages
