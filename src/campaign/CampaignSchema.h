#pragma once

#include <QString>
#include <QStringList>

class TSQLiteDatabase;

namespace campaign {

// Sentinels of the link record.
constexpr qint64 AlexaNotChecked = 50000001;
constexpr qint64 AlexaNoRank = 50000000;

QString linksTableStatement();
QStringList linksIndexStatements();
QString workingCopyPath();

// Every table that belongs to one campaign, with what it holds. New Campaign drops them all, so
// a new campaign inherits nothing of the last one; the clipboard entries alone are the user's
// across campaigns and are no campaign table. A feature that keeps anything per campaign adds
// its table here (one line in CampaignSchema.cpp), and New Campaign clears it from then on.
const QStringList& campaignTables();
// Drops every campaign table the database holds, in one transaction (their indexes go with them);
// throws ESQLiteException and drops none then.
void dropCampaignTables(TSQLiteDatabase& db);
// Gives the room of dropped tables back to the disk, so that the file's size follows what it
// holds. A failure (no room for the rewrite) leaves the file as it was and is no fault of the
// campaign: false, and the cause in error.
bool compact(TSQLiteDatabase& db, QString* error = nullptr);

// Copies source over target without ever leaving a partial target behind: the bytes go to a
// temporary file beside the target, which replaces it only once complete and on the disk. error
// receives the cause in the user's words ("the disk is full", "Permission denied").
bool copyFileSafely(const QString& source, const QString& target, QString* error = nullptr);

} // namespace campaign
