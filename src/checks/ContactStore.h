#pragma once

#include "ContactFinder.h"

#include <QString>

#include <vector>

class TSQLiteDatabase;

// The contacts the finder brought back, a campaign table of its own: rows of a record replaced
// whole by each finder run on its site. Every function throws ESQLiteException.
namespace contactstore {

QString table();
void ensureTable(TSQLiteDatabase* db);
// The record's rows become these (none removes them).
void replace(TSQLiteDatabase* db, qint64 linkId, const std::vector<contactfinder::Contact>& contacts);
void clear(TSQLiteDatabase* db);
// In the order found; none when the campaign has no such table yet.
std::vector<contactfinder::Contact> forLink(TSQLiteDatabase* db, qint64 linkId);
// The condition on links.ID that keeps the records with a known contact ("1" when the table is
// missing would keep all: it answers "0" then).
QString hasContactCondition(TSQLiteDatabase* db);

} // namespace contactstore
