/*
 * Defines a campaign's storage: the SQL that creates the links table and its indexes, the
 * working-copy path, and the list of tables that make up one campaign. dropCampaignTables removes
 * every listed table in one transaction, compact runs VACUUM, and copyFileSafely streams one file
 * into another through platform::SafeFile. Callers create the links table before its indexes;
 * emptying a campaign drops the tables and then compacts, since VACUUM must run outside the drop's
 * transaction.
 */
#include "CampaignSchema.h"

#include "db/SQLiteTable.h"
#include "platform/Paths.h"
#include "platform/SafeFile.h"

#include <QFile>

namespace campaign {

// ID is an INTEGER PRIMARY KEY, so SQLite uses it as the row id and assigns it when omitted.
QString linksTableStatement() {
    return QStringLiteral(
        "CREATE TABLE links ([ID] INTEGER PRIMARY KEY, [DateLinkFound] VARCHAR (50),[SourceURL] VARCHAR "
        "(500),[SourceDomain] VARCHAR (500),[DestinationURL] VARCHAR (500),[AnchorText] VARCHAR (255),[LinkAge] "
        "VARCHAR (50),[FlagMetaNoFollow] VARCHAR (50),[FlagMetaNoIndex] VARCHAR (50),[FlagRelNoFollow] VARCHAR "
        "(50),[FlagRefNoReferrer] VARCHAR (50),[Category] INTEGER,[Notes] TEXT,[LiveURL] VARCHAR (500),[Alexa] "
        "INTEGER,[Backlinks] INTEGER,[Reach] VARCHAR (50),[Delta] VARCHAR (50),[Description] TEXT,[FoundKeyText] "
        "INTEGER)");
}

// These CREATE INDEX statements have no IF NOT EXISTS, so they succeed only on a links table that
// has just been created.
QStringList linksIndexStatements() {
    return {QStringLiteral("CREATE INDEX linksDomain ON [links]([SourceDomain]);"),
            QStringLiteral("CREATE INDEX linksCategory ON [links]([Category]);"),
            QStringLiteral("CREATE INDEX linksAlexa ON [links]([Alexa]);"),
            QStringLiteral("CREATE INDEX linksFoundKeyText ON [links]([FoundKeyText]);")};
}

// temp1.db is appended straight onto dataDir(), with no separator added here.
QString workingCopyPath() { return platform::dataDir() + QStringLiteral("temp1.db"); }

const QStringList& campaignTables() {
    // Built once on first call; the returned reference stays valid for the rest of the program.
    static const QStringList tables{
        QStringLiteral("links"),             // the link records
        QStringLiteral("linkChecks"),        // the history of live-link checks
        QStringLiteral("linkCheckSettings"), // the target site of the live-link check
        QStringLiteral("rankLists"),         // the rank lists the records were ranked from
        QStringLiteral("rankSources"),       // which list ranked which record
        QStringLiteral("finderPages"),       // where the finder's home page ended
        QStringLiteral("contacts"),          // submission pages and contacts the finder found
    };
    return tables;
}

void dropCampaignTables(TSQLiteDatabase& db) {
    // BeginTransaction sits outside the try, so if it fails the exception leaves without a
    // Rollback.
    db.BeginTransaction();
    try {
        for (const QString& table : campaignTables())
            db.RunStatement(QStringLiteral("DROP TABLE IF EXISTS [") + table + QStringLiteral("]"));
        db.Commit();
    } catch (const ESQLiteException&) {
        try {
            // A failing Rollback is swallowed so that the drop's own exception is the one
            // rethrown.
            db.Rollback();
        } catch (const ESQLiteException&) {
        }
        throw;
    }
}

bool compact(TSQLiteDatabase& db, QString* error) {
    try {
        // VACUUM rewrites the whole file and cannot run inside an open transaction.
        db.RunStatement(QStringLiteral("VACUUM"));
        return true;
    } catch (const ESQLiteException& e) {
        if (error)
            *error = e.message();
        return false;
    }
}

bool copyFileSafely(const QString& source, const QString& target, QString* error) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = in.errorString();
        return false;
    }
    platform::SafeFile out(target);
    if (!out.open()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    // A 64 KiB buffer on the stack; the file is streamed, never held whole in memory.
    char buffer[1 << 16];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        // read returns -1 on an error and 0 at the end of the file.
        if (n < 0) {
            if (error)
                *error = in.errorString();
            return false; // out drops its temporary file
        }
        if (n == 0)
            break;
        if (!out.write(buffer, n)) {
            if (error)
                *error = out.errorString();
            return false;
        }
    }
    // Only commit puts the new bytes in the target's place; every earlier return leaves the target
    // untouched.
    if (!out.commit()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    return true;
}

} // namespace campaign
