/*
 * Holds the seed data and setup of the management database, which stores import layouts and
 * category names. presets and seedCategories are built once as function statics. openOrCreate
 * opens the file and, for each of the two tables that is missing, creates it and inserts these
 * seeds. Both tables share one transaction, and tables already present are left as they are.
 */
#include "ManagementDb.h"

#include "platform/Paths.h"

namespace management {

// Each preset has a name, the header fields split from a comma list, and ten column values that
// fill Col1 to Col10 of its row.
const std::vector<PresetConfig>& presets() {
    static const std::vector<PresetConfig> list = {
        {QStringLiteral("SEO Profiler"),
         QStringLiteral("found_date,source_url,source_domain,source_tld,destination_url,link_tag,anchor_text,"
                        "link_page_title,link_img_alt,link_title,link_age_days,link_count_internal,"
                        "link_count_external,link_count_ratio,link_position,flag_meta_nofollow,flag_meta_noindex,"
                        "flag_new_window,flag_rel_nofollow,flag_rel_noreferrer,flag_within_noscript")
             .split(QLatin1Char(',')),
         {0, 1, 2, 4, 6, 10, 15, 16, 18, 19}},
        {QStringLiteral("SEO Profiler - Opportunities"),
         QStringLiteral("found_date,source_url,source_domain,source_tld,destination_url,anchor_text,pr,link_rank,"
                        "link_influence_score,link_page_title,flag_meta_nofollow,flag_meta_noindex,"
                        "flag_rel_nofollow,category")
             .split(QLatin1Char(',')),
         {0, 1, 2, 4, 5, -1, 10, 11, 12, -1}},
        {QStringLiteral("Majestic SEO"),
         QStringLiteral("Target URL,Target ACRank,Source URL,Source ACRank,Anchor Text,Source Crawl Date,"
                        "FlagNoFollow,FlagImageLink,FlagRedirect,FlagFrame,FlagOldCrawl,FlagAltText,FlagMention")
             .split(QLatin1Char(',')),
         {5, 2, -1, 0, -1, -1, 6, -1, -1, -1}},
        {QStringLiteral("Vantorel"),
         QStringLiteral("DateLinkFound,SourceURL,SourceDomain,DestinationURL,AnchorText,LinkAge,FlagMetaNoFollow,"
                        "FlagMetaNoIndex,FlagRelNoFollow,FlagRefNoReferrer,Category,Notes,LiveURL,Alexa,Backlinks,"
                        "Reach,Delta,Description,FoundKeyText")
             .split(QLatin1Char(',')),
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    return list;
}

// These are inserted in this order into a new table whose INTEGER PRIMARY KEY assigns IDs from 1.
// Unreviewed therefore gets ID 1, the category the export command uses by default.
const QStringList& seedCategories() {
    static const QStringList list = {
        QStringLiteral("Unreviewed"),     QStringLiteral("Submitted"),          QStringLiteral("Link LIVE!"),
        QStringLiteral("Return Later"),   QStringLiteral("Site Down"),          QStringLiteral("Abandoned Site"),
        QStringLiteral("Spammy"),         QStringLiteral("Unrelated"),          QStringLiteral("Competitor"),
        QStringLiteral("No User Submission"), QStringLiteral("Hard to get Link"), QStringLiteral("Refused Link"),
        QStringLiteral("Foreign Language"), QStringLiteral("Skip Site")};
    return list;
}

// Wraps each field in double quotes and joins them with commas: fields a and b give "a","b". The
// result is stored as the preset's Identifier.
QString identifierOf(const PresetConfig& preset) {
    QStringList quoted;
    for (const QString& f : preset.fields)
        quoted << QLatin1Char('"') + f + QLatin1Char('"');
    return quoted.join(QLatin1Char(','));
}

} // namespace management

namespace management {

QString databasePath() { return platform::dataDir() + QStringLiteral("management.db"); }

// Resetting first means that when opening throws, the caller is left holding no database rather
// than an earlier one.
QString openOrCreate(std::unique_ptr<TSQLiteDatabase>& db, const QString& path) {
    db.reset();
    try {
        db = TSQLiteDatabase::OpenDatabase(path);
        db->setDamagedText(QStringLiteral("The management database is damaged: "));
    } catch (const ESQLiteException& e) {
        return QStringLiteral("Error Creating Management Database - please contact tech support.\r\n") + e.message();
    }
    try {
        // Each table is made and seeded in one transaction: a program killed in the middle leaves
        // the table with all its seeds or no table, never an empty one that the next start would
        // take as the user's.
        db->BeginTransaction();
        // HasTable is checked per table, so a database missing only categories gets just that
        // table and its seeds.
        if (!db->HasTable(QStringLiteral("importConfigs"))) {
            db->RunStatement(QStringLiteral(
                "CREATE TABLE importConfigs ([ID] INTEGER PRIMARY KEY,[Name] VARCHAR (255),[Identifier] VARCHAR "
                "(1024),[Col1] Integer, [Col2] Integer, [Col3] Integer, [Col4] Integer, [Col5] Integer, [Col6] "
                "Integer, [Col7] Integer, [Col8] Integer, [Col9] Integer, [Col10] Integer COLLATE NOCASE);"));
            db->RunStatement(QStringLiteral("CREATE INDEX importConfigsName ON [importConfigs]([Name]);"));
            for (const auto& p : management::presets()) {
                // The two text values come first, then the ten column numbers, matching the twelve
                // placeholders in order.
                SqlParams params{p.name, management::identifierOf(p)};
                for (int c : p.cols)
                    params.emplace_back(c);
                db->RunStatement(QStringLiteral("INSERT INTO importConfigs(Name,Identifier,Col1,Col2,Col3,Col4,Col5,"
                                                "Col6,Col7,Col8,Col9,Col10) VALUES (?,?,?,?,?,?,?,?,?,?,?,?);"),
                                 params);
            }
        }
        if (!db->HasTable(QStringLiteral("categories"))) {
            db->RunStatement(
                QStringLiteral("CREATE TABLE categories ([ID] INTEGER PRIMARY KEY,[Category] VARCHAR (255))"));
            db->RunStatement(QStringLiteral("CREATE INDEX categoriesCategory ON [categories]([Category]);"));
            for (const QString& name : management::seedCategories())
                db->RunStatement(QStringLiteral("INSERT INTO categories(Category) VALUES (?);"), {name});
        }
        // Commit runs even when both tables existed, ending the otherwise empty transaction.
        db->Commit();
    } catch (const ESQLiteException& e) {
        // A failing rollback is ignored so that the error returned is the one that caused it.
        try {
            db->Rollback();
        } catch (const ESQLiteException&) {
        }
        // SQLite's text names the statement but not the file; the user has to find the file.
        return QStringLiteral("Error Writing to Management Database - please contact tech support.\r\n") +
               e.message() + (e.message().contains(path) ? QString() : QStringLiteral("\r\n") + path);
    }
    // An empty string means the database is open and both tables exist.
    return QString();
}

} // namespace management
