#pragma once

#include "BatchWriter.h"
#include "FetchEngine.h"

#include <QObject>
#include <QStringList>
#include <QThreadPool>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QTimer;
class TSQLiteDatabase;

// The words of a check's verdict, as stored, shown and reported.
namespace verdict {
inline const QString live() {
    return QStringLiteral("live");
}
inline const QString nofollow() {
    return QStringLiteral("nofollow");
}
inline const QString missing() {
    return QStringLiteral("missing");
}
inline const QString gone() {
    return QStringLiteral("gone");
}
inline const QString blocked() {
    return QStringLiteral("blocked");
}
inline const QString unreachable() {
    return QStringLiteral("unreachable");
}
// Only these two say the link was lost; blocked and unreachable say nothing about it.
inline bool isLost(const QString& v) {
    return v == missing() || v == gone();
}
} // namespace verdict

// The site a URL (or a bare host, with or without a path) belongs to: its registrable domain by
// the public suffix list, lower case. An IP address is its own site; empty when there is no host.
QString registrableDomain(const QString& urlOrHost);

// What a page says about the links to one site.
struct PageLinks {
    int links = 0;         // links to the site
    bool followed = false; // at least one of them has no nofollow, ugc or sponsored in its rel
    QString rel, anchor;   // of the link that decides (the first followed one, else the first)
    bool robotsNoIndex = false, robotsNoFollow = false; // <meta name="robots">
};
// Reads an HTML page the way a browser would read broken markup; hrefs are resolved against the
// page's URL and its <base>. contentType may name the charset; a <meta charset> is read otherwise.
PageLinks findSiteLinks(const QByteArray& html, const QString& pageUrl, const QByteArray& contentType,
                        const QString& siteDomain);
// The robots rules of an X-Robots-Tag value (or a meta robots content): noindex and nofollow.
void readRobotsRules(const QString& value, bool* noIndex, bool* noFollow);
// A redirection that ended on a sign-in page of another site: the page keeps its visitors out.
bool isLoginRedirect(const QString& fromUrl, const QString& finalUrl);

// One check of one record, as a row of linkChecks holds it.
struct LinkCheck {
    qint64 linkId = 0;
    QString checkedAt; // ISO 8601, UTC
    QString verdict;
    long httpStatus = 0; // 0: no answer
    QString finalUrl, rel, anchor;
    bool noIndex = false;
};
// The verdict on a fetched (or failed) live URL for the site's registrable domain.
LinkCheck judgeAnswer(const FetchResult& result, const QString& liveUrl, const QString& siteDomain);

// The counters of a run, one per verdict.
struct VerifyCounts {
    qint64 checked = 0, toBeChecked = 0;
    qint64 live = 0, nofollow = 0, missing = 0, gone = 0, blocked = 0, unreachable = 0;
    qint64 lost() const { return missing + gone; }
    void add(const QString& verdict);
};

// A check of the live links of a campaign on the fetch engine: every record with a LiveURL (or
// only those of some categories) is fetched, following redirections, judged and written to
// linkChecks as soon as its answer is complete. Reports through signals, or the progress callback
// of run(); shows nothing itself.
class LinkVerifier : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Finished, Stopped, ReadFailed, WriteFailed, NoTargetSite };
    static constexpr int kMaxRedirects = 5;
    static QString noTargetMessage() {
        return QStringLiteral("Some live links have no Anchor URL: please enter the Target Site");
    }

    explicit LinkVerifier(TSQLiteDatabase* db, QObject* parent = nullptr);
    ~LinkVerifier() override;

    void setSettings(const FetchSettings& settings) { m_settings = settings; }
    const FetchSettings& settings() const { return m_settings; }

    // The records to check: with a LiveURL, and of these categories (none: every category).
    // Throws ESQLiteException. Sets the to-be-checked count.
    void select(const QStringList& categoryIds);
    // Begins a run over the selected records; targetSite stands in for an empty DestinationURL.
    // false (and finished() with the outcome) when it cannot begin.
    bool start(const QString& targetSite);
    void stop();   // nothing further starts; links already fetching are completed and written
    // The checks in hand are written, and the run ends at once (Ctrl+C, closing the window); false
    // when one could not be written: failure() then says why.
    bool interrupt();
    void resume(); // goes on with the links this run has not checked
    void abort();  // ends the run at once; links still fetching are not written

    const VerifyCounts& counts() const { return m_counts; }
    bool stopped() const { return !m_running; }
    int inFlight() const { return int(m_inFlight.size()); }
    QString failure() const { return m_failure; }

    using Progress = std::function<void(const LinkCheck& check, const VerifyCounts& counts)>;
    // A whole run, waited for in a local event loop (for callers without windows).
    static Outcome run(TSQLiteDatabase* db, const QStringList& categoryIds, const QString& targetSite,
                       const FetchSettings& settings, const Progress& progress = {},
                       VerifyCounts* counts = nullptr, QString* message = nullptr);

signals:
    void linkStarted(const QString& liveUrl);
    void linkDone(const LinkCheck& check);
    void finished(LinkVerifier::Outcome outcome);

private:
    struct Record {
        qint64 id;
        QString liveUrl, destination, site;
    };
    void pump();
    void fetched(size_t index, const FetchResult& result);
    void written(const BatchWriter<LinkCheck>::Batch& batch);
    void settle();
    void fail(Outcome outcome, const QString& text);
    void announce(Outcome outcome);

    TSQLiteDatabase* m_db;
    FetchSettings m_settings;
    FetchEngine* m_engine = nullptr;
    std::vector<Record> m_records;
    std::deque<size_t> m_queue;         // records of this run not yet started
    QHash<size_t, quint64> m_inFlight;  // record -> engine ticket (0 once answered)
    // Checks on their way to linkChecks; the table is made by the first write, not at the start,
    // which would wait on a reader of the campaign as long as the write does.
    std::unique_ptr<BatchWriter<LinkCheck>> m_writer;
    VerifyCounts m_counts;
    bool m_running = false;
    bool m_failed = false;
    bool m_announced = false;
    quint64 m_generation = 0; // answers of an aborted run are dropped
    quint64 m_phase = 0;      // an announcement made stale by STOP or CONTINUE is dropped
    QString m_failure;
};

Q_DECLARE_METATYPE(LinkCheck)
