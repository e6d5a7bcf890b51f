#pragma once

#include "db/SQLiteTable.h"

#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <vector>

// The results of a check wait here for their write to the campaign: one transaction every few
// dozen milliseconds, so that one flush of the disk serves many sites, and on a worker, so that
// the window keeps answering while the disk, or another program holding the campaign's lock,
// takes its time. The connection is the campaign's: while a write is under way (busy()), the
// owner reads nothing from it, and abort() waits for the write before anyone else may.
//
// Each batch comes back on the owner's thread as the items written and those that were not, with
// the first failure's text; a batch that cannot be written whole is tried site by site, so that a
// site the campaign refuses costs no other site its result.
template <typename Item> class BatchWriter {
public:
    struct Batch {
        std::vector<Item> written, unwritten;
        QString failure; // empty when every item was written
    };
    // Statements the first write makes (tables of the check's own), run in every transaction.
    using Prepare = std::function<void(TSQLiteDatabase*)>;
    using WriteOne = std::function<void(TSQLiteDatabase*, const Item&)>;
    using Written = std::function<void(const Batch&)>;
    // How many results the owner has in hand or still coming: when all of them wait, they go.
    using Outstanding = std::function<size_t()>;

    // How long an item may wait for its write, and how many may wait at most.
    static constexpr int kWaitMs = 40;
    static constexpr size_t kMostWaiting = 64;

    BatchWriter(QObject* owner, TSQLiteDatabase* db, const QString& failurePrefix, Prepare prepare,
                WriteOne writeOne, Written written, Outstanding outstanding)
        : m_owner(owner), m_db(db), m_prefix(failurePrefix), m_prepare(std::move(prepare)),
          m_writeOne(std::move(writeOne)), m_written(std::move(written)),
          m_outstanding(std::move(outstanding)) {
        m_pool.setMaxThreadCount(1);
        m_timer.setSingleShot(true);
        m_timer.setInterval(kWaitMs);
        QObject::connect(&m_timer, &QTimer::timeout, owner, [this] { flush(); });
    }
    ~BatchWriter() { m_pool.waitForDone(); }
    BatchWriter(const BatchWriter&) = delete;
    BatchWriter& operator=(const BatchWriter&) = delete;

    void add(Item item) {
        m_waiting.push_back(std::move(item));
        schedule();
    }
    // Starts the write of what waits, unless one is under way (what waits then goes after it).
    void flush() {
        m_timer.stop();
        if (m_waiting.empty() || m_running)
            return;
        auto pending = std::make_shared<Pending>();
        pending->items.swap(m_waiting);
        pending->generation = m_generation;
        m_running = pending;
        m_pool.start([this, pending] {
            pending->batch = write(pending->items);
            QMetaObject::invokeMethod(
                m_owner, [this, pending] { deliver(pending); }, Qt::QueuedConnection);
        });
    }
    bool busy() const { return m_running != nullptr; }
    bool idle() const { return !m_running && m_waiting.empty(); }
    size_t waiting() const { return m_waiting.size(); }

    // Ends the writes of a run: what waits is dropped, and a write under way is waited for and its
    // report dropped (its items are in the campaign or not, as it went).
    void abort() {
        m_timer.stop();
        m_waiting.clear();
        ++m_generation;
        if (m_running) {
            m_pool.waitForDone();
            m_running.reset();
        }
    }
    // Writes everything in hand before it returns, each batch reported as usual (Ctrl+C, closing
    // the window): the one wait of the loop for the disk, at the end of a run.
    void finish() {
        m_timer.stop();
        const quint64 generation = m_generation;
        while (generation == m_generation) {
            if (m_running) {
                m_pool.waitForDone();
                deliver(std::shared_ptr<Pending>(m_running));
                continue;
            }
            if (m_waiting.empty())
                break;
            auto pending = std::make_shared<Pending>();
            pending->items.swap(m_waiting);
            pending->generation = m_generation;
            pending->batch = write(pending->items);
            m_running = pending;
            deliver(std::move(pending));
        }
    }

private:
    struct Pending {
        std::vector<Item> items;
        quint64 generation = 0;
        Batch batch;
        bool delivered = false;
    };

    void schedule() {
        if (m_waiting.empty())
            return;
        const size_t outstanding = m_outstanding ? m_outstanding() : 0;
        // At once when nothing else is under way, so that STOP and the end need not wait.
        if (m_waiting.size() >= kMostWaiting || m_waiting.size() >= outstanding)
            flush();
        else if (!m_timer.isActive())
            m_timer.start();
    }

    void deliver(std::shared_ptr<Pending> pending) {
        if (pending->delivered)
            return; // finish() took it already
        pending->delivered = true;
        if (pending != m_running || pending->generation != m_generation)
            return; // the run was aborted, which waited for this write
        m_running.reset();
        m_written(pending->batch);
        if (pending->generation == m_generation && !m_running)
            schedule();
    }

    // On the worker (or in finish()); touches nothing of the owner's.
    Batch write(const std::vector<Item>& items) const {
        Batch b;
        TSQLiteDatabase* db = m_db;
        try {
            runInTransaction(db, [&] {
                if (m_prepare)
                    m_prepare(db);
                for (const Item& item : items)
                    m_writeOne(db, item);
            });
            b.written = items;
            return b;
        } catch (const ESQLiteException& e) {
            // A lock held elsewhere for longer than the campaign waits would only be waited for
            // again, item by item.
            const int code = e.code() & 0xff;
            if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
                b.unwritten = items;
                b.failure = m_prefix + e.message();
                return b;
            }
            // Otherwise each item alone below: those that can be written are, and the cause is told.
        }
        bool hopeless = false;
        for (const Item& item : items) {
            if (hopeless) {
                b.unwritten.push_back(item);
                continue;
            }
            try {
                runInTransaction(db, [&] {
                    if (m_prepare)
                        m_prepare(db);
                    m_writeOne(db, item);
                });
                b.written.push_back(item);
            } catch (const ESQLiteException& e) {
                if (b.failure.isEmpty())
                    b.failure = m_prefix + e.message();
                b.unwritten.push_back(item);
                // A full disk or a lock held elsewhere is no fault of this item: the others would
                // only meet it again, each after the lock's whole wait.
                hopeless = (e.code() & 0xff) != SQLITE_CONSTRAINT;
            }
        }
        return b;
    }

    QObject* m_owner;
    TSQLiteDatabase* m_db;
    QString m_prefix;
    Prepare m_prepare;
    WriteOne m_writeOne;
    Written m_written;
    Outstanding m_outstanding;
    std::vector<Item> m_waiting;
    std::shared_ptr<Pending> m_running; // the batch being written
    quint64 m_generation = 0;
    QTimer m_timer;
    QThreadPool m_pool;
};
