#include "HomePage.h"

#include "PageText.h"

#include <QUrl>

quint64 fetchHomePage(FetchEngine& engine, const QString& domain, FetchEngine::Done done) {
    FetchOptions options;
    options.maxRedirects = kHomeRedirects;
    FetchEngine* e = &engine;
    return engine.get(domain, options, [e, options, done](const FetchResult& first) {
        const QString next = first.ok ? metaRefreshTarget(first.body, first.finalUrl) : QString();
        if (next.isEmpty())
            return done(first);
        // Once: a refresh that refreshes again is judged where it stands.
        e->get(next, options, done);
    });
}

bool endedElsewhere(const QString& domain, const QString& finalUrl) {
    if (finalUrl.isEmpty())
        return false;
    const QUrl asked(QStringLiteral("http://") + domain);
    const QUrl ended(finalUrl);
    auto path = [](const QUrl& u) { return u.path().isEmpty() ? QStringLiteral("/") : u.path(); };
    return ended.scheme().toLower() != QLatin1String("http") ||
           ended.host().toLower() != asked.host().toLower() || ended.port(80) != asked.port(80) ||
           path(ended) != path(asked) || ended.query() != asked.query();
}
