/*
 * Runs site listings on a one-thread pool and posts each result back to the object's thread.
 * m_generation marks the newest request, so older runs and their posts are dropped.
 * m_baseGeneration marks the newest statement, so a read of an outdated one is interrupted.
 * m_epoch marks the version of the data, so the single cached answer is reused only while the data
 * is unchanged. m_mutex guards the wanted statement, the cache and the connection being read. A
 * second one-thread pool releases old answers.
 */
#include "SiteQuery.h"

#include "db/SQLiteTable.h"

#include <sqlite3.h>

namespace review {

SiteQuery::SiteQuery(QObject* parent) : QObject(parent) {
    // One statement at a time: a newer request waits for the older to give up rather than compete
    // with it for the disk.
    m_pool.setMaxThreadCount(1);
    // Releases run on their own thread, so freeing an answer never waits behind a read.
    m_disposal.setMaxThreadCount(1);
}

SiteQuery::~SiteQuery() {
    // cancel interrupts any read in progress, so waitForDone does not wait out a long statement.
    // Queued runs then find their generation stale and return at once.
    cancel();
    m_pool.waitForDone();
    m_disposal.waitForDone();
}

quint64 SiteQuery::request(const QString& file, const QString& baseSql, std::shared_ptr<const SiteRows> base,
                           const QString& text, std::shared_ptr<const RowList> within) {
    QMutexLocker lock(&m_mutex);
    const quint64 generation = ++m_generation;
    // A supplied base also counts as a new statement: with the answer already in hand, any read
    // running now is of no use and is interrupted.
    if (base || file != m_wantedFile || baseSql != m_wantedSql) {
        // The statement running now is of no more use.
        ++m_baseGeneration;
        m_wantedFile = file;
        m_wantedSql = baseSql;
        if (m_reading)
            m_reading->interrupt();
    }
    const quint64 baseGeneration = m_baseGeneration;
    const quint64 epoch = m_epoch;
    lock.unlock();
    m_pending = true;
    // within narrows only the rows of a supplied base. Without one, the text is applied to the
    // whole answer the run reads or takes from the cache.
    if (!base)
        within.reset();
    m_pool.start([this, generation, baseGeneration, epoch, file, baseSql, base, text, within] {
        run(generation, baseGeneration, epoch, file, baseSql, base, text, within);
    });
    return generation;
}

void SiteQuery::cancel() {
    QMutexLocker lock(&m_mutex);
    // With the generation moved on, a listing posted before the cancel is dropped when it arrives.
    ++m_generation;
    ++m_baseGeneration;
    m_wantedFile.clear();
    m_wantedSql.clear();
    if (m_reading)
        m_reading->interrupt();
    m_pending = false;
}

// Takes any shared pointer and moves it to the disposal thread, where the release runs and
// returnFreedMemory is called.
void SiteQuery::dispose(std::shared_ptr<const void> held) {
    if (!held)
        return;
    m_disposal.start([held = std::move(held)]() mutable {
        held.reset();
        returnFreedMemory();
    });
}

void SiteQuery::dataChanged() {
    QMutexLocker lock(&m_mutex);
    // Both the cached answer and any answer being read now belong to older data. A run that
    // finishes under the old epoch does not store its answer.
    ++m_epoch;
    m_cache.reset();
}

void SiteQuery::run(quint64 generation, quint64 baseGeneration, quint64 epoch, const QString& file,
                    const QString& baseSql, std::shared_ptr<const SiteRows> base, const QString& text,
                    std::shared_ptr<const RowList> within) {
    if (m_generation.load() != generation)
        return; // a newer request came before this one started
    auto listing = std::make_shared<SiteListing>();
    listing->generation = generation;
    listing->baseSql = baseSql;
    listing->text = text;
    if (!base) {
        QMutexLocker lock(&m_mutex);
        // The cache serves only the same file and statement, read under the current epoch.
        if (m_cache && m_cacheEpoch == epoch && m_cacheFile == file && m_cacheSql == baseSql)
            base = m_cache;
    }
    if (!base) {
        // The read becomes stale once a newer statement is wanted or cancel runs; the read keeps
        // checking this while it runs.
        const auto baseStale = [this, baseGeneration] { return m_baseGeneration.load() != baseGeneration; };
        try {
            auto db = TSQLiteDatabase::OpenDatabase(file);
            // Registered for interruption while it runs; let go of before the connection closes.
            struct Reading {
                SiteQuery* q;
                ~Reading() {
                    QMutexLocker lock(&q->m_mutex);
                    q->m_reading = nullptr;
                }
            };
            {
                QMutexLocker lock(&m_mutex);
                // The check runs under the same lock that request and cancel take. A cancel
                // therefore either comes before this check or finds the connection registered and
                // interrupts it.
                if (baseStale())
                    return;
                m_reading = db.get();
            }
            Reading reading{this};
            base = SiteRows::read(*db, baseSql, baseStale);
        } catch (const ESQLiteException& e) {
            // An interruption or a stale statement ends the run silently; only a real failure is
            // posted as an error.
            if (baseStale() || (e.code() & 0xff) == SQLITE_INTERRUPT)
                return;
            listing->error = e.message();
            post(listing);
            return;
        } catch (const std::exception& e) {
            // Out of memory, most likely: told like any failed read, never the end of the program.
            listing->error = QString::fromLocal8Bit(e.what());
            post(listing);
            return;
        }
        // A read stopped by baseStale gives no answer, and the run posts nothing.
        if (!base)
            return;
        QMutexLocker lock(&m_mutex);
        // The answer is cached only if no dataChanged came during the read.
        if (m_epoch == epoch) {
            m_cache = base;
            m_cacheFile = file;
            m_cacheSql = baseSql;
            m_cacheEpoch = epoch;
        }
    }
    bool stopped = false;
    std::shared_ptr<RowList> rows;
    try {
        // Applies the text, within the earlier rows when they are given, and checks for a newer
        // request as it goes; a run stopped this way posts nothing.
        rows = std::make_shared<RowList>(rowsMatching(
            *base, text, within.get(), [this, generation] { return m_generation.load() != generation; }, &stopped));
    } catch (const std::exception& e) {
        listing->error = QString::fromLocal8Bit(e.what());
        post(listing);
        return;
    }
    if (stopped)
        return;
    listing->rows = std::move(rows);
    listing->base = std::move(base);
    post(listing);
}

void SiteQuery::post(std::shared_ptr<SiteListing> listing) {
    // Queued to the object's thread. On arrival, a listing older than the newest request is
    // dropped, so only the answer to the latest request clears m_pending and emits listed.
    QMetaObject::invokeMethod(
        this,
        [this, listing] {
            if (listing->generation != m_generation.load())
                return;
            m_pending = false;
            emit listed(listing);
        },
        Qt::QueuedConnection);
}

} // namespace review
