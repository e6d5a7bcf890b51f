#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>

class QTimer;

// How hard the checks may pull on the network.
struct FetchSettings {
    int connections = 32;              // transfers at once
    int perHost = 2;                   // of which at most this many to one host
    int connectTimeoutMs = 30000;      // name lookup and TCP connect
    int silenceTimeoutMs = 100000;     // a transfer fails when no byte arrives for this long
    qint64 maxBody = 16 * 1024 * 1024; // a bigger answer is a failure (tooBig)
};

// What one GET may do beyond a plain request. The finder judges the first answer itself, so
// redirections stay off unless a caller asks for them.
struct FetchOptions {
    int maxRedirects = 0; // followed up to this many; one more fails with tooManyRedirects
};

// The outcome of one GET. Any complete answer counts, whatever its status; only a failure of
// the exchange itself (no host, no connection, a broken transfer, silence, over the cap) fails.
struct FetchResult {
    bool ok = false;
    bool tooBig = false;
    long status = 0;
    QByteArray body; // as received
    QString error;
    bool tooManyRedirects = false;
    QString finalUrl;   // where the last request went, after the redirections followed
    QByteArray headers; // the header lines of the last answer, as received
    // The values of one header of the last answer (name without regard to case), joined by ", ".
    QByteArray header(const QByteArray& name) const;
    // The body as text with every line break turned into CR LF.
    QString text() const;
};

// HTTP/1.0 GETs on libcurl's multi interface, driven by the Qt event loop of the thread that
// owns the engine (socket notifiers and timers; no thread of its own). Every callback runs on
// that thread, so the callers may touch their database and windows there without locking, and
// the loop stays free between the network's events.
class FetchEngine : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const FetchResult&)>;

    explicit FetchEngine(const FetchSettings& settings = FetchSettings(), QObject* parent = nullptr);
    ~FetchEngine() override;

    const FetchSettings& settings() const { return m_settings; }
    // Takes effect for transfers started from now on.
    void setSettings(const FetchSettings& settings);

    // Queues a GET; it starts as soon as a connection (and its host) is free. done is called
    // once, from the event loop, never from inside get() itself. Returns a ticket for cancel().
    quint64 get(const QString& url, Done done);
    quint64 get(const QString& url, const FetchOptions& options, Done done);
    // Drops a transfer that has not started yet; false when it is running or finished.
    bool cancel(quint64 ticket);
    // Drops every transfer not yet started, and aborts the running ones; no callback follows.
    void abortAll();

    int running() const { return int(m_running.size()); }
    int waiting() const { return int(m_waiting.size()); }
    bool idle() const { return m_running.empty() && m_waiting.empty(); }

    // The User-Agent of every request: the program and its version.
    static QByteArray userAgent();

private:
    struct Transfer;
    struct Socket;
    friend struct CurlGlue;
    void socketReady(int fd, int eventMask);
    void curlTimeout();
    void startWaiting();
    void collectFinished();
    void checkSilence();
    void scheduleSilenceCheck();
    void finish(Transfer* t, FetchResult result);
    void deliver();

    FetchSettings m_settings;
    void* m_multi = nullptr;
    QTimer* m_curlTimer;
    QTimer* m_silenceTimer;
    QTimer* m_deliverTimer;
    quint64 m_nextTicket = 1;
    std::deque<std::unique_ptr<Transfer>> m_waiting;
    std::deque<std::unique_ptr<Transfer>> m_running;
    QHash<QString, int> m_perHost;
    std::deque<std::pair<Done, FetchResult>> m_results;
    bool m_inCurl = false;
};

// Characters that cannot stand in a URL (a blank, a "#" that would cut it short) are
// percent-encoded.
QString encodeForRequest(const QString& url);
// CR, LF and CR LF all become CR LF.
QString normaliseLineBreaks(const QString& text);
QByteArray normaliseLineBreaks(const QByteArray& bytes);
// The host a URL as the checks store it (no scheme, perhaps a port and a path) names, lower case.
QString hostOf(const QString& url);

// Drops the transfers of a run's in-flight table that have not started yet, and their entries; a
// running transfer (or a ticket of 0, an answer already in hand) stays to be completed and written.
template <typename Key> void cancelNotStarted(FetchEngine& engine, QHash<Key, quint64>& inFlight) {
    for (auto it = inFlight.begin(); it != inFlight.end();) {
        if (it.value() && engine.cancel(it.value()))
            it = inFlight.erase(it);
        else
            ++it;
    }
}
