#pragma once

#include "BatchWriter.h"
#include "ContactFinder.h"
#include "FetchEngine.h"
#include "RunInterrupt.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <vector>

class QTimer;

class TSQLiteDatabase;

// 1 when a phrase occurs in the page (ASCII letters compared without case), else 0.
int searchKeyPhrases(const QString& page, const QStringList& phrases);
const QStringList& builtInKeyPhrases();

// The finder's five counters, as the window shows them.
struct FinderCounts {
    qint64 checked = 0, toBeChecked = 0, found = 0, notFound = 0, errors = 0;
};

// The submittable-site finder without its window: one site's verdict as a function of the page,
// the phrase file, and a run over the campaign's unchecked records on the fetch engine. Each
// site is written as soon as its answer is complete; the run reports through signals (or the
// progress callback of run()) and never shows anything itself.
class Finder : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Finished, Stopped, ReadFailed, WriteFailed };

    // 1 when a phrase occurs in the page (ASCII letters compared without case), else 0.
    static int verdict(const QString& page, const QStringList& phrases);
    static const QStringList& builtInPhrases();
    static QString phraseFile(const QString& programDir);
    // false when an existing file cannot be read; the list is then unchanged.
    static bool loadPhrases(const QString& path, QStringList& phrases);
    // false when the file cannot be written, or is marked read-only (for the administrator too);
    // cause then gets why in the user's words (empty for the read-only mark). The old file stays.
    static bool savePhrases(const QString& path, const QStringList& phrases, QString* cause = nullptr);
    static QString loadError(const QString& path);
    static QString saveError(const QString& path, const QString& cause = QString());
    static QString allFailedMessage() {
        return QStringLiteral("No site could be reached: check the internet connection");
    }

    explicit Finder(TSQLiteDatabase* db, QObject* parent = nullptr);
    ~Finder() override;

    // Recomputes the counters from the database; throws ESQLiteException.
    void countRecords();
    // Sets every record back to unchecked; throws ESQLiteException and leaves the counters then.
    void resetRecords();
    const FinderCounts& counts() const { return m_counts; }

    void setSettings(const FetchSettings& settings) { m_settings = settings; }
    const FetchSettings& settings() const { return m_settings; }

    // Begins a run with these phrases over the records still unchecked (countRecords first).
    void start(const QStringList& phrases);
    // No further site starts; sites already fetching are completed and written.
    void stop();
    // Goes on with the records still unchecked.
    void resume();
    // Ends the run at once; sites still fetching stay unchecked.
    void abort();
    // Writes the verdicts in hand, then ends the run at once (Ctrl+C at the command line, closing
    // the window); sites still fetching stay unchecked. false when a verdict could not be written:
    // failure() then says why.
    bool interrupt();

    bool stopped() const { return !m_running; }
    int inFlight() const { return int(m_inFlight.size()); }
    // Every site this run fetched failed (and there was at least one).
    bool allFailed() const { return m_runSites > 0 && m_runFailed == m_runSites; }
    // The full text of a ReadFailed or WriteFailed outcome.
    QString failure() const { return m_failure; }
    QString lastPage() const { return m_lastPage; }

    using Progress = std::function<void(const QString& domain, int verdict, const FinderCounts& counts)>;
    using Ended = std::function<void(const QString& domain, const QString& finalUrl)>;
    // A whole run, waited for in a local event loop (for callers without windows). message gets
    // the failure's text; ended hears of each page that ended away from its domain. An
    // interruption (RunInterrupt) ends it as interrupt() does, with Stopped.
    static Outcome run(TSQLiteDatabase* db, const QStringList& phrases, const FetchSettings& settings,
                       const Progress& progress = {}, FinderCounts* counts = nullptr,
                       QString* message = nullptr, const Ended& ended = {});

signals:
    void siteStarted(const QString& domain);
    void siteDone(const QString& domain, int verdict);
    // The page of a site just written ended at another address than the domain's root.
    void pageEnded(const QString& domain, const QString& finalUrl);
    // The run is over (Finished, or failed), or stopped with nothing left in flight.
    void finished(Outcome outcome);

private:
    void pump();
    void fetched(qint64 id, const QString& domain, const FetchResult& result);
    // The home page read; fetches the contact and submission pages it names, then writes.
    void gather(qint64 id, const QString& domain, int verdict, const QString& page, const QString& finalUrl,
                const contactfinder::PageScan& home, quint64 generation);
    void write(qint64 id, const QString& domain, int verdict, const QString& page, const QString& finalUrl,
               std::vector<contactfinder::Contact> contacts, quint64 generation);
    struct Verdict {
        qint64 id;
        QString domain;
        int verdict;
        QString page;
        QString finalUrl; // where the page ended; empty when none was had
        std::vector<contactfinder::Contact> contacts;
    };
    void written(const BatchWriter<Verdict>::Batch& batch);
    void settle();
    void fail(Outcome outcome, const QString& text);
    void announce(Outcome outcome);

    TSQLiteDatabase* m_db;
    FetchSettings m_settings;
    FetchEngine* m_engine = nullptr;
    QThreadPool m_pool; // the phrase search of large pages stays off the event loop
    FinderCounts m_counts;
    QStringList m_phrases;
    QHash<qint64, quint64> m_inFlight; // record ID -> engine ticket
    qint64 m_cursor = 0;
    bool m_running = false;
    bool m_exhausted = false;
    bool m_failed = false;
    quint64 m_generation = 0; // results of an aborted run are dropped
    quint64 m_phase = 0;      // an announcement made stale by STOP or CONTINUE is dropped
    bool m_announced = false;
    qint64 m_runSites = 0, m_runFailed = 0;
    QString m_failure, m_lastPage;
    // Verdicts on their way to the campaign; while a batch is being written the run reads nothing
    // from the connection (pump waits for written()).
    std::unique_ptr<BatchWriter<Verdict>> m_writer;
};
