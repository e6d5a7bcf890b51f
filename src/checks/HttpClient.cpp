/*
 * Runs one fetch to its end on a fresh fetch engine inside a local event loop and copies its
 * outcome, keeping the body only on success.
 */
#include "HttpClient.h"

#include "platform/TextFile.h"

#include <QEventLoop>

HttpResult HttpClient::get(const QString& url) const {
    FetchEngine engine(m_settings);
    QEventLoop loop;
    HttpResult result;
    engine.get(url, [&](const FetchResult& r) {
        result.ok = r.ok;
        result.status = r.status;
        result.error = r.error;
        if (r.ok)
            result.body = r.text();
        loop.quit();
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return result;
}

bool HttpGetTextURL(const QString& url, QStringList& lines, long noDataSeconds) {
    const HttpResult r = HttpClient(noDataSeconds).get(url);
    // On failure lines is left untouched.
    if (!r.ok)
        return false;
    lines = platform::splitLines(r.body);
    return true;
}
