#pragma once

#include "FetchEngine.h"

#include <QString>
#include <QStringList>

// One GET, waited for: any complete answer is a success whatever its status; only a failure of
// the exchange itself (no host, no connection, a broken transfer, no data for noDataSeconds,
// or a body over the cap) is a failure. Redirections are not followed.
struct HttpResult {
    bool ok = false;
    long status = 0;
    QString body; // line breaks turned into CR LF
    QString error;
};

// For callers that have one request to make and nothing else to do meanwhile: it runs the
// fetch engine in a local event loop that handles no user input.
class HttpClient {
public:
    static constexpr qint64 kMaxBody = 16 * 1024 * 1024;
    explicit HttpClient(long noDataSeconds) { m_settings.silenceTimeoutMs = int(noDataSeconds * 1000); }
    HttpResult get(const QString& url) const;
    void setMaxBody(qint64 bytes) { m_settings.maxBody = bytes; }

private:
    FetchSettings m_settings;
};

// The body as lines, true when the exchange completed.
bool HttpGetTextURL(const QString& url, QStringList& lines, long noDataSeconds);
