/*
 * Fills each campaign record that still has the Alexa value 50000001 with figures from the loaded
 * rank list in ranks.db, and records which list supplied them. open reads the list's description
 * and prepares one lookup statement, countRecords sets the counters, and step then works through
 * the unchecked records in ID order. Each step is one transaction bounded by a time budget. run
 * makes these calls in that order until the work is finished, stopped or failed. m_cursor,
 * m_checked and m_toBeChecked carry state between steps, and sourceOf later reads back the stored
 * source of one record.
 */
#include "RankListLookup.h"

#include "db/SQLiteTable.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QUrl>

#include <sqlite3.h>

#include <limits>

namespace {

// The messages put in front of the SQLite error text: reading covers ranks.db and selects, writing
// covers the campaign transaction.
const QString kReadError = QStringLiteral("Error reading from Database - please contact tech support.\r\n");
const QString kWriteError = QStringLiteral("Error writing to Database - please contact tech support.\r\n");
// Records fetched per query in step; a batch shorter than this means no unchecked records are left
// past the cursor.
const int kBatch = 256;

} // namespace

// The cursor starts at the smallest qint64, so the first "ID > ?" query takes every record.
RankListLookup::RankListLookup(TSQLiteDatabase* campaign, const QString& programDir)
    : m_campaign(campaign), m_programDir(programDir), m_cursor(std::numeric_limits<qint64>::min()) {}

RankListLookup::~RankListLookup() {
    // The statement is finalized before the connection is closed; a handle that failed to open is
    // still closed here.
    if (m_select)
        sqlite3_finalize(m_select);
    if (m_ranks)
        sqlite3_close_v2(m_ranks);
}

bool RankListLookup::open() {
    // When no list is loaded and info sets no error, the failure is the plain "No rank list is
    // loaded" without the read-error prefix.
    QString error;
    m_info = ranklist::info(m_programDir, &error);
    if (!m_info.loaded) {
        m_failure = error.isEmpty() ? QStringLiteral("No rank list is loaded") : kReadError + error;
        return false;
    }
    const QString path = ranklist::databasePath(m_programDir);
    // ranks.db is never changed in place (a new list replaces the file), so it is read without
    // locking: a lock and a journal check per site would cost more than the lookup itself.
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded() + "?immutable=1";
    if (sqlite3_open_v2(uri.constData(), &m_ranks, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) !=
            SQLITE_OK ||
        !distrustSchema(m_ranks) ||
        sqlite3_prepare_v2(m_ranks, "SELECT Rank,TldRank,RefSubNets,PrevRank FROM ranks WHERE Domain=?", -1,
                           &m_select, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 leaves the handle null only when it could not allocate one, hence the
        // out-of-memory text.
        m_failure = kReadError + QDir::toNativeSeparators(path) + QStringLiteral(": ") +
                    QString::fromUtf8(m_ranks ? sqlite3_errmsg(m_ranks) : "out of memory");
        return false;
    }
    return true;
}

void RankListLookup::countRecords() {
    // Records whose Alexa is not 50000001 count as checked and the rest as still to check.
    const qint64 all = m_campaign->RunQuery(QStringLiteral("SELECT COUNT(*) AS id FROM links"))
                           ->FieldInteger(QStringLiteral("id"));
    m_checked = m_campaign->RunQuery(QStringLiteral("SELECT COUNT(*) AS id FROM links WHERE Alexa<>50000001"))
                    ->FieldInteger(QStringLiteral("id"));
    m_toBeChecked = all - m_checked;
}

bool RankListLookup::lookupKey(const QByteArray& key, RankFigures& f) {
    sqlite3_reset(m_select);
    // SQLITE_STATIC does not copy the key, so key must stay alive until sqlite3_step has run,
    // which the caller's QByteArray does.
    sqlite3_bind_text(m_select, 1, key.constData(), int(key.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(m_select);
    // No row for this key is not an error; find goes on to the next key.
    if (rc == SQLITE_DONE)
        return false;
    if (rc != SQLITE_ROW)
        throw ESQLiteException(QDir::toNativeSeparators(ranklist::databasePath(m_programDir)) +
                                   QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(m_ranks)),
                               rc);
    const qint64 rank = sqlite3_column_int64(m_select, 0);
    f.found = true;
    // A row with a rank of zero or below still counts as found and is written as 50000000, which
    // differs from 50000001, so the record leaves the unchecked set.
    f.alexa = rank > 0 ? rank : 50000000;
    f.backlinks = sqlite3_column_type(m_select, 2) == SQLITE_NULL ? 0 : sqlite3_column_int64(m_select, 2);
    if (sqlite3_column_type(m_select, 1) != SQLITE_NULL)
        f.reach = QString::number(sqlite3_column_int64(m_select, 1));
    // A previous rank of zero or below leaves delta unset. Example: prev 100, rank 88 gives +12.
    const qint64 prev = sqlite3_column_int64(m_select, 3);
    if (prev > 0) {
        // Places climbed since the previous list: +12 climbed twelve, -3 fell three.
        const qint64 d = prev - rank;
        f.delta = d > 0 ? QStringLiteral("+%1").arg(d) : QString::number(d);
    }
    sqlite3_reset(m_select);
    return true;
}

RankFigures RankListLookup::find(const QString& sourceDomain) {
    // The keys of ranklist::lookupKeys, each worked out only when the one before was not found:
    // most sites are found under the first.
    RankFigures f;
    const QByteArray key = ranklist::hostKey(sourceDomain).toUtf8();
    if (key.isEmpty() || lookupKey(key, f))
        return f;
    const bool www = key.startsWith("www.") && key.size() > 4;
    if (www && lookupKey(key.mid(4), f))
        return f;
    const QByteArray r = ranklist::registrableDomain(QString::fromUtf8(key)).toUtf8();
    if (!r.isEmpty() && r != key && !(www && r == key.mid(4)))
        lookupKey(r, f);
    return f;
}

void RankListLookup::prepareCampaign() {
    // UNIQUE with INSERT OR IGNORE keeps one row per list, so the SELECT below gets the same ID
    // whether this run inserted it or an earlier one did.
    m_campaign->RunStatement(QStringLiteral("CREATE TABLE IF NOT EXISTS rankLists (ID INTEGER PRIMARY KEY, "
                                            "Kind TEXT, FileName TEXT, LoadedAt TEXT, "
                                            "UNIQUE (Kind, FileName, LoadedAt))"));
    m_campaign->RunStatement(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS rankSources (LinkID INTEGER PRIMARY KEY, Domain TEXT, ListID INTEGER)"));
    m_campaign->RunStatement(
        QStringLiteral("INSERT OR IGNORE INTO rankLists (Kind,FileName,LoadedAt) VALUES (?,?,?)"),
        {m_info.kind, m_info.fileName, m_info.loadedAt});
    m_listId =
        m_campaign
            ->RunQuery(QStringLiteral("SELECT ID FROM rankLists WHERE Kind=? AND FileName=? AND LoadedAt=?"),
                       {m_info.kind, m_info.fileName, m_info.loadedAt})
            ->FieldInteger(QStringLiteral("ID"));
}

// Each call always handles at least one record, even when budgetMs is already spent. It stops
// early only between records, so a step can run over the budget by one lookup.
RankListLookup::Step RankListLookup::step(int budgetMs) {
    QElapsedTimer clock;
    clock.start();
    m_failure.clear();
    qint64 done = 0;
    bool exhausted = false;
    // Kept so that a rolled-back step puts the cursor back and the next step takes the same
    // records again.
    const qint64 cursorAtStart = m_cursor;
    try {
        m_campaign->BeginTransaction();
        // The list row is written only while m_listId is below zero; later steps reuse the ID.
        if (m_listId < 0)
            prepareCampaign();
        TSQLiteDatabase::Prepared update(
            *m_campaign,
            QStringLiteral("UPDATE links SET Alexa=?, Backlinks=?,  Reach=?,  Delta=?, Description=? "
                           "WHERE ID=?"));
        TSQLiteDatabase::Prepared source(
            *m_campaign,
            QStringLiteral("INSERT OR REPLACE INTO rankSources (LinkID,Domain,ListID) VALUES (?,?,?)"));
        const QVariant listId(m_listId);
        // Example with 300 unchecked records: the first batch returns 256 and the loop goes on,
        // then the second returns 44 (less than kBatch) and sets exhausted.
        while (!exhausted && (done == 0 || clock.elapsed() < budgetMs)) {
            std::unique_ptr<TSQLiteTable> rows;
            try {
                // A record whose ID is no number cannot be written back; it is passed over.
                rows = m_campaign->RunQuery(
                    QStringLiteral("SELECT ID,SourceDomain FROM links WHERE Alexa = 50000001 AND "
                                   "CAST(ID AS INTEGER) = ID AND ID > ? ORDER BY ID LIMIT ?"),
                    {QVariant(m_cursor), QVariant(kBatch)});
            } catch (const ESQLiteException& e) {
                m_campaign->Rollback();
                m_cursor = cursorAtStart;
                m_failure = kReadError + e.message();
                return Step::Failed;
            }
            if (rows->RowCount() < kBatch)
                exhausted = true;
            for (int r = 0; r < rows->RowCount(); ++r) {
                if (done > 0 && clock.elapsed() >= budgetMs) {
                    // Records left in this batch are fetched again by the next step from m_cursor.
                    exhausted = false;
                    break;
                }
                qint64 id = 0;
                // The query admits only IDs equal to their integer cast.
                usableId(rows->value(r, 0), &id);
                const QString domain = rows->value(r, 1).toString();
                RankFigures f;
                try {
                    f = find(domain);
                } catch (const ESQLiteException& e) {
                    m_campaign->Rollback();
                    m_cursor = cursorAtStart;
                    m_failure = kReadError + e.message();
                    return Step::Failed;
                }
                // Records with no match are still written, with whatever RankFigures holds by
                // default, so they are not selected again.
                update.run({QVariant(f.alexa), QVariant(f.backlinks), f.reach, f.delta,
                            QString(QLatin1String("")), QVariant(id)});
                // The domain is stored alongside the record so that sourceOf can tell when a later
                // campaign reuses the ID.
                source.run({QVariant(id), domain, listId});
                m_cursor = id;
                m_lastDomain = domain;
                ++done;
            }
        }
        m_campaign->Commit();
    } catch (const ESQLiteException& e) {
        m_campaign->Rollback();
        m_cursor = cursorAtStart;
        m_failure = kWriteError + e.message();
        return Step::Failed;
    }
    // Counters change only after the commit, so a failed step leaves them as they were.
    m_checked += done;
    m_toBeChecked -= done;
    if (exhausted) {
        // Records without a rank value count as unchecked but are never selected.
        m_toBeChecked = 0;
        return Step::Finished;
    }
    return Step::More;
}

RankListLookup::Outcome RankListLookup::run(TSQLiteDatabase* campaign, const QString& programDir,
                                            const std::function<void(qint64, qint64)>& progress,
                                            const std::function<bool()>& cancelled, qint64* checked,
                                            QString* message) {
    RankListLookup l(campaign, programDir);
    // Every failure still reports how many records were checked by steps already committed.
    auto failed = [&](const QString& text) {
        if (message)
            *message = text;
        if (checked)
            *checked = l.checked();
        return Outcome::Failed;
    };
    if (!l.open())
        return failed(l.failure());
    try {
        l.countRecords();
    } catch (const ESQLiteException& e) {
        return failed(kReadError + e.message());
    }
    for (;;) {
        // Cancellation is checked only between steps, so committed work is kept and the current
        // transaction is never left half done.
        if (cancelled && cancelled()) {
            if (checked)
                *checked = l.checked();
            return Outcome::Stopped;
        }
        // Longer steps than a window's ticks: fewer commits, and a stop still answers within a quarter
        // second.
        const Step s = l.step(250);
        if (s == Step::Failed)
            return failed(l.failure());
        // Progress is called after every step that did not fail, with checked and remaining counts
        // rather than bytes.
        if (progress)
            progress(l.checked(), l.toBeChecked());
        if (s == Step::Finished)
            break;
    }
    if (checked)
        *checked = l.checked();
    return Outcome::Finished;
}

QString RankListLookup::sourceOf(TSQLiteDatabase* campaign, qint64 linkId, const QString& sourceDomain) {
    // A campaign that was never looked up has no source tables; it gets an empty answer instead of
    // a query error.
    if (!campaign || !campaign->HasTable(QStringLiteral("rankSources")) ||
        !campaign->HasTable(QStringLiteral("rankLists")))
        return QString();
    // A new campaign reuses record IDs; the source counts only for the domain it was written for.
    auto t = campaign->RunQuery(
        QStringLiteral("SELECT l.Kind AS Kind, l.LoadedAt AS LoadedAt FROM rankSources s JOIN rankLists l ON "
                       "l.ID = s.ListID JOIN links k ON k.ID = s.LinkID WHERE s.LinkID = ? AND s.Domain = ? "
                       "AND k.Alexa <> 50000001"),
        {QVariant(linkId), sourceDomain});
    if (t->RowCount() == 0)
        return QString();
    // The result is the list kind, then ", loaded " and the LoadedAt text, taken from the first
    // matching row.
    return t->FieldText(QStringLiteral("Kind")) + QStringLiteral(", loaded ") +
           t->FieldText(QStringLiteral("LoadedAt"));
}
