// The checks against a web that behaves like today's: nginx with name-based sites over plain HTTP
// and TLS (a throwaway authority), redirections to https, to www and to other names, a user-agent
// gate, a cookie set before the home page, a meta refresh, gzip, a 429, a loop, a closed port,
// windows-1251 and a logging proxy; and the engine's retries, limits and text decoding.
#include "campaign/CampaignSchema.h"
#include "checks/ConnectionSettings.h"
#include "checks/FetchEngine.h"
#include "checks/Finder.h"
#include "checks/FinderPages.h"
#include "checks/HomePage.h"
#include "checks/LinkChecks.h"
#include "checks/LinkVerifier.h"
#include "checks/PageText.h"
#include "db/SQLiteTable.h"
#include "support/HttpServer.h"
#include "support/NginxWeb.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A paragraph holding the "Submit URL" link. The finder cases expect pages that contain it to be
// found.
const char* const kSubmit = "<p>Please <a href=\"/submit\">Submit URL</a></p>";

// Encodes text into windows-1251 bytes, for pages that declare that charset in a header or a meta
// tag.
QByteArray cp1251(const QString& text) {
    QStringEncoder e("windows-1251");
    return e.encode(text);
}

// The Cyrillic phrase placed in the windows-1251 pages; the finder test adds it to the built-in
// phrases.
QString cyrillicPhrase() {
    return QStringLiteral("Добавить сайт");
}

// The sites of the finder's cases; each page that should be found holds a phrase, and a link to
// mysite.com for the live-link check.
void buildWeb(NginxWeb& web) {
    // addPage files a page under a folder of the web's root. addPlain and addTls add a name-based
    // site over HTTP or TLS with the given directives. @ROOT@, @HTTP@ and @HTTPS@ stand for values
    // NginxWeb fills in: the pages' root and the two ports.
    web.addPage(QStringLiteral("found/index.html"),
                QByteArray(kSubmit) + "<a href=\"http://mysite.com/\">My site</a>");
    // This page has no phrase but does link to the tracked site, so it is not found by the finder
    // yet counts as live for the link check.
    web.addPage(QStringLiteral("plain/index.html"),
                "<p>nothing to see</p><a href=\"http://mysite.com/\">x</a>");
    // http -> https
    web.addPlain(QStringLiteral("sec.localhost"),
                 QStringLiteral("return 301 https://$host:@HTTPS@$request_uri;"));
    // The TLS twin serves the found page, so the finder must follow the 301 across schemes and
    // ports to reach the phrase.
    web.addTls(QStringLiteral("sec.localhost"), QStringLiteral("root @ROOT@/found;"));
    // http -> https -> www
    web.addPlain(QStringLiteral("shop.localhost"),
                 QStringLiteral("return 301 https://$host:@HTTPS@$request_uri;"));
    web.addTls(QStringLiteral("shop.localhost"),
               QStringLiteral("return 301 https://www.shop.localhost:@HTTPS@$request_uri;"));
    // Two hops, http to https and then to the www name, end on this site.
    web.addTls(QStringLiteral("www.shop.localhost"), QStringLiteral("root @ROOT@/found;"));
    // moved to another name
    web.addPlain(QStringLiteral("old.localhost"), QStringLiteral("return 301 http://new.localhost:@HTTP@/;"));
    // The moved site's target serves the found page under a different name.
    web.addPlain(QStringLiteral("new.localhost"), QStringLiteral("root @ROOT@/found;"));
    // bot protection: unknown agents get a 403 page without the phrase
    web.addPlain(
        QStringLiteral("gate.localhost"),
        QStringLiteral(
            "root @ROOT@/found; if ($http_user_agent !~ \"Mozilla/\") { return 403 \"bots go away\"; }"));
    // a cookie first, then back to the home page; without the cookie it loops
    web.addPlain(QStringLiteral("cookie.localhost"),
                 QStringLiteral(
                     "root @ROOT@/found; location = / { if ($cookie_seen != \"yes\") { add_header Set-Cookie "
                     "\"seen=yes; Path=/\"; return 302 /; } try_files /index.html =404; }"));
    // a meta refresh stub
    web.addPage(QStringLiteral("meta/index.html"),
                "<html><head><meta http-equiv=\"Refresh\" content=\"0; URL='/home.html'\"></head></html>");
    web.addPage(QStringLiteral("meta/home.html"),
                QByteArray(kSubmit) + "<a href=\"http://mysite.com/\">M</a>");
    // The stub page's meta refresh points at home.html, so a phrase is found only if the refresh
    // is followed.
    web.addPlain(QStringLiteral("meta.localhost"), QStringLiteral("root @ROOT@/meta;"));
    // gzip, the phrase after 200 KB
    web.addPage(QStringLiteral("big/index.html"), "<html><body>" + QByteArray(210 * 1024, 'x') + kSubmit +
                                                      "<a href=\"http://mysite.com/\">Big</a></body></html>");
    // gzip_min_length 1 lets nginx compress a body of any size. The 210 KB of padding places the
    // phrase past 200 KB, so the body must be read in full.
    web.addPlain(QStringLiteral("big.localhost"),
                 QStringLiteral("root @ROOT@/big; gzip on; gzip_min_length 1;"));
    // always busy
    web.addPlain(QStringLiteral("busy.localhost"),
                 QStringLiteral("location / { add_header Retry-After 1 always; return 429 \"too busy\"; }"));
    // a loop
    web.addPlain(QStringLiteral("loop.localhost"),
                 QStringLiteral("return 302 http://loop.localhost:@HTTP@/;"));
    // windows-1251, said in the header, and only in the page
    web.addPage(QStringLiteral("ru/index.html"),
                cp1251(QStringLiteral("<p>") + cyrillicPhrase() +
                       QStringLiteral("</p><a href=\"http://mysite.com/\">Мой сайт</a>")));
    // The charset directive puts windows-1251 into the Content-Type header. The ru2 site below
    // declares it only inside the page.
    web.addPlain(QStringLiteral("ru.localhost"), QStringLiteral("root @ROOT@/ru; charset windows-1251;"));
    web.addPage(QStringLiteral("ru2/index.html"), "<html><head><meta charset=\"windows-1251\"></head><body>" +
                                                      cp1251(cyrillicPhrase()) + "</body></html>");
    web.addPlain(QStringLiteral("ru2.localhost"), QStringLiteral("root @ROOT@/ru2;"));
    // try_files serves index.html for any path, which the proxy test relies on for its made-up
    // /via-... paths.
    web.addPlain(QStringLiteral("plain.localhost"),
                 QStringLiteral("root @ROOT@/plain; try_files $uri /index.html;"));
    // Adds the logging proxy that the proxy test reads back through proxyLog.
    web.addProxy();
}

// Sets an environment variable for its own lifetime, or unsets it when given a null QByteArray.
// The destructor restores the earlier state, and m_had tells a variable that was unset apart from
// one set to an empty value.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)) {
        m_old = qgetenv(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

class Web : public ::testing::Test {
protected:
    // Builds one web for the whole suite. When tools are missing it is not built, and SetUp skips
    // each test. When start-up fails, the reason is kept and every test fails on it.
    static void SetUpTestSuite() {
        if (!NginxWeb::missing().isEmpty())
            return;
        s_web = new NginxWeb;
        buildWeb(*s_web);
        QString why;
        if (!s_web->start(&why)) {
            s_failure = why;
            delete s_web;
            s_web = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete s_web;
        s_web = nullptr;
    }
    void SetUp() override {
        const QString missing = NginxWeb::missing();
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        ASSERT_TRUE(s_web) << s_failure.toStdString();
    }
    // Short connect and silence limits let dead or closed sites fail within seconds; perHost
    // allows four requests to one host at a time.
    static FetchSettings quick() {
        FetchSettings s;
        s.connectTimeoutMs = 3000;
        s.silenceTimeoutMs = 5000;
        s.perHost = 4;
        return s;
    }
    static NginxWeb* s_web;
    static QString s_failure;
    // The bundle is read once per process, so it is set for the whole program.
    ScopedEnv m_ca{"CURL_CA_BUNDLE", s_web ? s_web->caFile().toLocal8Bit() : QByteArray()};
    // s_web is read when each test's fixture is built, after SetUpTestSuite. The three proxy
    // variables are cleared so a proxy in the runner's environment cannot route requests; the
    // proxy test sets http_proxy itself.
    ScopedEnv m_http{"http_proxy", QByteArray()}, m_https{"https_proxy", QByteArray()},
        m_all{"all_proxy", QByteArray()};
};
NginxWeb* Web::s_web = nullptr;
QString Web::s_failure;

// A campaign database in a temporary directory, holding only the links table.
struct Db {
    Db() {
        db = TSQLiteDatabase::OpenDatabase(dir.filePath(QStringLiteral("c.vtc")));
        db->RunStatement(campaign::linksTableStatement());
    }
    // Inserts a link row for the given source domain and live URL, with category 1 and
    // FoundKeyText -1, and returns its row ID. Since -1 is none of the expected verdicts, each
    // verdict read later was written by the run.
    qint64 add(const QString& domain, const QString& liveUrl = QString()) {
        db->RunStatement(
            QStringLiteral("INSERT INTO links (SourceDomain,DestinationURL,LiveURL,Category,Alexa,"
                           "Backlinks,FoundKeyText) VALUES (?,'http://mysite.com/',?,1,50000001,-1,-1)"),
            {domain, liveUrl});
        return db->LastInsertRowId();
    }
    // Reads one column of one row as text, through the alias v.
    QString field(qint64 id, const char* column) const {
        return db
            ->RunQuery(
                QStringLiteral("SELECT %1 AS v FROM links WHERE ID=%2").arg(QLatin1String(column)).arg(id))
            ->FieldText(QStringLiteral("v"));
    }
    // dir is declared before db, so db is destroyed first and the database is closed before the
    // temporary directory is removed.
    QTemporaryDir dir;
    std::unique_ptr<TSQLiteDatabase> db;
};

} // namespace

TEST_F(Web, FinderJudgesThePageABrowserEndsOn) {
    NginxWeb& web = *s_web;
    // A port taken from freePort and never opened, for the closed-port case.
    const int closed = NginxWeb::freePort();
    // verdict is the FoundKeyText the run must write: 1 found, 0 not found, -2 no page. ended is
    // the final URL when the page ended somewhere other than where it was asked.
    const struct {
        QString domain;
        int verdict;
        QString ended; // empty: the page ended where it was asked
    } cases[] = {
        {web.plain("sec.localhost"), 1, web.tls("sec.localhost")},
        {web.plain("shop.localhost"), 1, web.tls("www.shop.localhost")},
        {web.plain("old.localhost"), 1, QStringLiteral("http://") + web.plain("new.localhost") + "/"},
        {web.plain("gate.localhost"), 1, {}},
        {web.plain("cookie.localhost"), 1, {}},
        {web.plain("meta.localhost"), 1,
         QStringLiteral("http://") + web.plain("meta.localhost") + "/home.html"},
        {web.plain("big.localhost"), 1, {}},
        {web.plain("busy.localhost"), 0, {}}, // the 429 page after two retries, searched as any page
        {web.plain("loop.localhost"), -2, {}},
        {QStringLiteral("closed.localhost:%1").arg(closed), -2, {}},
        {web.plain("ru.localhost"), 1, {}},
        {web.plain("ru2.localhost"), 1, {}},
        {web.plain("plain.localhost"), 0, {}},
    };
    Db c;
    std::vector<qint64> ids;
    for (const auto& k : cases)
        ids.push_back(c.add(k.domain));
    QStringList phrases = Finder::builtInPhrases();
    phrases << cyrillicPhrase();
    QStringList told;
    FinderCounts counts;
    QString message;
    // The callback gets a line of domain and URL each time a page ends elsewhere; message carries
    // the reason when the run does not finish.
    ASSERT_EQ(Finder::run(c.db.get(), phrases, quick(), {}, &counts, &message,
                          [&told](const QString& domain, const QString& url) { told << domain + " " + url; }),
              Finder::Outcome::Finished)
        << message.toStdString();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].domain.toStdString());
        EXPECT_EQ(c.field(ids[i], "FoundKeyText"), QString::number(cases[i].verdict));
        const QString stored = finderpages::finalUrl(c.db.get(), ids[i]);
        // A -2 row stores no final URL. A row with ended stores exactly that URL. Any other row
        // must store a URL that endedElsewhere does not count as somewhere else.
        if (cases[i].verdict == -2)
            EXPECT_TRUE(stored.isEmpty());
        else if (!cases[i].ended.isEmpty())
            EXPECT_EQ(stored, cases[i].ended);
        else
            EXPECT_FALSE(endedElsewhere(cases[i].domain, stored)) << stored.toStdString();
        // The callback must have fired for exactly the rows that ended elsewhere, with the same
        // URL that was stored.
        EXPECT_EQ(told.contains(cases[i].domain + " " + cases[i].ended), !cases[i].ended.isEmpty());
    }
    // Nine rows are found: the sites with verdict 1. Two are not found, busy and plain, and two
    // are errors, loop and the closed port.
    EXPECT_EQ(counts.found, 9);
    EXPECT_EQ(counts.notFound, 2);
    EXPECT_EQ(counts.errors, 2);
    // The busy site was asked three times: once and twice again after its Retry-After.
    EXPECT_EQ(web.accessLog().filter(QStringLiteral("GET / ")).size() >= 3, true);
    // A reset forgets where the pages ended.
    Finder(c.db.get()).resetRecords();
    EXPECT_TRUE(finderpages::finalUrl(c.db.get(), ids[0]).isEmpty());
}

// The engine must send a compression offer that nginx answers with gzip. The header survives while
// the body is delivered decoded, larger than the 210 KB of padding.
TEST_F(Web, EngineOffersCompressionAndAsksAsABrowser) {
    FetchEngine engine(quick());
    FetchResult r;
    bool done = false;
    engine.get(s_web->plain("big.localhost"), [&](const FetchResult& x) {
        r = x;
        done = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.header("Content-Encoding"), QByteArray("gzip"));
    EXPECT_GT(r.body.size(), 210 * 1024); // decoded
    EXPECT_TRUE(r.text().contains(QLatin1String("Submit URL")));
    // The old fixed agent is turned away by the gate; the default one is not.
    FetchSettings old = quick();
    old.userAgent = QStringLiteral("Vantorel/1.0");
    // The default agent gets past the gate with 200, while a custom agent without "Mozilla/"
    // receives the gate's 403.
    for (const auto& [settings, status] : {std::pair{quick(), 200L}, std::pair{old, 403L}}) {
        FetchEngine e(settings);
        done = false;
        e.get(s_web->plain("gate.localhost"), [&](const FetchResult& x) {
            r = x;
            done = true;
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
        EXPECT_EQ(r.status, status);
    }
}

// Each row's live URL is checked for a link to the tracked site. The 429 site is judged blocked,
// while the loop and the closed port are unreachable. All the others are live, including those
// reached through redirects, cookies or gzip.
TEST_F(Web, LiveLinkCheckOnTodaysWeb) {
    NginxWeb& web = *s_web;
    const int closed = NginxWeb::freePort();
    const struct {
        QString url;
        const char* verdict;
    } cases[] = {
        {QStringLiteral("http://") + web.plain("sec.localhost") + "/", "live"},
        {QStringLiteral("http://") + web.plain("shop.localhost") + "/", "live"},
        {QStringLiteral("http://") + web.plain("old.localhost") + "/", "live"},
        {QStringLiteral("http://") + web.plain("gate.localhost") + "/", "live"},
        {QStringLiteral("http://") + web.plain("cookie.localhost") + "/", "live"},
        {QStringLiteral("http://") + web.plain("big.localhost") + "/", "live"},
        {QStringLiteral("http://") + web.plain("busy.localhost") + "/", "blocked"},
        {QStringLiteral("http://") + web.plain("loop.localhost") + "/", "unreachable"},
        {QStringLiteral("http://closed.localhost:%1/").arg(closed), "unreachable"},
        {QStringLiteral("http://") + web.plain("ru.localhost") + "/", "live"},
        {QStringLiteral("http://") + web.plain("plain.localhost") + "/", "live"},
    };
    Db c;
    std::vector<qint64> ids;
    for (const auto& k : cases)
        ids.push_back(c.add(QStringLiteral("src.example"), k.url));
    VerifyCounts counts;
    QString message;
    ASSERT_EQ(LinkVerifier::run(c.db.get(), {}, QStringLiteral("mysite.com"), quick(), {}, &counts, &message),
              LinkVerifier::Outcome::Finished)
        << message.toStdString();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].url.toStdString());
        const auto check = LinkChecks::latest(c.db.get(), ids[i]);
        ASSERT_TRUE(check.has_value());
        EXPECT_EQ(check->verdict, QString::fromLatin1(cases[i].verdict));
    }
    // ids[9] is the windows-1251 site, so its anchor must come back decoded.
    EXPECT_EQ(LinkChecks::latest(c.db.get(), ids[9])->anchor, QStringLiteral("Мой сайт"));
}

// Each case sets a proxy mode and an http_proxy value and requests a path unique to that case. The
// path must appear in the proxy's log only when the request was meant to pass through it.
TEST_F(Web, ProxyFromTheSettingsOrTheEnvironmentSeesTheRequests) {
    NginxWeb& web = *s_web;
    const QString proxy = QStringLiteral("http://127.0.0.1:%1").arg(web.proxyPort());
    const struct {
        const char* name;
        ProxyMode mode;
        QByteArray environment;
        bool throughProxy;
    } cases[] = {
        {"given", ProxyMode::Given, QByteArray(), true},
        {"environment", ProxyMode::Environment, proxy.toLatin1(), true},
        {"none despite the environment", ProxyMode::None, proxy.toLatin1(), false},
        {"environment without one", ProxyMode::Environment, QByteArray(), false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ScopedEnv env("http_proxy", k.environment);
        // Clears no_proxy so a runner's setting cannot exempt the local names from the proxy.
        ScopedEnv noProxy("no_proxy", QByteArray());
        // A case name with spaces becomes a path with dashes, such as
        // /via-none-despite-the-environment; plain.localhost serves its index page for it.
        const QString marker = QStringLiteral("/via-%1").arg(QString::fromLatin1(k.name).replace(' ', '-'));
        FetchSettings s = quick();
        s.proxyMode = k.mode;
        s.proxy = proxy;
        FetchEngine engine(s);
        FetchResult r;
        bool done = false;
        engine.get(web.plain("plain.localhost") + marker, [&](const FetchResult& x) {
            r = x;
            done = true;
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_TRUE(r.text().contains(QLatin1String("nothing to see")));
        const bool logged = !web.proxyLog().filter(marker).isEmpty();
        EXPECT_EQ(logged, k.throughProxy) << web.proxyLog().join('\n').toStdString();
        EXPECT_FALSE(web.accessLog().filter(marker).isEmpty()); // the site served it either way
    }
}

namespace {
// Runs one request and waits up to 30 s in the event loop for its callback, storing the elapsed
// time in ms when asked. On timeout it records a failure and returns a default FetchResult.
FetchResult fetchOne(FetchEngine& engine, const QString& url, qint64* ms = nullptr) {
    FetchResult result;
    bool done = false;
    QElapsedTimer clock;
    clock.start();
    engine.get(url, [&](const FetchResult& r) {
        result = r;
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 30000)) << url.toStdString();
    if (ms)
        *ms = clock.elapsed();
    return result;
}
} // namespace

// The first request gets a 429 with Retry-After 1 and the second gets 200. A request to another
// host, started 200 ms in, must finish before the busy one, so the wait does not block other work.
TEST(FetchRetries, BusyAndRefusedAreAskedAgainWhileOtherHostsGoOn) {
    std::atomic<int> calls{0};
    // Counts requests, so only the first receives the 429.
    HttpServer busy([&calls](const QByteArray&) {
        return ++calls == 1 ? HttpServer::ok("later", "429 Too Many Requests", "Retry-After: 1\r\n")
                            : HttpServer::ok("<p>Submit URL</p>");
    });
    HttpServer other([](const QByteArray&) { return HttpServer::ok("other"); });
    FetchSettings s;
    s.connectTimeoutMs = 2000;
    FetchEngine engine(s);
    FetchResult first, second;
    qint64 firstAt = -1, secondAt = -1;
    QElapsedTimer clock;
    clock.start();
    engine.get(busy.address(), [&](const FetchResult& r) {
        first = r;
        firstAt = clock.elapsed();
    });
    QTimer::singleShot(200, [&] {
        engine.get(other.address(), [&](const FetchResult& r) {
            second = r;
            secondAt = clock.elapsed();
        });
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstAt >= 0 && secondAt >= 0; }, 20000));
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.attempts, 2);
    // A Retry-After of 1 s means the successful reply cannot come before 1000 ms.
    EXPECT_GE(firstAt, 1000);
    EXPECT_LT(secondAt, firstAt); // the wait held no connection and no loop
    // A refused connection: once more, a second later, then final.
    qint64 ms = 0;
    // A port from freePort with no listener gives a refused connection, which is retried once
    // after a second and then reported.
    const FetchResult refused =
        fetchOne(engine, QStringLiteral("127.0.0.1:%1").arg(NginxWeb::freePort()), &ms);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.attempts, 2);
    EXPECT_GE(ms, 1000);
}

// retryAfterMs reads a count of seconds, with spaces allowed around it, or an HTTP date measured
// from now. A date 30 s ahead gives 30000 and a past date gives 0. Words, negatives and an empty
// value give -1.
TEST(FetchRetries, RetryAfterInSecondsOrAsADate) {
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-01-02T03:04:05Z"), Qt::ISODate);
    EXPECT_EQ(FetchEngine::retryAfterMs("7", now), 7000);
    EXPECT_EQ(FetchEngine::retryAfterMs(" 0 ", now), 0);
    EXPECT_EQ(FetchEngine::retryAfterMs("Fri, 02 Jan 2026 03:04:35 GMT", now), 30000);
    EXPECT_EQ(FetchEngine::retryAfterMs("Fri, 02 Jan 2026 03:00:00 GMT", now), 0); // past
    EXPECT_EQ(FetchEngine::retryAfterMs("soon", now), -1);
    EXPECT_EQ(FetchEngine::retryAfterMs("-3", now), -1);
    EXPECT_EQ(FetchEngine::retryAfterMs("", now), -1);
}

// A Retry-After of 3600 s is cut to the 300 ms cap. After one attempt and two retries, the last
// 503 is returned with ok set because a reply came. Two capped waits give at least 600 ms.
TEST(FetchRetries, LongRetryAfterIsCutAndTwoRetriesAtMost) {
    std::atomic<int> calls{0};
    HttpServer busy([&calls](const QByteArray&) {
        ++calls;
        return HttpServer::ok("later", "503 Service Unavailable", "Retry-After: 3600\r\n");
    });
    FetchSettings s;
    s.retryAfterCapMs = 300; // the cap, shortened for the test
    FetchEngine engine(s);
    qint64 ms = 0;
    const FetchResult r = fetchOne(engine, busy.address(), &ms);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(r.attempts, 3);
    EXPECT_EQ(calls.load(), 3);
    EXPECT_GE(ms, 600);
    EXPECT_LT(ms, 10000);
}

// Data arrives every 200 ms, so the 1000 ms silence limit never fires. Only the 1500 ms
// whole-transfer limit can end the request.
TEST(FetchLimits, ATricklingServerEndsAtTheWholeTransferLimit) {
    HttpServer server([](const QByteArray&) {
        HttpServer::Reply r = HttpServer::ok(QByteArray(1000, 'a'));
        r.behaviour = HttpServer::Behaviour::Trickle;
        r.trickleMs = 200; // never silent for long
        return r;
    });
    FetchSettings s;
    s.silenceTimeoutMs = 1000;
    s.transferTimeoutMs = 1500;
    FetchEngine engine(s);
    qint64 ms = 0;
    const FetchResult r = fetchOne(engine, server.address(), &ms);
    EXPECT_FALSE(r.ok);
    EXPECT_GE(ms, 1400);
    EXPECT_LT(ms, 6000);
}

// Three requests to one host with a 300 ms delay need at least two gaps, hence 600 ms or more.
TEST(FetchLimits, PolitenessDelayBetweenRequestsToOneHost) {
    HttpServer server([](const QByteArray&) { return HttpServer::ok("ok"); });
    FetchSettings s;
    s.hostDelayMs = 300;
    FetchEngine engine(s);
    int done = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 3; ++i)
        engine.get(server.address() + QStringLiteral("/%1").arg(i), [&](const FetchResult&) { ++done; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done == 3; }, 10000));
    EXPECT_GE(clock.elapsed(), 600);
}

TEST(PageText, DecodedByItsCharset) {
    const QString cyr = QStringLiteral("Добавить сайт");
    QStringEncoder utf16(QStringEncoder::Utf16LE);
    // FF FE followed by UTF-16LE bytes. Although the header claims windows-1252, the byte-order
    // mark must win.
    const QByteArray utf16Page = "\xFF\xFE" + QByteArray(utf16.encode(cyr));
    const struct {
        const char* name;
        QByteArray body, contentType;
        QByteArray charset;
        QString text;
    } cases[] = {
        {"utf-16 by its mark", utf16Page, "text/html; charset=windows-1252", "UTF-16LE", cyr},
        {"header", cp1251(cyr), "text/html; charset=windows-1251", "windows-1251", cyr},
        {"header quoted", cp1251(cyr), "text/html; Charset=\"WINDOWS-1251\"", "windows-1251", cyr},
        {"meta", "<meta charset=\"windows-1251\">" + cp1251(cyr), "text/html", "windows-1251",
         QStringLiteral("<meta charset=\"windows-1251\">") + cyr},
        {"meta http-equiv",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">" + cp1251(cyr), "",
         "windows-1251",
         QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">") +
             cyr},
        {"valid utf-8", cyr.toUtf8(), "text/html", "UTF-8", cyr},
        {"not utf-8", "Caf\xe9 \x93q\x94", "", "windows-1252", QStringLiteral("Café “q”")},
        {"latin-1 is read as windows-1252", "\x93q\x94", "text/html; charset=iso-8859-1", "windows-1252",
         QStringLiteral("“q”")},
        {"unknown name", "Caf\xc3\xa9", "text/html; charset=no-such-set", "UTF-8", QStringLiteral("Café")},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(pageCharset(k.body, k.contentType), k.charset);
        EXPECT_EQ(decodePage(k.body, k.contentType), k.text);
    }
    // The phrase search keeps its rule: ASCII letters without case, other letters exactly.
    EXPECT_EQ(
        searchKeyPhrases(decodePage(cp1251(QStringLiteral("ДОБАВИТЬ сайт")), "charset=windows-1251"), {cyr}),
        0);
    EXPECT_EQ(
        searchKeyPhrases(decodePage(cp1251(QStringLiteral("xx ") + cyr), "charset=windows-1251"), {cyr}), 1);
}

// Relative targets are resolved against the page's URL. Attribute names match in any case and
// order, and quotes around the URL are dropped. No URL part, a scheme other than http or https, or
// a meta tag that is not a refresh all give an empty target.
TEST(PageText, MetaRefreshTarget) {
    const QString base = QStringLiteral("http://a.example/dir/page.html");
    const struct {
        QByteArray page;
        QString target;
    } cases[] = {
        {"<meta http-equiv=\"refresh\" content=\"0; url=/home\">", "http://a.example/home"},
        {"<META HTTP-EQUIV=Refresh CONTENT=\"5;URL='next.html'\">", "http://a.example/dir/next.html"},
        {"<meta content=\"0;url=https://b.example/\" http-equiv=\"refresh\">", "https://b.example/"},
        {"<meta http-equiv=\"refresh\" content=\"30\">", ""},
        {"<meta http-equiv=\"refresh\" content=\"0; url=ftp://b.example/\">", ""},
        {"<meta http-equiv=\"refresh\" content=\"0; url=javascript:alert(1)\">", ""},
        {"<meta name=\"description\" content=\"0; url=/x\">", ""},
    };
    for (const auto& k : cases)
        EXPECT_EQ(metaRefreshTarget(k.page, base), k.target) << k.page.constData();
}

TEST(ConnectionFile, RoundTripAndRefusedValues) {
    QTemporaryDir dir;
    const QString path = connection::file(dir.path());
    FetchSettings s;
    s.userAgent = QStringLiteral("Agent/2");
    s.connections = 7;
    s.perHost = 3;
    s.hostDelayMs = 250;
    s.connectTimeoutMs = 5000;
    s.silenceTimeoutMs = 9000;
    s.transferTimeoutMs = 60000;
    // A proxy URL given to setProxy sets mode Given, which the reload checks.
    ASSERT_TRUE(connection::setProxy(s, QStringLiteral("socks5://127.0.0.1:1080")));
    ASSERT_TRUE(connection::save(path, s));
    FetchSettings back;
    ASSERT_TRUE(connection::load(path, back));
    EXPECT_EQ(back.userAgent, s.userAgent);
    EXPECT_EQ(back.connections, 7);
    EXPECT_EQ(back.perHost, 3);
    EXPECT_EQ(back.hostDelayMs, 250);
    EXPECT_EQ(back.connectTimeoutMs, 5000);
    EXPECT_EQ(back.silenceTimeoutMs, 9000);
    EXPECT_EQ(back.transferTimeoutMs, 60000);
    EXPECT_EQ(back.proxyMode, ProxyMode::Given);
    EXPECT_EQ(back.proxy, QStringLiteral("socks5://127.0.0.1:1080"));
    // Each file holds one bad line: zero connections, a line without "=", an unsupported proxy
    // scheme, or a non-number. Each one must make load fail with a message and leave the settings
    // passed in untouched, so connections stays 7.
    for (const char* bad : {"connections=0\n", "timeout-typo\n", "proxy=ftp://x\n", "per-host=two\n"}) {
        QFile f(path);
        // Truncate leaves only the bad line, so no good value from the earlier file can mask the
        // failure.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bad);
        f.close();
        FetchSettings kept = back;
        QString error;
        EXPECT_FALSE(connection::load(path, kept, &error)) << bad;
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(kept.connections, 7) << bad;
    }
    for (const char* text : {"environment", "none", "http://proxy.example:3128"})
        EXPECT_TRUE(connection::setProxy(s, QString::fromLatin1(text))) << text;
}

// A TLS page from the throwaway authority is trusted when either CURL_CA_BUNDLE or SSL_CERT_FILE
// names its bundle. With neither set, the system store alone must reject it.
TEST_F(Web, CertificatesFromTheSystemOrTheNamedBundle) {
    const struct {
        const char* name;
        QByteArray curlBundle, sslCertFile;
        bool trusted;
    } cases[] = {
        {"CURL_CA_BUNDLE", s_web->caFile().toLocal8Bit(), QByteArray(), true},
        {"SSL_CERT_FILE", QByteArray(), s_web->caFile().toLocal8Bit(), true},
        {"the system's store alone", QByteArray(), QByteArray(), false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // Overrides, for this case only, the CURL_CA_BUNDLE that the fixture set, and restores it
        // when the case ends.
        ScopedEnv curl("CURL_CA_BUNDLE", k.curlBundle), ssl("SSL_CERT_FILE", k.sslCertFile);
        FetchEngine engine(quick());
        const FetchResult r = fetchOne(engine, s_web->tls(QStringLiteral("sec.localhost")));
        EXPECT_EQ(r.ok, k.trusted) << r.error.toStdString();
        // An untrusted certificate is no page: the finder's -2.
        Db c;
        // The plain site redirects to https, so the finder reaches the same certificate through a
        // redirect.
        const qint64 id = c.add(s_web->plain(QStringLiteral("sec.localhost")));
        ASSERT_EQ(Finder::run(c.db.get(), Finder::builtInPhrases(), quick()), Finder::Outcome::Finished);
        EXPECT_EQ(c.field(id, "FoundKeyText"), k.trusted ? QStringLiteral("1") : QStringLiteral("-2"));
    }
}
