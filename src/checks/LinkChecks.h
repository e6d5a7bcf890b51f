#pragma once

#include "LinkVerifier.h"

#include <QString>
#include <QStringList>

#include <optional>

class TSQLiteDatabase;

// The campaign's history of live-link checks (table linkChecks, one row per check, never
// changed afterwards) and what is read from it: the latest verdict of a record, the site
// filter's condition for lost links, and the link report. The links table is never altered.
class LinkChecks {
public:
    static void ensureTable(TSQLiteDatabase* db);
    // Appends the checks in one transaction; throws ESQLiteException and writes none then.
    static void append(TSQLiteDatabase* db, const std::vector<LinkCheck>& checks);
    // Appends one check in the transaction the caller holds (or on its own).
    static void insert(TSQLiteDatabase* db, const LinkCheck& check);
    // The latest check of a record; none when it was never checked (or no check ever ran).
    static std::optional<LinkCheck> latest(TSQLiteDatabase* db, qint64 linkId);
    // The record view's words for the latest check: the verdict, the status, "noindex" where
    // set, and the date; "-NONE-" when there is none.
    static QString infoText(TSQLiteDatabase* db, qint64 linkId);
    // A condition on links.ID for the site filter: the latest verdict is missing or gone.
    static QString lostCondition(TSQLiteDatabase* db);

    // The registrable domain most records' DestinationURL share; empty when none has one.
    static QString guessTargetSite(TSQLiteDatabase* db);
    // The target site the user set for this campaign, kept in the campaign; empty when unset.
    static QString storedTargetSite(TSQLiteDatabase* db);
    static void storeTargetSite(TSQLiteDatabase* db, const QString& site);
    // What a run looks for where a record has no DestinationURL: the stored site, else the guess.
    static QString targetSite(TSQLiteDatabase* db);

    // The link report: one line per record with a LiveURL (of these categories; none: all) with
    // its latest check and the verdict before it. UTF-8, CR LF, every field in double quotes.
    // management gives the category names (an ID without a name is written as it is). False with
    // the system's reason when the file cannot be written; it is then left as it was.
    static bool writeReport(TSQLiteDatabase* campaign, TSQLiteDatabase* management,
                            const QStringList& categoryIds, const QString& path, QString* reason);
    static QStringList reportColumns();
};
