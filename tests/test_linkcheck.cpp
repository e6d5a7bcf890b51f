// The check of the live links: verdicts against pages served from 127.0.0.1, the history of
// checks, the lost-links filter, the Info line, the link report and the window.
#include "app/Settings.h"
#include "campaign/CampaignSchema.h"
#include "checks/LinkChecks.h"
#include "checks/LinkVerifier.h"
#include "checks/TfrmVerifyLinks.h"
#include "db/SQLiteTable.h"
#include "platform/Ribbon.h"
#include "support/AppFixture.h"
#include "support/HttpServer.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <map>

namespace {

// Wraps a body in a fixed page that has a paragraph of text before the link. The head part goes
// inside head, so base and meta tags land there. For example, html("<a>") gives
// "<html><head></head><body><p>Text</p><a></body></html>".
QByteArray html(const QByteArray& body, const QByteArray& head = QByteArray()) {
    return "<html><head>" + head + "</head><body><p>Text</p>" + body + "</body></html>";
}

// The pages of the verdict table, by path. /hops/N redirects N times before the page with the link.
HttpServer::Reply page(const QByteArray& line) {
    // The first line of the request, such as "GET /dofollow HTTP/1.1", is split on spaces, and
    // part 1 is the path. value() gives an empty array when the line has fewer parts, so a
    // malformed line falls through to the 404 reply at the end.
    const QByteArray path = line.split(' ').value(1);
    // The map is built once, on the first call, and is looked up by the exact path. Each reply is
    // copied out of it on every request.
    static const std::map<QByteArray, HttpServer::Reply> pages = {
        {"/dofollow", HttpServer::ok(html("<a href=\"http://mysite.com/page\">My  Site</a>"))},
        {"/nofollow", HttpServer::ok(html("<a rel=\"nofollow\" href=\"http://mysite.com/\">NF</a>"))},
        {"/ugc", HttpServer::ok(html("<a rel=\"ugc\" href=\"http://mysite.com/\">UGC</a>"))},
        {"/sponsored",
         HttpServer::ok(html("<a rel=\"sponsored noopener\" href=\"http://mysite.com/\">Ad</a>"))},
        {"/base",
         HttpServer::ok(html("<a href=\"post.html\">Post</a>", "<base href=\"http://mysite.com/blog/\">"))},
        {"/protocol-relative", HttpServer::ok(html("<a href=\"//mysite.com/x\">Proto</a>"))},
        {"/subdomain", HttpServer::ok(html("<a href=\"https://blog.mysite.com/\">Blog</a>"))},
        {"/lookalike", HttpServer::ok(html("<a href=\"http://mysite.com.evil.example/\">Evil</a>"))},
        {"/without",
         HttpServer::ok(html("<a href=\"http://other.example/\">Other</a> <a href=\"/local\">L</a>"))},
        {"/meta-robots", HttpServer::ok(html("<a href=\"http://mysite.com/\">M</a>",
                                             "<meta name=\"ROBOTS\" content=\"noindex,nofollow\">"))},
        {"/x-robots",
         HttpServer::ok(html("<a href=\"http://mysite.com/\">X</a>"), "200 OK", "X-Robots-Tag: noindex\r\n")},
        {"/404", HttpServer::ok(html("<a href=\"http://mysite.com/\">404</a>"), "404 Not Found")},
        {"/410", HttpServer::ok("gone", "410 Gone")},
        {"/403", HttpServer::ok("bot check", "403 Forbidden")},
        {"/429", HttpServer::ok("slow down", "429 Too Many Requests")},
        {"/503", HttpServer::ok("later", "503 Service Unavailable")},
        {"/cp1252", HttpServer::ok(html("<a href=\"http://mysite.com/\">Caf\xe9 cr\xe8me \x93quoted\x94</a>",
                                        "<meta charset=\"windows-1252\">"))},
        // Unclosed tags, deeper than the parser's usual limit, and a link in a table without rows.
        {"/broken", HttpServer::ok("<html><body>" + QByteArray("<div>").repeated(300) +
                                   "<table><a href=\"http://mysite.com/t\">In table<div><p>unclosed")},
    };
    // Each /hops/N reply is a 302 to /hops/N-1, and /hops/0 is the page with the link. /hops/2
    // therefore takes two redirects and ends live, while the table expects /hops/6 to end
    // unreachable with status 302.
    if (path.startsWith("/hops/")) {
        // mid(6) drops "/hops/". toInt() gives 0 for a non-number, so such a path serves the link
        // page at once.
        const int left = path.mid(6).toInt();
        if (left == 0)
            return HttpServer::ok(html("<a href=\"http://mysite.com/\">Hop</a>"));
        return HttpServer::ok("moved", "302 Found",
                              "Location: /hops/" + QByteArray::number(left - 1) + "\r\n");
    }
    // The server answers nothing, so only the fetch's silence limit ends this request; the table
    // expects unreachable with status 0.
    if (path == "/timeout")
        return HttpServer::Reply{HttpServer::Behaviour::Silent, {}};
    const auto it = pages.find(path);
    // Any path not in the table gets a plain 404 with no link.
    return it != pages.end() ? it->second : HttpServer::ok("no such page", "404 Not Found");
}

// A click on the box itself: a wide tick box takes no click beyond its caption.
void tick(QCheckBox* box) {
    // The click lands 8 pixels in from the left, at half height, so it hits the box's indicator
    // and not empty space past the caption.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

FetchSettings quick() {
    FetchSettings s;
    s.connectTimeoutMs = 2000;
    s.silenceTimeoutMs = 1000;
    s.perHost = 8;
    return s;
}

// A campaign of its own, as the command line uses it.
struct Campaign {
    // dir is declared before db, so it exists when the constructor asks it for the file path.
    // Members are destroyed in reverse order, so the database closes before the folder goes.
    Campaign() {
        db = TSQLiteDatabase::OpenDatabase(dir.filePath(QStringLiteral("c.vtc")));
        db->RunStatement(campaign::linksTableStatement());
    }
    // Every record gets the same fixed Alexa, Backlinks and FoundKeyText values. The destination
    // and the category can be changed. It returns the ID of the new row, which the tests use to
    // look up checks.
    qint64 add(const QString& domain, const QString& liveUrl,
               const QString& destination = QStringLiteral("http://www.mysite.com/landing"),
               int category = 3) {
        db->RunStatement(
            QStringLiteral("INSERT INTO links (SourceDomain,DestinationURL,LiveURL,Category,Alexa,"
                           "Backlinks,FoundKeyText) VALUES (?,?,?,?,50000001,-1,-1)"),
            {domain, destination, liveUrl, category});
        return db->LastInsertRowId();
    }
    QTemporaryDir dir;
    std::unique_ptr<TSQLiteDatabase> db;
};

// The WHERE part comes from LinkChecks::lostCondition, which is given the database. IDs come back
// as strings in ascending order, so a comparison with an expected list depends on that order.
QStringList lostIds(TSQLiteDatabase* db) {
    auto t = db->RunQuery(QStringLiteral("SELECT ID FROM links WHERE ") + LinkChecks::lostCondition(db) +
                          QStringLiteral(" ORDER BY ID"));
    QStringList ids;
    for (int r = 0; r < t->RowCount(); ++r)
        ids << t->value(r, 0).toString();
    return ids;
}

} // namespace

// One link per table row, all on the one local server. Note that LiveURL is stored as address plus
// path with no scheme.
TEST(LinkVerifierCore, VerdictsOfEachKindOfPage) {
    HttpServer server(page);
    // The expected result for each path: the verdict, the HTTP status, the rel text, the anchor
    // text and the noindex flag. The /dofollow anchor "My  Site" has two spaces but is expected as
    // "My Site", so whitespace is collapsed. In /broken, text split across unclosed tags is joined
    // with one space.
    const struct {
        const char* path;
        const char* verdict;
        long status;
        const char* rel;
        const char* anchor;
        bool noIndex;
    } cases[] = {
        {"/dofollow", "live", 200, "", "My Site", false},
        {"/nofollow", "nofollow", 200, "nofollow", "NF", false},
        {"/ugc", "nofollow", 200, "ugc", "UGC", false},
        {"/sponsored", "nofollow", 200, "sponsored noopener", "Ad", false},
        {"/base", "live", 200, "", "Post", false},
        {"/protocol-relative", "live", 200, "", "Proto", false},
        {"/subdomain", "live", 200, "", "Blog", false},
        {"/lookalike", "missing", 200, "", "", false},
        {"/without", "missing", 200, "", "", false},
        {"/meta-robots", "nofollow", 200, "", "M", true},
        {"/x-robots", "live", 200, "", "X", true},
        {"/404", "gone", 404, "", "", false},
        {"/410", "gone", 410, "", "", false},
        {"/403", "blocked", 403, "", "", false},
        {"/429", "blocked", 429, "", "", false},
        {"/503", "unreachable", 503, "", "", false},
        {"/hops/2", "live", 200, "", "Hop", false},
        {"/hops/6", "unreachable", 302, "", "", false},
        {"/timeout", "unreachable", 0, "", "", false},
        {"/cp1252", "live", 200, "", "Caf\u00e9 cr\u00e8me \u201cquoted\u201d", false},
        {"/broken", "live", 200, "", "In table unclosed", false},
    };
    Campaign c;
    std::vector<qint64> ids;
    for (const auto& k : cases)
        ids.push_back(c.add(QStringLiteral("src.example"), server.address() + QString::fromUtf8(k.path)));
    // No Anchor URL: the site most records point to stands in.
    const qint64 guessed =
        c.add(QStringLiteral("g.example"), server.address() + QStringLiteral("/dofollow"), QString());
    ASSERT_EQ(LinkChecks::guessTargetSite(c.db.get()), QStringLiteral("mysite.com"));

    VerifyCounts counts;
    QString message;
    int progress = 0;
    // The progress callback checks that n.checked goes up by exactly one on each call. So it is
    // called once per finished check, with running totals. The message is printed only if the
    // outcome differs.
    EXPECT_EQ(LinkVerifier::run(
                  c.db.get(), {}, LinkChecks::guessTargetSite(c.db.get()), quick(),
                  [&progress](const LinkCheck&, const VerifyCounts& n) { EXPECT_EQ(n.checked, ++progress); },
                  &counts, &message),
              LinkVerifier::Outcome::Finished)
        << message.toStdString();
    // SCOPED_TRACE names the path in any failure inside the loop. CheckedAt must be a UTC time to
    // the second, such as 2000-01-01T00:00:00Z.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& k = cases[i];
        SCOPED_TRACE(k.path);
        const std::optional<LinkCheck> check = LinkChecks::latest(c.db.get(), ids[i]);
        ASSERT_TRUE(check.has_value());
        EXPECT_EQ(check->verdict, QString::fromUtf8(k.verdict));
        EXPECT_EQ(check->httpStatus, k.status);
        EXPECT_EQ(check->rel, QString::fromUtf8(k.rel));
        EXPECT_EQ(check->anchor, QString::fromUtf8(k.anchor));
        EXPECT_EQ(check->noIndex, k.noIndex);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"))
                        .match(check->checkedAt)
                        .hasMatch())
            << check->checkedAt.toStdString();
    }
    EXPECT_EQ(LinkChecks::latest(c.db.get(), ids[16])->finalUrl,
              QStringLiteral("http://") + server.address() + QStringLiteral("/hops/0"));
    EXPECT_EQ(LinkChecks::latest(c.db.get(), guessed)->verdict, QStringLiteral("live"));
    // 21 table rows plus the guessed record make 22 checks. Live is 9: dofollow, base,
    // protocol-relative, subdomain, x-robots, hops/2, cp1252, broken and the guessed one. Nofollow
    // is 4: nofollow, ugc, sponsored and meta-robots. Missing is lookalike and without, gone is
    // 404 and 410, and blocked is 403 and 429. Unreachable is 503, hops/6 and timeout. The lost
    // IDs below are table rows 7, 8, 11 and 12.
    EXPECT_EQ(counts.checked, qint64(std::size(cases)) + 1);
    EXPECT_EQ(counts.toBeChecked, 0);
    EXPECT_EQ(counts.live, 9);
    EXPECT_EQ(counts.nofollow, 4);
    EXPECT_EQ(counts.missing, 2);
    EXPECT_EQ(counts.gone, 2);
    EXPECT_EQ(counts.blocked, 2);
    EXPECT_EQ(counts.unreachable, 3);
    // Only missing and gone are lost; blocked and unreachable are not verified, never lost.
    EXPECT_EQ(lostIds(c.db.get()), (QStringList{QString::number(ids[7]), QString::number(ids[8]),
                                                QString::number(ids[11]), QString::number(ids[12])}));
}

// The trigger aborts only inserts whose verdict is gone. So the /dofollow check can be written,
// while the /404 check fails the way a full disk would.
TEST(LinkVerifierCore, AFailedWriteEndsTheRunAndKeepsNoHalfRows) {
    HttpServer server(page);
    Campaign c;
    c.add(QStringLiteral("a.example"), server.address() + QStringLiteral("/dofollow"));
    c.add(QStringLiteral("b.example"), server.address() + QStringLiteral("/404"));
    // The table must exist before a trigger can be attached to it.
    LinkChecks::ensureTable(c.db.get());
    c.db->RunStatement(
        QStringLiteral("CREATE TRIGGER full BEFORE INSERT ON linkChecks WHEN NEW.Verdict = 'gone' "
                       "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"));
    QString message;
    EXPECT_EQ(LinkVerifier::run(c.db.get(), {}, QString(), quick(), {}, nullptr, &message),
              LinkVerifier::Outcome::WriteFailed);
    // The message is a fixed first line, ending in CRLF, followed by the database's own error
    // text.
    EXPECT_TRUE(
        message.startsWith(QStringLiteral("Error writing to Database - please contact tech support.\r\n")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("database or disk is full")));
    // A failed batch is written not at all, and the campaign stays usable.
    EXPECT_EQ(c.db->RunQuery(QStringLiteral("SELECT COUNT(*) AS n FROM linkChecks WHERE Verdict = 'gone'"))
                  ->FieldInteger(QStringLiteral("n")),
              0);
    // The run must not leave a transaction open after the failure.
    EXPECT_FALSE(c.db->InTransaction());
}

TEST(LinkVerifierCore, NoSiteToLookForRefusesTheRun) {
    Campaign c;
    // With an empty destination and an empty target passed in, there is no site to look for.
    c.add(QStringLiteral("a.example"), QStringLiteral("127.0.0.1:1/x"), QString());
    QString message;
    EXPECT_EQ(LinkVerifier::run(c.db.get(), {}, QString(), quick(), {}, nullptr, &message),
              LinkVerifier::Outcome::NoTargetSite);
    EXPECT_EQ(message, LinkVerifier::noTargetMessage());
    // The refusal comes before the linkChecks table is created.
    EXPECT_FALSE(c.db->HasTable(QStringLiteral("linkChecks")));
}

// ---- Through the window -----------------------------------------------------------------------

class VerifyLinks : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        startUpQuietly();
    }
    // Adds a link through the fixture, then gives it a live URL and a destination on mysite.com,
    // so the window guesses mysite.com as the target.
    qint64 addLive(const QString& domain, const QString& liveUrl, int category = 1) {
        const qint64 id = addLink(domain, category);
        campaign().RunStatement(
            QStringLiteral(
                "UPDATE links SET LiveURL = ?, DestinationURL = 'http://mysite.com/' WHERE ID = ?"),
            {liveUrl, id});
        return id;
    }
    TfrmVerifyLinks* win() const { return main()->findChild<TfrmVerifyLinks*>(); }
    // Opens the window from the ribbon, clicks Start, waits for Done and runs check while open.
    void runByMouse(const std::function<void(TfrmVerifyLinks*)>& beforeStart,
                    const std::function<void(TfrmVerifyLinks*)>& afterRun) {
        ui.onModal(QStringLiteral("frmVerifyLinks"), [&](QDialog* d) {
            auto* w = static_cast<TfrmVerifyLinks*>(d);
            w->fetch = quick();
            if (beforeStart)
                beforeStart(w);
            QTest::mouseClick(w->cxStart, Qt::LeftButton);
            ASSERT_TRUE(waitFor([w] { return w->cxDone->isVisibleTo(w); }, 15000));
            if (afterRun)
                afterRun(w);
            QTest::mouseClick(w->cxDone, Qt::LeftButton);
        });
        main()->dxVerifyLinks->trigger();
    }
    // The number of history rows for one link. Each finished run adds one row per checked link.
    qint64 rows(qint64 id) {
        return campaign()
            .RunQuery(QStringLiteral("SELECT COUNT(*) AS n FROM linkChecks WHERE LinkID = ?"), {QVariant(id)})
            ->FieldInteger(QStringLiteral("n"));
    }
    // The check times are in insertion order, so value(0) is the first run and value(1) the
    // second.
    QStringList checkedAt(qint64 id) {
        auto t = campaign().RunQuery(
            QStringLiteral("SELECT CheckedAt FROM linkChecks WHERE LinkID = ? ORDER BY rowid"),
            {QVariant(id)});
        QStringList out;
        for (int r = 0; r < t->RowCount(); ++r)
            out << t->value(r, 0).toString();
        return out;
    }
};

// Two runs give two rows per link; the filter and the Info line follow the latest; blocked and
// unreachable links never count as lost; the report holds the latest check and the one before.
TEST_F(VerifyLinks, HistoryFilterInfoLineAndReport) {
    // Shared between the request handler and the test body, which moves it to round 2 between the
    // runs.
    std::atomic<int> round{1};
    HttpServer server([&round](const QByteArray& line) {
        const bool first = round == 1;
        // The match is on the request line. In round 1, /a is live, /b is a 404, /c is a 403, and
        // everything else, here /d, is a 503. In round 2, /a loses its link and /b carries a ugc
        // link on www with quotes in the anchor.
        if (line.contains("/a"))
            return HttpServer::ok(html(first ? "<a href=\"http://mysite.com/\">Mine</a>" : "no link"));
        if (line.contains("/b"))
            return first
                       ? HttpServer::ok("gone", "404 Not Found")
                       : HttpServer::ok(html("<a rel=\"ugc\" href=\"https://www.mysite.com/\">\"Back\"</a>"));
        if (line.contains("/c"))
            return HttpServer::ok("bot check", "403 Forbidden");
        return HttpServer::ok("later", "503 Service Unavailable");
    });
    const QString base = QStringLiteral("http://") + server.address();
    const qint64 a = addLive(QStringLiteral("a.example"), base + QStringLiteral("/a"));
    const qint64 b = addLive(QStringLiteral("b.example"), base + QStringLiteral("/b"));
    const qint64 c = addLive(QStringLiteral("c.example"), base + QStringLiteral("/c"));
    addLive(QStringLiteral("d.example"), base + QStringLiteral("/d"));
    // This record has no live URL, so "to be checked" below counts only the four others.
    addLink(QStringLiteral("e.example")); // no live URL: not checked
    // The ribbon action is disabled until the refresh, and enabled after it.
    EXPECT_FALSE(main()->dxVerifyLinks->isEnabled());
    refresh();
    EXPECT_TRUE(main()->dxVerifyLinks->isEnabled());
    // Marked clean here so the isDirty check after the run shows that the run changed the
    // campaign.
    main()->SetClean();

    runByMouse(
        [](TfrmVerifyLinks* w) {
            EXPECT_EQ(w->txtTargetSite->text(), QStringLiteral("mysite.com"));
            EXPECT_EQ(w->labToBeChecked->text(), QStringLiteral("4"));
        },
        [](TfrmVerifyLinks* w) {
            EXPECT_EQ(w->labChecked->text(), QStringLiteral("4"));
            EXPECT_EQ(w->labLive->text(), QStringLiteral("1"));
            EXPECT_EQ(w->labGone->text(), QStringLiteral("1"));
            EXPECT_EQ(w->labBlocked->text(), QStringLiteral("1"));
            EXPECT_EQ(w->labUnreachable->text(), QStringLiteral("1"));
            EXPECT_EQ(w->labMissing->text(), QStringLiteral("0"));
        });
    EXPECT_TRUE(main()->isDirty());
    // After round 1, only b is gone. a is live, and c (blocked) and d (unreachable) are not lost,
    // so only b.example is listed.
    tick(main()->siteList->chkLostLinks);
    ASSERT_TRUE(main()->siteList->chkLostLinks->isChecked());
    ASSERT_TRUE(waitForSites());
    EXPECT_EQ(listedDomains(), QStringList{"b.example"});
    main()->dxBrowseClick();
    // The first 10 characters of CheckedAt are the date. The Info memo's last line gives the
    // verdict, the status and that date.
    const QString firstDate = checkedAt(b).value(0).left(10);
    EXPECT_TRUE(
        main()->recordView->memInfo->toPlainText().endsWith(QStringLiteral("\n[Live Link] gone 404 ") + firstDate));

    // Round 2 changes only /a and /b; c and d give the same answers as before.
    round = 2;
    // A target site typed by the user is kept with the campaign for the next opening.
    runByMouse(
        [](TfrmVerifyLinks* w) {
            // The guessed text is cleared first so the typed site replaces it instead of adding to
            // it.
            w->txtTargetSite->clear();
            QTest::keyClicks(w->txtTargetSite, QStringLiteral("www.mysite.com"));
        },
        [](TfrmVerifyLinks* w) {
            EXPECT_EQ(w->labMissing->text(), QStringLiteral("1"));
            EXPECT_EQ(w->labNofollow->text(), QStringLiteral("1"));
        });
    // d is left out only because its ID was not kept; see a + 3 below.
    for (qint64 id : {a, b, c})
        EXPECT_EQ(rows(id), 2);
    // The list was refreshed with the box still ticked: the latest verdict decides.
    EXPECT_EQ(listedDomains(), QStringList{"a.example"});
    tick(main()->siteList->chkLostLinks);
    ASSERT_TRUE(waitForSites());
    // With the box unticked, all five records are listed again, including e.example, which was
    // never checked.
    EXPECT_EQ(listedDomains().size(), 5);

    const QString report = path(QStringLiteral("report.csv"));
    ui.onModal(QStringLiteral("frmVerifyLinks"), [&](QDialog* d) {
        auto* w = static_cast<TfrmVerifyLinks*>(d);
        // The target typed in round 2 comes back when the window opens again.
        EXPECT_EQ(w->txtTargetSite->text(), QStringLiteral("www.mysite.com"));
        // The next save dialog answers with this path. The only message shown should be the
        // confirmation naming it.
        ui.nextFileName(report);
        QTest::mouseClick(w->cxReport, Qt::LeftButton);
        EXPECT_EQ(ui.takeTexts(), QStringList{QStringLiteral("Link report written to ") + report});
        QTest::keyClick(w, Qt::Key_Escape);
    });
    main()->dxVerifyLinks->trigger();
    // Builds one CSV line. The first three fields are the domain, the base plus "/" plus the
    // domain's first letter, and the category name. %1 in rest is filled with the second check
    // time. For example, line("a.example", a, ...) begins "a.example", base/a, "Unreviewed".
    auto line = [&](const char* domain, qint64 id, const QString& rest) {
        return QStringLiteral("\"%1\",\"%2/%3\",\"Unreviewed\",")
                   .arg(QLatin1String(domain), base, QLatin1String(domain).left(1)) +
               rest.arg(checkedAt(id).value(1)) + QStringLiteral("\r\n");
    };
    // Every field is quoted, lines end in CRLF, and an inner quote is doubled, so the anchor
    // "Back" is written as """Back""". FinalURL equals LiveURL because nothing redirects.
    // PreviousVerdict is the round 1 verdict. e.example has no check, so it has no line.
    const QString expected =
        QStringLiteral(
            "\"SourceDomain\",\"LiveURL\",\"Category\",\"Verdict\",\"HttpStatus\",\"FinalURL\",\"Rel\","
            "\"Anchor\",\"NoIndex\",\"CheckedAt\",\"PreviousVerdict\"\r\n") +
        line("a.example", a,
             QStringLiteral("\"missing\",\"200\",\"") + base +
                 QStringLiteral("/a\",\"\",\"\",\"no\",\"%1\",\"live\"")) +
        line("b.example", b,
             QStringLiteral("\"nofollow\",\"200\",\"") + base +
                 QStringLiteral("/b\",\"ugc\",\"\"\"Back\"\"\",\"no\",\"%1\",\"gone\"")) +
        line("c.example", c,
             QStringLiteral("\"blocked\",\"403\",\"") + base +
                 QStringLiteral("/c\",\"\",\"\",\"no\",\"%1\",\"blocked\"")) +
        line("d.example", a + 3,
             QStringLiteral("\"unreachable\",\"503\",\"") + base +
                 QStringLiteral("/d\",\"\",\"\",\"no\",\"%1\",\"unreachable\""));
    EXPECT_EQ(QString::fromUtf8(readFile(report)), expected);
}

// The window's choices by mouse: only the ticked categories; STOP keeps what is written and
// CONTINUE checks the rest; an unwritable report leaves a message naming the file.
TEST_F(VerifyLinks, TickedCategoriesStopContinueAndReportFailure) {
    // Each reply waits 300 ms, so STOP can be clicked while requests are still running.
    HttpServer server([](const QByteArray&) {
        HttpServer::Reply r = HttpServer::ok(html("<a href=\"http://mysite.com/\">x</a>"));
        r.delayMs = 300;
        return r;
    });
    const QString base = QStringLiteral("http://") + server.address();
    for (int i = 0; i < 6; ++i)
        addLive(QStringLiteral("s%1.example").arg(i), base + QStringLiteral("/%1").arg(i));
    // Category 3, which the filter leaves unticked, so "ticked only" excludes this link.
    const qint64 other = addLive(QStringLiteral("other.example"), base + QStringLiteral("/other"), 3);
    refresh(); // the filter ticks category 1 only
    ui.onModal(QStringLiteral("frmVerifyLinks"), [&](QDialog* d) {
        auto* w = static_cast<TfrmVerifyLinks*>(d);
        w->fetch = quick();
        w->fetch.perHost = 2;
        // All seven links with live URLs count until the box is ticked; then the category 3 link
        // drops out.
        EXPECT_EQ(w->labToBeChecked->text(), QStringLiteral("7"));
        tick(w->chkTickedOnly);
        EXPECT_EQ(w->labToBeChecked->text(), QStringLiteral("6"));
        // Two connections, and two per host, so at most two requests run at once.
        w->spnConnections->setValue(2);
        QTest::mouseClick(w->cxStart, Qt::LeftButton);
        // STOP is clicked only once both requests have reached the server.
        ASSERT_TRUE(waitFor([&server] { return server.busy() >= 2; }, 5000));
        QTest::mouseClick(w->cxSTOP, Qt::LeftButton);
        EXPECT_TRUE(w->btnContinue->isVisibleTo(w));
        // The two running requests finish and are counted after STOP, so checked becomes 2.
        ASSERT_TRUE(waitFor([w] { return w->inFlight() == 0; }));
        EXPECT_EQ(w->counts().checked, 2);
        // The wait is longer than the 300 ms delay, so any request started after STOP would have
        // shown up on the server.
        QTest::qWait(400);
        EXPECT_EQ(server.requests().size(), 2u);
        // A report while stopped, into a folder that does not exist: refused, and the message says where.
        const QString nowhere = path(QStringLiteral("missing/report.csv"));
        ui.nextFileName(nowhere);
        QTest::mouseClick(w->cxReport, Qt::LeftButton);
        const QStringList shown = ui.takeTexts();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].startsWith(
            QStringLiteral("Unable to Write to File - please check File Permissions.\r\n")));
        EXPECT_TRUE(shown[0].endsWith(QStringLiteral(": ") + nowhere));
        // CONTINUE checks the remaining four, so all six category 1 links end live.
        QTest::mouseClick(w->btnContinue, Qt::LeftButton);
        ASSERT_TRUE(waitFor([w] { return w->cxDone->isVisibleTo(w); }));
        EXPECT_EQ(w->labLive->text(), QStringLiteral("6"));
        QTest::mouseClick(w->cxDone, Qt::LeftButton);
    });
    main()->dxVerifyLinks->trigger();
    // Six requests in all, so the two checked before STOP are not fetched again.
    EXPECT_EQ(server.requests().size(), 6u);
    // The category 3 link was never checked, so it has no history row.
    EXPECT_FALSE(LinkChecks::latest(&campaign(), other).has_value());
}

TEST_F(VerifyLinks, OnlyLostLinksIsKeptAfterTheOptionLines) {
    tick(main()->siteList->chkLostLinks);
    main()->close();
    // Closing the main window writes the settings. OnlyLostLinks=1 comes after the ten option
    // lines, with CRLF endings.
    const QString text = QString::fromUtf8(readFile(path(QStringLiteral("settings.txt"))));
    EXPECT_EQ(text,
              QStringLiteral("0\r\n0\r\n1\r\n1\r\n0\r\n-1\r\n-1\r\n-1\r\n-1\r\n1\r\nOnlyLostLinks=1\r\n"));
    // An older file (no such line) reads as before, unticked; the line itself ticks no category.
    const struct {
        const char* file;
        bool lost;
        QStringList categories;
    } cases[] = {
        {"0\n0\n0\n0\n0\n1\n2\n3\n4\n5\n", false, {"5"}},
        {"0\n0\n0\n0\n0\n1\n2\n3\n4\n5\nOnlyLostLinks=1\n", true, {"5"}},
    };
    // These files use bare LF, so reading accepts LF as well as the CRLF that writing uses.
    for (const auto& c : cases) {
        writeFile(path(QStringLiteral("o.txt")), c.file);
        Options o;
        readOptions(path(QStringLiteral("o.txt")), o);
        EXPECT_EQ(o.onlyLostLinks, c.lost) << c.file;
        EXPECT_EQ(o.categories, c.categories) << c.file;
    }
}
