/*
 * Stores each live-link check as an appended row of linkChecks and derives the rest by reading the
 * newest rows per LinkID in rowid order: the latest check, the site filter's SQL condition and the
 * CSV report. The target site lives in a name/value table, linkCheckSettings, and falls back to a
 * vote over the records' DestinationURL. Reads first test whether their table exists, so a
 * campaign that was never checked answers with nothing instead of raising.
 */
#include "LinkChecks.h"

#include "export/Exporter.h"

#include "db/SQLiteTable.h"
#include "platform/SafeFile.h"

#include <QHash>

namespace {

const QString kTable = QStringLiteral("linkChecks");
const QString kSettings = QStringLiteral("linkCheckSettings");

// A check from its fields by name, whichever way the query was read.
template <typename Text>
LinkCheck checkFromFields(const Text& text) {
    LinkCheck c;
    c.linkId = text("LinkID").toLongLong();
    c.checkedAt = text("CheckedAt");
    c.verdict = text("Verdict");
    c.httpStatus = text("HttpStatus").toLong();
    c.finalUrl = text("FinalURL");
    c.rel = text("Rel");
    c.anchor = text("Anchor");
    c.noIndex = text("NoIndex") == QLatin1String("1");
    return c;
}

LinkCheck checkFrom(const TSQLiteTable& t, int row) {
    return checkFromFields([&t, row](const char* name) {
        const QVariant& v = t.value(row, t.columnIndex(QString::fromLatin1(name)));
        return v.isNull() ? QString() : v.toString();
    });
}

// The same from a query read row by row, on its current row.
LinkCheck checkFrom(const TSQLiteDatabase::Rows& rows) {
    return checkFromFields(
        [&rows](const char* name) { return rows.text(rows.columnIndex(QString::fromLatin1(name))); });
}

// The latest two checks of a record, newest first.
std::unique_ptr<TSQLiteTable> lastTwo(TSQLiteDatabase* db, qint64 linkId) {
    // rowid grows with each insert, so descending order puts the newest check first; LIMIT 2 also
    // brings the check before it.
    return db->RunQuery(
        QStringLiteral("SELECT * FROM linkChecks WHERE LinkID = ? ORDER BY rowid DESC LIMIT 2"),
        {QVariant(linkId)});
}

} // namespace

void LinkChecks::ensureTable(TSQLiteDatabase* db) {
    // LinkID has no primary key because a record gathers one row per check; the index keeps the
    // per-record lookups of latest, lostCondition and the report from scanning the whole table.
    db->RunStatement(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS linkChecks ([LinkID] INTEGER, [CheckedAt] VARCHAR (30), [Verdict] "
        "VARCHAR (20), "
        "[HttpStatus] INTEGER, [FinalURL] TEXT, [Rel] TEXT, [Anchor] TEXT, [NoIndex] INTEGER)"));
    db->RunStatement(QStringLiteral("CREATE INDEX IF NOT EXISTS linkChecksByLink ON linkChecks (LinkID)"));
}

void LinkChecks::append(TSQLiteDatabase* db, const std::vector<LinkCheck>& checks) {
    runInTransaction(db, [&] {
        for (const LinkCheck& c : checks)
            insert(db, c);
    });
}

void LinkChecks::insert(TSQLiteDatabase* db, const LinkCheck& c) {
    db->RunStatement(QStringLiteral("INSERT INTO linkChecks (LinkID,CheckedAt,Verdict,HttpStatus,FinalURL,"
                                    "Rel,Anchor,NoIndex) VALUES (?,?,?,?,?,?,?,?)"),
                     {QVariant(c.linkId), c.checkedAt, c.verdict, QVariant(qint64(c.httpStatus)), c.finalUrl,
                      c.rel, c.anchor, QVariant(c.noIndex ? 1 : 0)});
}

std::optional<LinkCheck> LinkChecks::latest(TSQLiteDatabase* db, qint64 linkId) {
    if (!db->HasTable(kTable))
        return std::nullopt;
    auto t = lastTwo(db, linkId);
    if (t->RowCount() == 0)
        return std::nullopt;
    return checkFrom(*t, 0);
}

QString LinkChecks::infoText(TSQLiteDatabase* db, qint64 linkId) {
    const std::optional<LinkCheck> c = latest(db, linkId);
    if (!c)
        return QStringLiteral("-NONE-");
    // The words are the verdict, the status ("-" when none was had), "noindex" when set, and the
    // first ten characters of CheckedAt, the date part of the ISO time stored with the check.
    QStringList words{c->verdict, c->httpStatus > 0 ? QString::number(c->httpStatus) : QStringLiteral("-")};
    if (c->noIndex)
        words << QStringLiteral("noindex");
    words << c->checkedAt.left(10);
    return words.join(QLatin1Char(' '));
}

QString LinkChecks::lostCondition(TSQLiteDatabase* db) {
    // Without a check there is no lost link; the statement must still run.
    if (!db || !db->HasTable(kTable))
        return QStringLiteral("0");
    // For each LinkID the subquery keeps only the row with the highest rowid, its newest check, so
    // a link that was lost and later found again no longer matches.
    return QStringLiteral(
        "ID IN (SELECT c.LinkID FROM linkChecks c WHERE c.rowid = (SELECT MAX(rowid) FROM linkChecks WHERE "
        "LinkID = c.LinkID) AND c.Verdict IN ('missing','gone'))");
}

QString LinkChecks::guessTargetSite(TSQLiteDatabase* db) {
    auto t = db->RunQuery(QStringLiteral(
        "SELECT DestinationURL FROM links WHERE DestinationURL IS NOT NULL AND TRIM(DestinationURL) <> ''"));
    QHash<QString, int> votes;
    QString best;
    for (int r = 0; r < t->RowCount(); ++r) {
        const QString site = registrableDomain(t->value(r, 0).toString());
        if (site.isEmpty())
            continue;
        // For example the sites a, b, a give a, with two votes.
        const int n = ++votes[site];
        // Ties go to the site seen first, so that the guess does not change from one opening to the next.
        if (best.isEmpty() || n > votes.value(best))
            best = site;
    }
    return best;
}

QString LinkChecks::storedTargetSite(TSQLiteDatabase* db) {
    if (!db->HasTable(kSettings))
        return QString();
    return db->RunQuery(QStringLiteral("SELECT Value FROM linkCheckSettings WHERE Name = 'TargetSite'"))
        ->FieldText(QStringLiteral("Value"));
}

void LinkChecks::storeTargetSite(TSQLiteDatabase* db, const QString& site) {
    // The settings table is made on the first store, which is why storedTargetSite checks that it
    // exists before reading.
    db->RunStatement(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS linkCheckSettings ([Name] VARCHAR (50) PRIMARY KEY, [Value] TEXT)"));
    db->RunStatement(
        QStringLiteral("INSERT OR REPLACE INTO linkCheckSettings (Name, Value) VALUES ('TargetSite', ?)"),
        {site});
}

QString LinkChecks::targetSite(TSQLiteDatabase* db) {
    const QString stored = storedTargetSite(db);
    // An empty stored value counts as unset, so storing an empty site brings the guess back.
    return stored.isEmpty() ? guessTargetSite(db) : stored;
}

QStringList LinkChecks::reportColumns() {
    return {QStringLiteral("SourceDomain"), QStringLiteral("LiveURL"),        QStringLiteral("Category"),
            QStringLiteral("Verdict"),      QStringLiteral("HttpStatus"),     QStringLiteral("FinalURL"),
            QStringLiteral("Rel"),          QStringLiteral("Anchor"),         QStringLiteral("NoIndex"),
            QStringLiteral("CheckedAt"),    QStringLiteral("PreviousVerdict")};
}

bool LinkChecks::writeReport(TSQLiteDatabase* campaign, TSQLiteDatabase* management,
                             const QStringList& categoryIds, const QString& path, QString* reason) {
    QHash<QString, QString> names;
    if (management) {
        auto c = management->RunQuery(QStringLiteral("SELECT [ID],[Category] FROM categories"));
        for (int r = 0; r < c->RowCount(); ++r)
            names.insert(c->value(r, 0).toString(), c->value(r, 1).toString());
    }
    QString sql = QStringLiteral("SELECT ID, SourceDomain, LiveURL, Category FROM links WHERE LiveURL IS NOT "
                                 "NULL AND TRIM(LiveURL) <> '' "
                                 "AND CAST(ID AS INTEGER) = ID");
    if (!categoryIds.isEmpty()) {
        sql += QStringLiteral(" AND Category IN (") + idList(categoryIds) + QStringLiteral(")");
    }
    // Each record is read, joined with its last two checks and written before the next is read,
    // so the report needs the memory of one line whatever the campaign's size.
    TSQLiteDatabase::Rows rows(*campaign, sql + QStringLiteral(" ORDER BY SourceDomain, ID"));
    std::unique_ptr<TSQLiteDatabase::Rows> history;
    // Prepared once with a placeholder ID 0 and rerun with each record's ID; without a linkChecks
    // table every line gets empty check columns.
    if (campaign->HasTable(kTable))
        history = std::make_unique<TSQLiteDatabase::Rows>(
            *campaign, QStringLiteral("SELECT * FROM linkChecks WHERE LinkID = ? ORDER BY rowid DESC LIMIT 2"),
            SqlParams{QVariant(qint64(0))});
    platform::SafeFile file(path);
    // Every write failure returns through here with SafeFile's own error text.
    const auto failed = [&file, reason] {
        if (reason)
            *reason = file.errorString();
        return false;
    };
    if (!file.open())
        return failed();
    QStringList header;
    for (const QString& c : reportColumns())
        header << exporting::escapeCsv(c);
    if (!file.write(header.join(QLatin1Char(',')).toUtf8() + "\r\n"))
        return failed();
    while (rows.next()) {
        const qint64 id = rows.integer(0);
        const QString category = rows.text(3);
        // The first three columns: SourceDomain, LiveURL and the category's name.
        QStringList f{rows.text(1), rows.text(2), names.value(category, category)};
        bool any = false;
        if (history) {
            history->rerun({QVariant(id)});
            if (history->next()) {
                any = true;
                const LinkCheck c = checkFrom(*history);
                // A second next() reaches the check before the newest, whose verdict fills
                // PreviousVerdict; a record checked once leaves it empty.
                const QString previous = history->next() ? checkFrom(*history).verdict : QString();
                f << c.verdict << QString::number(c.httpStatus) << c.finalUrl << c.rel << c.anchor
                  << (c.noIndex ? QStringLiteral("yes") : QStringLiteral("no")) << c.checkedAt << previous;
            }
        }
        // Eight empty fields stand for Verdict through PreviousVerdict, so every line has the
        // eleven columns of reportColumns.
        if (!any)
            for (int i = 0; i < 8; ++i)
                f << QString();
        for (QString& v : f)
            v = exporting::escapeCsv(v);
        if (!file.write(f.join(QLatin1Char(',')).toUtf8() + "\r\n"))
            return failed();
    }
    if (!file.commit())
        return failed();
    // reason is cleared on success so a caller reusing it does not see an earlier error.
    if (reason)
        reason->clear();
    return true;
}
