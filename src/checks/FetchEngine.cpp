/*
 * Runs HTTP GET requests through one libcurl multi handle driven by Qt's event loop. Socket
 * notifiers and a single-shot timer feed curl_multi_socket_action. A request goes from m_waiting
 * into m_running once the total and per-host connection limits and the per-host politeness delay
 * allow it. When it ends, collectFinished either parks it in m_retrying for a delayed second try
 * (a 429 or 503, or a refused or reset connection) or finishes it into m_results. A zero-interval
 * timer then delivers each result to its callback from the loop, outside any curl call. A separate
 * timer ends transfers that have sent their request and then received nothing for the silence
 * time-out.
 */
#include "FetchEngine.h"

#include "PageText.h"
#include "platform/TextFile.h"

#include <QDateTime>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cstring>

#include <curl/curl.h>

#ifndef VANTOREL_VERSION
#define VANTOREL_VERSION "0"
#endif

struct FetchEngine::Transfer {
    FetchEngine* engine = nullptr;
    // Tickets rise from m_nextTicket and are how cancel and a pending retry find this transfer
    // again.
    quint64 ticket = 0;
    QByteArray url;
    QString host;
    Done done;
    FetchOptions options;
    CURL* easy = nullptr;
    QByteArray body;
    QByteArray headers;
    // Set by the body callback when the next chunk would pass maxBody; the abort it causes is
    // reported as too large, not as a write error.
    bool tooBig = false;
    int attempts = 0;          // requests made so far
    int statusRetries = 0;     // of which repeated after a 429 or 503
    bool connectRetried = false;
    // Silence is counted from the moment the request went out; before that the connect
    // time-out governs.
    bool sent = false;
    QElapsedTimer lastByte;
    char errorBuffer[CURL_ERROR_SIZE] = {0};
};

// The notifiers of one socket curl asked to be watched.
struct FetchEngine::Socket {
    QPointer<QSocketNotifier> read, write;
    // Called with curl's current wishes each time: a direction no longer wanted is disabled, one
    // never wanted gets no notifier at all.
    void want(FetchEngine* e, curl_socket_t fd, bool r, bool w) {
        enable(read, QSocketNotifier::Read, e, fd, r, CURL_CSELECT_IN);
        enable(write, QSocketNotifier::Write, e, fd, w, CURL_CSELECT_OUT);
    }
    void release() {
        // The notifier may be the one whose signal is being handled: it goes once the loop is back.
        for (QSocketNotifier* n : {read.data(), write.data()})
            if (n) {
                n->setEnabled(false);
                n->deleteLater();
            }
    }

private:
    static void enable(QPointer<QSocketNotifier>& n, QSocketNotifier::Type type, FetchEngine* e,
                       curl_socket_t fd, bool on, int mask) {
        if (!n && !on)
            return;
        if (!n) {
            // The engine is the parent, and the notifier reports to socketReady with curl's IN or
            // OUT flag for its direction.
            n = new QSocketNotifier(qintptr(fd), type, e);
            QObject::connect(n, &QSocketNotifier::activated, e,
                             [e, fd, mask] { e->socketReady(int(fd), mask); });
        }
        n->setEnabled(on);
    }
};

namespace {

// A function-local static in the constructor, so libcurl's global set-up runs once, before the
// first engine, and its clean-up at program exit.
struct CurlInit {
    CurlInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlInit() { curl_global_cleanup(); }
};

// What a browser says it takes; some servers answer a bare request with an error page.
curl_slist* browserHeaders() {
    // Built once and shared by every easy handle; libcurl only reads the list, so it stays alive
    // for the whole program.
    static curl_slist* list = [] {
        curl_slist* l = nullptr;
        l = curl_slist_append(l, "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
        l = curl_slist_append(l, "Accept-Language: en-US,en;q=0.7");
        return l;
    }();
    return list;
}

// A 429 or 503 is repeated at most twice per request.
constexpr int kStatusRetries = 2;
constexpr int kConnectRetryMs = 1000;

} // namespace

// curl's callbacks with their exact types, forwarding to the engine.
struct CurlGlue {
    // On first sight of a socket a Socket is made and assigned to it, so curl passes it back as
    // socketData on every later call; on removal its notifiers are released and the Socket
    // deleted.
    static int socket(CURL*, curl_socket_t fd, int what, void* self, void* socketData) {
        auto* e = static_cast<FetchEngine*>(self);
        auto* s = static_cast<FetchEngine::Socket*>(socketData);
        if (what == CURL_POLL_REMOVE) {
            if (s) {
                s->release();
                delete s;
            }
            curl_multi_assign(static_cast<CURLM*>(e->m_multi), fd, nullptr);
            return 0;
        }
        if (!s) {
            s = new FetchEngine::Socket;
            curl_multi_assign(static_cast<CURLM*>(e->m_multi), fd, s);
        }
        s->want(e, fd, what & CURL_POLL_IN, what & CURL_POLL_OUT);
        return 0;
    }
    static int timer(CURLM*, long timeoutMs, void* self) {
        auto* e = static_cast<FetchEngine*>(self);
        if (timeoutMs < 0)
            e->m_curlTimer->stop();
        else
            e->m_curlTimer->start(int(std::min<long>(timeoutMs, 24L * 3600 * 1000)));
        return 0;
    }
    static size_t data(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<FetchEngine::Transfer*>(user);
        const size_t n = size * count;
        t->lastByte.restart();
        // Returning fewer bytes than given makes libcurl abort the transfer.
        if (t->body.size() + qint64(n) > t->engine->m_settings.maxBody) {
            t->tooBig = true;
            return 0; // aborts the transfer
        }
        t->body.append(data, qsizetype(n));
        return n;
    }
    static size_t header(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<FetchEngine::Transfer*>(user);
        const size_t n = size * count;
        t->lastByte.restart();
        // Each answer of a redirection chain starts with its status line; only the last one counts.
        if (n >= 5 && std::memcmp(data, "HTTP/", 5) == 0)
            t->headers.clear();
        // Header lines past 256 KiB are dropped, not failed.
        if (t->headers.size() < 256 * 1024)
            t->headers.append(data, qsizetype(n));
        return n;
    }
    // libcurl calls this once the connection is up and the request is about to go, which is when
    // the silence clock starts for this transfer.
    static int requestSent(void* user, char*, char*, int, int) {
        auto* t = static_cast<FetchEngine::Transfer*>(user);
        t->sent = true;
        t->lastByte.restart();
        t->engine->scheduleSilenceCheck();
        return CURL_PREREQFUNC_OK;
    }
};

FetchEngine::FetchEngine(const FetchSettings& settings, QObject* parent)
    : QObject(parent), m_settings(settings) {
    static CurlInit init;
    m_curlTimer = new QTimer(this);
    m_curlTimer->setSingleShot(true);
    connect(m_curlTimer, &QTimer::timeout, this, &FetchEngine::curlTimeout);
    m_silenceTimer = new QTimer(this);
    m_silenceTimer->setSingleShot(true);
    m_silenceTimer->setTimerType(Qt::PreciseTimer);
    connect(m_silenceTimer, &QTimer::timeout, this, &FetchEngine::checkSilence);
    m_delayTimer = new QTimer(this);
    m_delayTimer->setSingleShot(true);
    connect(m_delayTimer, &QTimer::timeout, this, &FetchEngine::startWaiting);
    m_clock.start();
    m_deliverTimer = new QTimer(this);
    m_deliverTimer->setSingleShot(true);
    m_deliverTimer->setInterval(0);
    connect(m_deliverTimer, &QTimer::timeout, this, &FetchEngine::deliver);
    CURLM* multi = curl_multi_init();
    m_multi = multi;
    curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &CurlGlue::socket);
    curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &CurlGlue::timer);
    curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
}

FetchEngine::~FetchEngine() {
    abortAll();
    curl_multi_cleanup(static_cast<CURLM*>(m_multi));
}

void FetchEngine::setSettings(const FetchSettings& settings) {
    m_settings = settings;
    // Called at once so that raised connection limits or a shorter delay let waiting requests
    // start without waiting for the next event.
    startWaiting();
}

QByteArray FetchEngine::userAgent() {
    return QByteArrayLiteral("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
                             "Chrome/124.0.0.0 Safari/537.36");
}

QByteArray FetchEngine::caBundle() {
    // As the curl tool and OpenSSL read them: an office that inspects TLS hands out its own authority.
    for (const char* name : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"}) {
        const QByteArray v = qgetenv(name);
        if (!v.isEmpty())
            return v;
    }
    return QByteArray();
}

// Returns milliseconds, or -1 when the value is absent or unreadable. Seconds: "120" gives 120000,
// "100000" is capped at a day (86400000), "-5" gives -1. An HTTP date gives its distance from now,
// never below 0.
qint64 FetchEngine::retryAfterMs(const QByteArray& value, const QDateTime& now) {
    const QByteArray v = value.trimmed();
    if (v.isEmpty())
        return -1;
    bool number = false;
    const qint64 seconds = v.toLongLong(&number);
    if (number)
        return seconds < 0 ? -1 : std::min<qint64>(seconds, 24 * 3600) * 1000;
    const time_t at = curl_getdate(v.constData(), nullptr);
    if (at == time_t(-1))
        return -1;
    return std::max<qint64>(0, (qint64(at) - now.toSecsSinceEpoch()) * 1000);
}

quint64 FetchEngine::get(const QString& url, Done done) {
    return get(url, FetchOptions(), std::move(done));
}

// The request only queues here; the callback is always called later from the event loop, never
// before get returns.
quint64 FetchEngine::get(const QString& url, const FetchOptions& options, Done done) {
    auto t = std::make_unique<Transfer>();
    t->options = options;
    t->engine = this;
    t->ticket = m_nextTicket++;
    t->url = encodeForRequest(url).toLatin1();
    t->host = hostOf(url);
    t->done = std::move(done);
    const quint64 ticket = t->ticket;
    m_waiting.push_back(std::move(t));
    startWaiting();
    return ticket;
}

// Only a request that has not started, or one waiting out a retry delay, can be cancelled; a
// running one returns false and still reports.
bool FetchEngine::cancel(quint64 ticket) {
    const auto it = std::find_if(m_waiting.begin(), m_waiting.end(),
                                 [ticket](const auto& t) { return t->ticket == ticket; });
    if (it != m_waiting.end()) {
        m_waiting.erase(it);
        return true;
    }
    // One waiting out a Retry-After has no connection either.
    const auto r = std::find_if(m_retrying.begin(), m_retrying.end(),
                                [ticket](const auto& t) { return t->ticket == ticket; });
    if (r == m_retrying.end())
        return false;
    m_retrying.erase(r);
    return true;
}

// Every queued, running and retrying request is dropped along with undelivered results, so none of
// their callbacks is called.
void FetchEngine::abortAll() {
    m_waiting.clear();
    m_retrying.clear();
    m_hostFreeAt.clear();
    m_delayTimer->stop();
    for (auto& t : m_running) {
        curl_multi_remove_handle(static_cast<CURLM*>(m_multi), t->easy);
        curl_easy_cleanup(t->easy);
    }
    m_running.clear();
    m_perHost.clear();
    m_results.clear();
    m_silenceTimer->stop();
}

void FetchEngine::startWaiting() {
    // Inside curl_multi_socket_action no handle is added; collectFinished calls this again once
    // curl has returned.
    if (m_inCurl)
        return;
    const int connections = std::max(1, m_settings.connections);
    const int perHost = std::max(1, m_settings.perHost);
    const qint64 now = m_clock.elapsed();
    qint64 nextFree = -1; // the earliest moment a host held back by the politeness delay is free
    for (auto it = m_waiting.begin(); it != m_waiting.end() && int(m_running.size()) < connections;) {
        Transfer* t = it->get();
        // Skipping rather than stopping lets a request for another host start even when this one's
        // host is at its per-host limit.
        if (m_perHost.value(t->host) >= perHost) {
            ++it; // its host is busy; a later site may go first
            continue;
        }
        const qint64 freeAt = m_hostFreeAt.value(t->host, 0);
        if (freeAt > now) {
            nextFree = nextFree < 0 ? freeAt : std::min(nextFree, freeAt);
            ++it;
            continue;
        }
        // The delay is counted from the start of each request: with 2000 ms and a start at 10000
        // ms, the host's next request waits until 12000 ms. With no delay, a leftover entry from
        // an earlier setting is removed so the host is not held back.
        if (m_settings.hostDelayMs > 0)
            m_hostFreeAt[t->host] = now + m_settings.hostDelayMs;
        else if (!m_hostFreeAt.isEmpty())
            m_hostFreeAt.remove(t->host);
        std::unique_ptr<Transfer> owned = std::move(*it);
        it = m_waiting.erase(it);
        CURL* easy = curl_easy_init();
        // A handle that cannot be made fails only this request, and its result goes out through
        // the same delivery path as any other.
        if (!easy) {
            FetchResult r;
            r.error = QStringLiteral("The HTTP client could not be started");
            m_results.emplace_back(std::move(owned->done), r);
            m_deliverTimer->start();
            continue;
        }
        // t still points at the transfer, which owned now keeps alive until it joins m_running.
        t->easy = easy;
        curl_easy_setopt(easy, CURLOPT_URL, t->url.constData());
        curl_easy_setopt(easy, CURLOPT_PRIVATE, t);
        // HTTP/1.1, or HTTP/2 where TLS offers it: libcurl's own choice.
        if (t->options.maxRedirects > 0) {
            curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(easy, CURLOPT_MAXREDIRS, long(t->options.maxRedirects));
            curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        } else {
            curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        }
        switch (m_settings.proxyMode) {
        case ProxyMode::Environment:
            break; // libcurl reads http_proxy, https_proxy, all_proxy and no_proxy itself
        case ProxyMode::None:
            curl_easy_setopt(easy, CURLOPT_PROXY, "");
            break;
        case ProxyMode::Given: {
            const QByteArray proxy = m_settings.proxy.toUtf8();
            curl_easy_setopt(easy, CURLOPT_PROXY, proxy.constData()); // libcurl copies it
            curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
            break;
        }
        }
        const QByteArray bundle = caBundle();
        if (!bundle.isEmpty())
            curl_easy_setopt(easy, CURLOPT_CAINFO, bundle.constData()); // libcurl copies it
        // Every encoding libcurl was built with; the body arrives decoded.
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        // A jar of this transfer's own: a site that sets a cookie and sends the browser back to
        // itself sees the cookie on the way back, and nothing leaks to the next site.
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, browserHeaders());
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(std::max(1, m_settings.transferTimeoutMs)));
        curl_easy_setopt(easy, CURLOPT_DEFAULT_PROTOCOL, "http");
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        const QByteArray agent =
            m_settings.userAgent.trimmed().isEmpty() ? userAgent() : m_settings.userAgent.trimmed().toUtf8();
        curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.constData()); // libcurl copies it
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(std::max(1, m_settings.connectTimeoutMs)));
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(m_settings.maxBody));
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlGlue::data);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, t);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlGlue::header);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, t);
        curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &CurlGlue::requestSent);
        curl_easy_setopt(easy, CURLOPT_PREREQDATA, t);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->errorBuffer);
        t->lastByte.start();
        // Counted at each start, so a request retried once reports 2 attempts.
        ++t->attempts;
        m_perHost[t->host] += 1;
        m_running.push_back(std::move(owned));
        curl_multi_add_handle(static_cast<CURLM*>(m_multi), easy);
    }
    if (nextFree >= 0 && !m_delayTimer->isActive())
        m_delayTimer->start(int(nextFree - now) + 1);
}

// Returns true when the transfer has been taken off curl and parked for another try. The caller
// then reports nothing for it.
bool FetchEngine::retry(Transfer* t, CURLcodeInt code, long status) {
    const auto rc = CURLcode(code);
    qint64 delayMs = -1;
    if (rc == CURLE_OK && (status == 429 || status == 503) && t->statusRetries < kStatusRetries) {
        ++t->statusRetries;
        QByteArray value;
        for (const QByteArray& line : t->headers.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            // If the header repeats, the last line wins; the headers hold only the final answer of
            // a redirect chain.
            if (colon > 0 && line.left(colon).trimmed().toLower() == "retry-after")
                value = line.mid(colon + 1);
        }
        delayMs = retryAfterMs(value, QDateTime::currentDateTimeUtc());
        if (delayMs < 0)
            delayMs = kConnectRetryMs;
        // A missing or unreadable Retry-After waits one second. Any wait is cut to
        // retryAfterCapMs, and a negative cap means no wait at all.
        delayMs = std::min<qint64>(delayMs, std::max(0, m_settings.retryAfterCapMs));
    } else if ((rc == CURLE_COULDNT_CONNECT || rc == CURLE_RECV_ERROR || rc == CURLE_SEND_ERROR) &&
               !t->connectRetried && !t->tooBig) {
        // A refused or reset connection is often a server restarting: once more, a second later.
        t->connectRetried = true;
        delayMs = kConnectRetryMs;
    }
    if (delayMs < 0)
        return false;
    curl_multi_remove_handle(static_cast<CURLM*>(m_multi), t->easy);
    curl_easy_cleanup(t->easy);
    t->easy = nullptr;
    if (--m_perHost[t->host] <= 0)
        m_perHost.remove(t->host);
    t->body.clear();
    t->headers.clear();
    t->sent = false;
    t->errorBuffer[0] = 0;
    const auto it =
        std::find_if(m_running.begin(), m_running.end(), [t](const auto& p) { return p.get() == t; });
    m_retrying.push_back(std::move(*it));
    m_running.erase(it);
    // Meanwhile the other hosts go on: the wait holds no connection and no loop.
    QTimer::singleShot(int(delayMs), this, [this, ticket = t->ticket] {
        const auto r = std::find_if(m_retrying.begin(), m_retrying.end(),
                                    [ticket](const auto& p) { return p->ticket == ticket; });
        if (r == m_retrying.end())
            return; // cancelled or aborted meanwhile
        // Put at the front so the repeated request goes ahead of newer ones; startWaiting still
        // applies the connection limits and the host's politeness delay to it.
        m_waiting.push_front(std::move(*r));
        m_retrying.erase(r);
        startWaiting();
    });
    return true;
}

void FetchEngine::socketReady(int fd, int eventMask) {
    int stillRunning = 0;
    m_inCurl = true;
    curl_multi_socket_action(static_cast<CURLM*>(m_multi), curl_socket_t(fd), eventMask, &stillRunning);
    m_inCurl = false;
    collectFinished();
}

void FetchEngine::curlTimeout() {
    int stillRunning = 0;
    m_inCurl = true;
    curl_multi_socket_action(static_cast<CURLM*>(m_multi), CURL_SOCKET_TIMEOUT, 0, &stillRunning);
    m_inCurl = false;
    collectFinished();
}

void FetchEngine::collectFinished() {
    int left = 0;
    // Any message that is not a finished transfer is skipped.
    while (CURLMsg* msg = curl_multi_info_read(static_cast<CURLM*>(m_multi), &left)) {
        if (msg->msg != CURLMSG_DONE)
            continue;
        Transfer* t = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
        const CURLcode rc = msg->data.result;
        FetchResult r;
        // The status is 0 when no answer arrived, so only a real 429 or 503 counts as a status
        // retry.
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &r.status);
        if (retry(t, int(rc), r.status))
            continue;
        r.attempts = t->attempts;
        char* effective = nullptr;
        if (curl_easy_getinfo(t->easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
            r.finalUrl = QString::fromUtf8(effective);
        r.headers = std::move(t->headers);
        // Checked in this order: too many redirects, success, too large (the body callback's abort
        // or curl's own size limit), then any other failure, named from curl's error buffer when
        // it wrote one.
        if (rc == CURLE_TOO_MANY_REDIRECTS) {
            r.tooManyRedirects = true;
            r.error = QString::fromUtf8(t->errorBuffer[0] ? t->errorBuffer : curl_easy_strerror(rc));
        } else if (rc == CURLE_OK && !t->tooBig) {
            r.ok = true;
            r.body = std::move(t->body);
        } else if (t->tooBig || rc == CURLE_FILESIZE_EXCEEDED) {
            r.tooBig = true;
            r.error = QStringLiteral("The answer is larger than %1 bytes").arg(m_settings.maxBody);
        } else {
            r.error = QString::fromUtf8(t->errorBuffer[0] ? t->errorBuffer : curl_easy_strerror(rc));
        }
        finish(t, std::move(r));
    }
    startWaiting();
}

void FetchEngine::finish(Transfer* t, FetchResult result) {
    curl_multi_remove_handle(static_cast<CURLM*>(m_multi), t->easy);
    curl_easy_cleanup(t->easy);
    t->easy = nullptr;
    if (--m_perHost[t->host] <= 0)
        m_perHost.remove(t->host);
    const auto it =
        std::find_if(m_running.begin(), m_running.end(), [t](const auto& p) { return p.get() == t; });
    // The Transfer is destroyed when owned goes out of scope; only its callback moves into the
    // result queue.
    std::unique_ptr<Transfer> owned = std::move(*it);
    m_running.erase(it);
    m_results.emplace_back(std::move(owned->done), std::move(result));
    // The callers hear of it from the loop, outside every curl call, so they may start, stop
    // or show a message box there.
    m_deliverTimer->start();
}

void FetchEngine::deliver() {
    std::deque<std::pair<Done, FetchResult>> results;
    // Swapped out first, so results finished during a callback wait for the next round. If a
    // callback destroys the engine, the loop stops and the results still in the local queue are
    // never delivered.
    results.swap(m_results);
    QPointer<FetchEngine> alive(this);
    for (auto& [done, result] : results) {
        if (!alive)
            return;
        if (done)
            done(result);
    }
}

void FetchEngine::checkSilence() {
    // Gathered first and finished afterwards, because finish erases from m_running and would
    // invalidate the loop's iterator.
    std::vector<Transfer*> silent;
    for (const auto& t : m_running)
        if (t->sent && t->lastByte.elapsed() >= m_settings.silenceTimeoutMs)
            silent.push_back(t.get());
    for (Transfer* t : silent) {
        FetchResult r;
        r.error = QStringLiteral("No data received for %1 ms").arg(m_settings.silenceTimeoutMs);
        finish(t, std::move(r));
    }
    if (!silent.empty())
        startWaiting();
    scheduleSilenceCheck();
}

void FetchEngine::scheduleSilenceCheck() {
    if (m_silenceTimer->isActive())
        return; // every later transfer's deadline lies after the one already set
    qint64 next = -1;
    for (const auto& t : m_running)
        if (t->sent) {
            const qint64 left = std::max<qint64>(0, m_settings.silenceTimeoutMs - t->lastByte.elapsed());
            next = next < 0 ? left : std::min(next, left);
        }
    if (next >= 0)
        m_silenceTimer->start(int(next) + 1);
}

// Name matching ignores case; repeated headers are joined with ", " and a missing one gives an
// empty array.
QByteArray FetchResult::header(const QByteArray& name) const {
    QByteArrayList values;
    const QByteArray wanted = name.toLower();
    for (const QByteArray& line : headers.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == wanted)
            values << line.mid(colon + 1).trimmed();
    }
    return values.join(", ");
}

QString FetchResult::text() const {
    return normaliseLineBreaks(decodePage(body, header("Content-Type")));
}

// Only bytes curl would reject are escaped, and an existing "%" is kept, so escapes already in the
// address survive. A space becomes %20 and "é" (UTF-8 C3 A9) becomes %C3%A9.
QString encodeForRequest(const QString& url) {
    QByteArray out;
    const QByteArray utf8 = url.toUtf8();
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7f || c == '"' || c == '#' || c == '<' || c == '>' || c == '\\' || c == '^' ||
            c == '`' || c == '{' || c == '|' || c == '}') {
            out += '%';
            out += QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
        } else {
            out += char(c);
        }
    }
    return QString::fromLatin1(out);
}

QString normaliseLineBreaks(const QString& text) {
    return platform::splitLines(text).join(QStringLiteral("\r\n"));
}

// A lone CR, a lone LF and a CR LF pair each become one CR LF: "a\rb\nc\r\nd" gives
// "a\r\nb\r\nc\r\nd". The reserve allows a little growth for the added CRs.
QByteArray normaliseLineBreaks(const QByteArray& bytes) {
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 32);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

QString hostOf(const QString& url) {
    QString host;
    CURLU* u = curl_url();
    const QByteArray target = encodeForRequest(url).toLatin1();
    // The default scheme lets a bare "example.org/x" parse; the host comes back lower case.
    if (curl_url_set(u, CURLUPART_URL, target.constData(), CURLU_DEFAULT_SCHEME) == CURLUE_OK) {
        char* part = nullptr;
        if (curl_url_get(u, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
            host = QString::fromUtf8(part).toLower();
            curl_free(part);
        }
    }
    curl_url_cleanup(u);
    // When curl cannot parse the address, or finds no host in it, the address itself is the key,
    // so such requests still share a per-host count with one another.
    return host.isEmpty() ? url : host;
}
