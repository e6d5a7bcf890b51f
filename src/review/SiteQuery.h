#pragma once

#include "SiteRows.h"

#include <QMutex>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <memory>

class TSQLiteDatabase;

namespace review {

// One answer of the site list's filter: the sites its statement selects, and which of them its text
// lets through.
struct SiteListing {
    quint64 generation = 0;
    QString baseSql;                     // the statement without the text, as asked
    std::shared_ptr<const SiteRows> base; // what it selected
    QString text;                         // the filter text, as asked
    std::shared_ptr<const RowList> rows;  // the rows of base the text lets through, in order
    QString error;                        // why there is no answer; empty when there is one
};

// Lists the sites of a filter on a thread of its own, so that typing and ticking never wait for a
// campaign of a million records. Every request makes the ones before it stale: a stale statement is
// interrupted when the newer one needs another, and only the newest answer is ever announced.
class SiteQuery : public QObject {
    Q_OBJECT
public:
    explicit SiteQuery(QObject* parent = nullptr);
    ~SiteQuery() override;

    // Reads `baseSql` on a connection of its own to `file` (or takes `base`, when it already holds
    // that statement's rows), then keeps the rows whose domain the text lets through, looking only
    // at `within` when given (see rowsMatching).
    quint64 request(const QString& file, const QString& baseSql, std::shared_ptr<const SiteRows> base,
                    const QString& text, std::shared_ptr<const RowList> within = nullptr);
    // No request before this call is announced; a statement still running gives up.
    void cancel();
    // The records may have changed: a statement's rows read before now are not used again.
    void dataChanged();
    // Lets go of what a replaced answer held on the listing's thread, and hands the memory back to
    // the system there: freeing a million sites is no work for the window's thread.
    void dispose(std::shared_ptr<const void> held);
    // A request has not been answered yet.
    bool pending() const { return m_pending; }

signals:
    // The newest request's answer, on the thread that made the request.
    void listed(std::shared_ptr<const review::SiteListing> listing);

private:
    void run(quint64 generation, quint64 baseGeneration, quint64 epoch, const QString& file, const QString& baseSql,
             std::shared_ptr<const SiteRows> base, const QString& text, std::shared_ptr<const RowList> within);
    void post(std::shared_ptr<SiteListing> listing);

    QThreadPool m_pool;
    // Freeing an answer never holds up the next listing.
    QThreadPool m_disposal;
    std::atomic<quint64> m_generation{0};
    std::atomic<quint64> m_baseGeneration{0};
    bool m_pending = false;

    QMutex m_mutex; // guards what follows
    QString m_wantedFile, m_wantedSql;
    TSQLiteDatabase* m_reading = nullptr; // the connection a statement runs on now
    quint64 m_epoch = 0;
    // The rows of the last statement read, for a newer request with the same statement.
    std::shared_ptr<const SiteRows> m_cache;
    QString m_cacheFile, m_cacheSql;
    quint64 m_cacheEpoch = 0;
};

} // namespace review
