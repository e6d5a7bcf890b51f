#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>

class QDateTime;
class QTimer;

// Where the requests go out: through the proxy the environment names (http_proxy, https_proxy,
// all_proxy, no_proxy, as curl reads them), straight, or through one given address.
enum class ProxyMode { Environment, None, Given };

// How hard the checks may pull on the network, and how they present themselves.
struct FetchSettings {
    int connections = 32;              // transfers at once
    int perHost = 2;                   // of which at most this many to one host
    int hostDelayMs = 0;               // at least this long between two requests to one host
    int connectTimeoutMs = 30000;      // name lookup and TCP connect
    int silenceTimeoutMs = 100000;     // a transfer fails when no byte arrives for this long
    int transferTimeoutMs = 120000;    // and when it is not over after this long, whatever arrives
    qint64 maxBody = 16 * 1024 * 1024; // a bigger answer is a failure (tooBig)
    QString userAgent;                 // empty: FetchEngine::userAgent()
    ProxyMode proxyMode = ProxyMode::Environment;
    QString proxy;                     // http://HOST:PORT or socks5://HOST:PORT, for ProxyMode::Given
    int retryAfterCapMs = 60000;       // a longer Retry-After is cut to this
};

// What one GET may do beyond a plain request.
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
    int attempts = 1;   // requests made, retries included
    // The values of one header of the last answer (name without regard to case), joined by ", ".
    QByteArray header(const QByteArray& name) const;
    // The body decoded by its character set, with every line break turned into CR LF.
    QString text() const;
};

// GETs as a browser makes them (HTTP/1.1, or HTTP/2 where offered; every compression libcurl
// knows; a cookie jar of its own for each fetch and its redirections), on libcurl's multi interface, driven by the Qt event loop of the thread that
// owns the engine (socket notifiers and timers; no thread of its own). Every callback runs on
// that thread, so the callers may touch their database and windows there without locking, and
// the loop stays free between the network's events.
class FetchEngine : public QObject {
    Q_OBJECT
    using CURLcodeInt = int;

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
    int waiting() const { return int(m_waiting.size() + m_retrying.size()); }
    bool idle() const { return m_running.empty() && m_waiting.empty() && m_retrying.empty(); }

    // The User-Agent of every request unless the settings name another: a browser's, since bot
    // protection turns unknown agents away.
    static QByteArray userAgent();
    // The certificate bundle named by CURL_CA_BUNDLE or else SSL_CERT_FILE; empty: the system's store.
    static QByteArray caBundle();
    // A Retry-After value (seconds, or an HTTP date) in milliseconds from now; -1 when unreadable.
    static qint64 retryAfterMs(const QByteArray& value, const QDateTime& now);

private:
    struct Transfer;
    struct Socket;
    friend struct CurlGlue;
    void socketReady(int fd, int eventMask);
    void curlTimeout();
    void startWaiting();
    bool retry(Transfer* t, CURLcodeInt rc, long status);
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
    QHash<QString, qint64> m_hostFreeAt; // the politeness delay: when a host may be asked next
    QElapsedTimer m_clock;
    QTimer* m_delayTimer;
    std::deque<std::unique_ptr<Transfer>> m_retrying; // waiting out a Retry-After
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
