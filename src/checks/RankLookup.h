#pragma once

#include "BatchWriter.h"
#include "FetchEngine.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>

class TSQLiteDatabase;

// The values one ranking answer gives for a site.
struct RankingAnswer {
    QString rank, backlinks, reach, delta, description;
};

// Bigger or deeper answers are not read: they are answers that cannot be parsed.
constexpr qint64 kMaxRankingAnswer = 1024 * 1024;
constexpr int kMaxRankingDepth = 64;

// Reads the ranking service's XML as it came over the wire, so that its encoding declaration
// holds; false with error set when it does not parse, has no root, or passes the limits. Only
// the root's children (sections) and their children are looked at; deeper content is skipped.
bool parseRankingAnswer(const QByteArray& xml, RankingAnswer& answer, QString& error);
// The same for text that is already decoded.
bool parseRankingAnswer(const QString& xml, RankingAnswer& answer, QString& error);

// The ranking lookup without its window: the request, the answer's reading and the record's
// update, and a run over the records still unranked on the fetch engine, gently: two requests
// at a time to the one service by default. It reports through signals and shows nothing.
class RankLookup : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Finished, Stopped, ReadFailed, RequestFailed, ParseFailed, NotANumber, WriteFailed };

    static QString defaultService() { return QStringLiteral("http://data.alexa.com"); }
    static QString requestUrl(const QString& service, const QString& domain);
    static FetchSettings defaultSettings();

    explicit RankLookup(TSQLiteDatabase* db, QObject* parent = nullptr);
    ~RankLookup() override;

    // Recomputes both counters; throws ESQLiteException.
    void countRecords();
    qint64 checked() const { return m_checked; }
    qint64 toBeChecked() const { return m_toBeChecked; }

    void setService(const QString& address) { m_service = address; }
    void setSettings(const FetchSettings& settings) { m_settings = settings; }
    const FetchSettings& settings() const { return m_settings; }

    void start();
    // No further site starts; requests under way are completed and written.
    void stop();
    // Goes on with the records still unranked; a site that halted the run is asked again.
    void resume();
    // Ends the run at once; requests under way are dropped and stay unranked, as do ranks in hand.
    void abort();
    // Writes the ranks in hand, then ends the run at once (Ctrl+C, closing the window); requests
    // under way stay unranked. false when a rank could not be written: failure() then says why.
    bool interrupt();

    bool stopped() const { return !m_running; }
    int inFlight() const { return int(m_inFlight.size()); }
    // The full text to show for a failed outcome.
    QString failure() const { return m_failure; }
    QString lastAnswer() const { return m_lastAnswer; }

    using Progress = std::function<void(const QString& domain, qint64 checked, qint64 toBeChecked)>;
    static Outcome run(TSQLiteDatabase* db, const QString& service, const FetchSettings& settings,
                       const Progress& progress = {}, qint64* checked = nullptr, QString* message = nullptr);

signals:
    void siteStarted(const QString& domain);
    void siteDone(const QString& domain);
    // The run is over (Finished, or failed), or halted with nothing left in flight.
    void finished(Outcome outcome);

private:
    void pump();
    int requests() const; // on the wire, not yet answered
    void answered(qint64 id, const QString& domain, const FetchResult& result);
    struct Rank {
        qint64 id;
        QString domain;
        int rank, backlinks;
        QString reach, delta, description;
    };
    void written(const BatchWriter<Rank>::Batch& batch);
    // Drops the requests under way; answers in hand stay to be written.
    void dropRequests();
    void settle();
    void halt(Outcome outcome, const QString& text, bool dropInFlight);
    void announce(Outcome outcome);

    TSQLiteDatabase* m_db;
    QString m_service = defaultService();
    FetchSettings m_settings = defaultSettings();
    FetchEngine* m_engine = nullptr;
    qint64 m_checked = 0, m_toBeChecked = 0;
    QHash<qint64, quint64> m_inFlight; // record ID -> engine ticket; 0 once answered, until written
    // Ranks on their way to the campaign; while a batch is being written the run reads nothing from
    // the connection (pump waits for written()).
    std::unique_ptr<BatchWriter<Rank>> m_writer;
    bool m_writeFailed = false;
    qint64 m_cursor = 0;
    std::deque<std::pair<qint64, QString>> m_queue; // records read ahead, not yet asked
    bool m_running = false, m_exhausted = false, m_announced = false;
    bool m_halted = false;
    Outcome m_haltOutcome = Outcome::Finished;
    quint64 m_generation = 0, m_phase = 0;
    QString m_failure, m_lastAnswer;
};
