// The ranking lookup and the submittable-site finder, against servers on 127.0.0.1.
#include "campaign/CampaignSchema.h"
#include "checks/Finder.h"
#include "checks/HttpClient.h"
#include "checks/RankLookup.h"
#include "checks/TfrmAlexa.h"
#include "checks/TfrmSubmittable.h"
#include "db/SQLiteTable.h"
#include "support/AppFixture.h"
#include "support/StallMeter.h"
#include "support/HttpServer.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <thread>

namespace {

// Wraps sections in the ALEXA root after an XML declaration and CR LF; for example
// rankingXml("<SD/>") ends with <ALEXA VER="0.9"><SD/></ALEXA>.
QByteArray rankingXml(const QByteArray& sections) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<ALEXA VER=\"0.9\">" + sections + "</ALEXA>";
}

} // namespace

// Expected values are in the order rank, backlinks, reach, delta, description. Element names match
// in any case but attribute names only exactly, so <Reach rank="1"/> yields no reach. Values count
// only on children of a child of the root. A later section overwrites an earlier one.
TEST(RankingAnswer, ReadingRules) {
    const struct {
        const char* name;
        QByteArray xml;
        RankingAnswer expected;
    } cases[] = {
        {"normal",
         rankingXml("<SD><TITLE TEXT=\"Title\"/><LINKSIN NUM=\"12\"/></SD><SD><POPULARITY TEXT=\"007\"/>"
                    "<REACH RANK=\"5\"/><RANK DELTA=\"+3\"/></SD>"),
         {"007", "12", "5", "+3", "Title"}},
        {"names without case, attributes with it", rankingXml("<sd><popularity TEXT=\"9\"/><Reach rank=\"1\"/></sd>"),
         {"9", "", "", "", ""}},
        {"too shallow or too deep", rankingXml("<POPULARITY TEXT=\"1\"/><SD><X><POPULARITY TEXT=\"2\"/></X></SD>"),
         {"", "", "", "", ""}},
        {"SITE wins over TITLE; later TITLE refills", rankingXml("<A><TITLE TEXT=\"t1\"/><SITE DESC=\"d1\"/></A>"
                                                                 "<B><SITE/></B><C><TITLE TEXT=\"t3\"/></C>"),
         {"", "", "", "", "t3"}},
        {"last section wins", rankingXml("<A><POPULARITY TEXT=\"5\"/></A><B><POPULARITY TEXT=\"6\"/></B>"),
         {"6", "", "", "", ""}},
        {"quotes in values", rankingXml("<A><SITE DESC=\"say &quot;hi&quot;\"/></A>"), {"", "", "", "", "say \"hi\""}},
    };
    for (const auto& c : cases) {
        RankingAnswer a;
        QString error;
        // ASSERT stops at the first answer the parser refuses, and the case name tells which one
        // it was.
        ASSERT_TRUE(parseRankingAnswer(QString::fromUtf8(c.xml), a, error)) << c.name;
        EXPECT_EQ(a.rank, c.expected.rank) << c.name;
        EXPECT_EQ(a.backlinks, c.expected.backlinks) << c.name;
        EXPECT_EQ(a.reach, c.expected.reach) << c.name;
        EXPECT_EQ(a.delta, c.expected.delta) << c.name;
        EXPECT_EQ(a.description, c.expected.description) << c.name;
    }
    RankingAnswer a;
    QString error;
    // An unclosed element fails with a reason set, and an empty answer fails too.
    EXPECT_FALSE(parseRankingAnswer(QStringLiteral("<ALEXA><unclosed></ALEXA>"), a, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(parseRankingAnswer(QString(), a, error));
}

// One server answers by path. Error statuses still count as a fetched page and a redirect is not
// followed. A body cut short, a silent server, an endless body beyond the cap, and a refused port
// each fail.
TEST(Http, AnswersFailuresAndLimits) {
    HttpServer server([](const QByteArray& line) {
        if (line.contains("/404"))
            return HttpServer::ok("missing\npage", "404 Not Found");
        if (line.contains("/500"))
            return HttpServer::ok("broken", "500 Internal Server Error");
        if (line.contains("/moved"))
            return HttpServer::ok("moved here", "302 Found", "Location: http://127.0.0.1:1/\r\n");
        if (line.contains("/half")) {
            HttpServer::Reply r = HttpServer::ok(QByteArray(4000, 'h'));
            r.behaviour = HttpServer::Behaviour::CloseMidBody;
            return r;
        }
        if (line.contains("/silent"))
            return HttpServer::Reply{HttpServer::Behaviour::Silent, {}};
        if (line.contains("/endless"))
            return HttpServer::Reply{HttpServer::Behaviour::Endless, {}};
        // The default body mixes a bare LF, a bare CR and a CR LF.
        return HttpServer::ok("line1\nline2\rline3\r\nend");
    });
    const QString base = server.address();
    HttpClient client(2);
    const HttpResult okay = client.get(base + QStringLiteral("/a b"));
    ASSERT_TRUE(okay.ok) << okay.error.toStdString();
    // Each line end, whether bare LF or bare CR, comes back as CR LF.
    EXPECT_EQ(okay.body, QStringLiteral("line1\r\nline2\r\nline3\r\nend"));
    // The space in the stored path is sent as %20.
    EXPECT_TRUE(server.requests().back().startsWith("GET /a%20b HTTP/1.1\r\n"));
    for (const char* p : {"/404", "/500"})
        EXPECT_TRUE(client.get(base + QString::fromUtf8(p)).ok) << p;
    const HttpResult moved = client.get(base + QStringLiteral("/moved"));
    EXPECT_TRUE(moved.ok);
    EXPECT_EQ(moved.body, QStringLiteral("moved here")); // not followed
    EXPECT_FALSE(client.get(base + QStringLiteral("/half")).ok);
    EXPECT_FALSE(client.get(base + QStringLiteral("/silent")).ok);
    HttpClient capped(5);
    // A separate client with a 1 MiB body cap, so the endless reply ends at the cap.
    capped.setMaxBody(1024 * 1024);
    EXPECT_FALSE(capped.get(base + QStringLiteral("/endless")).ok);
    // Port 1 on loopback refuses the connection. The address is given without a scheme.
    EXPECT_FALSE(client.get(QStringLiteral("127.0.0.1:1/")).ok); // refused
}

class Checks : public AppFixture {
protected:
    // Starts the application, then shortens the fetch time-outs of both windows, to 3 s for
    // ranking and 2 s for the finder.
    void SetUp() override {
        AppFixture::SetUp();
        startUp();
        // Short time-outs through the engine's settings: a silent server fails in seconds.
        forms().frmAlexa->fetch.silenceTimeoutMs = 3000;
        forms().frmAlexa->fetch.connectTimeoutMs = 3000;
        forms().frmSubmittable->fetch.silenceTimeoutMs = 2000;
        forms().frmSubmittable->fetch.connectTimeoutMs = 2000;
    }
    // Points the ranking window at the local server instead of its service address.
    void serveRanking(HttpServer& server) { forms().frmAlexa->serviceAddress = QStringLiteral("http://") + server.address(); }
    // Opens the ranking window and waits for the run to finish or halt; then presses Done.
    void runAlexa(const std::function<void(TfrmAlexa*)>& whileOpen = {}) {
        // The script waits up to 8 s for the window to close by itself or show Done. It then runs
        // the caller's checks and presses Continue if the window is still open.
        ui.onModal(QStringLiteral("frmAlexa"), [whileOpen](QDialog* d) {
            auto* w = static_cast<TfrmAlexa*>(d);
            waitFor([w] { return !w->isVisible() || w->cxDone->isVisibleTo(w); }, 8000);
            if (whileOpen)
                whileOpen(w);
            if (w->isVisible())
                w->cxContinueClick();
        });
        main()->dxAlexaRankClick();
    }
};

// Two unranked sites are answered by the local server. The finished run counts all three links as
// checked and hides STOP.
TEST_F(Checks, RankingRunStoresEveryValueAndFinishes) {
    HttpServer server([](const QByteArray& line) {
        if (line.contains("url=a.example"))
            return HttpServer::ok(rankingXml("<SD><LINKSIN NUM=\"1234\"/><POPULARITY TEXT=\"007\"/><REACH RANK=\"88\"/>"
                                             "<RANK DELTA=\"-5\"/><SITE DESC=\"The &quot;A&quot; site\"/></SD>"));
        return HttpServer::ok(rankingXml("<SD><POPULARITY TEXT=\"0\"/></SD>"));
    });
    serveRanking(server);
    const qint64 a = addLink(QStringLiteral("a.example"));
    const qint64 b = addLink(QStringLiteral("b.example"));
    addLink(QStringLiteral("done.example"), 1, 77);
    runAlexa([](TfrmAlexa* w) {
        EXPECT_EQ(w->checked(), 3);
        EXPECT_EQ(w->toBeChecked(), 0);
        EXPECT_EQ(w->labProcessed->text(), QStringLiteral("3"));
        EXPECT_FALSE(w->cxSTOP->isVisibleTo(w));
    });
    // The rank "007" is stored as the whole number 7.
    EXPECT_EQ(field(a, QStringLiteral("Alexa")), QStringLiteral("7"));
    EXPECT_EQ(field(a, QStringLiteral("Backlinks")), QStringLiteral("1234"));
    EXPECT_EQ(field(a, QStringLiteral("Reach")), QStringLiteral("88"));
    EXPECT_EQ(field(a, QStringLiteral("Delta")), QStringLiteral("-5"));
    EXPECT_EQ(field(a, QStringLiteral("Description")), QStringLiteral("The \"A\" site"));
    // A rank of 0 is stored as 50000000, and a missing LINKSIN as 0 backlinks.
    EXPECT_EQ(field(b, QStringLiteral("Alexa")), QStringLiteral("50000000"));
    EXPECT_EQ(field(b, QStringLiteral("Backlinks")), QStringLiteral("0"));
    // The first request's query names the site in url=.
    EXPECT_TRUE(server.requests().front().startsWith("GET /data?cli=10&dat=s&url="));
    EXPECT_TRUE(main()->isDirty());
    // The window closed and the list was refreshed, so all three links are listed.
    EXPECT_EQ(main()->siteList->TotalRecordCount, 3); // the list was refreshed after closing
    // Nothing left: no window.
    main()->dxAlexaRankClick();
    EXPECT_EQ(ui.takeTexts(), QStringList{"All Sites Already Checked"});
}

// The first answer's rank "1,234" is no whole number, so the run halts with an error box and the
// site stays at 50000001. STOP and then Continue ask again, and the second answer's 42 is stored.
TEST_F(Checks, RankThatIsNoWholeNumberHaltsAndContinueRetries) {
    std::atomic<int> calls{0};
    HttpServer server([&calls](const QByteArray&) {
        return HttpServer::ok(rankingXml(++calls == 1 ? "<SD><POPULARITY TEXT=\"1,234\"/></SD>" : "<SD><POPULARITY TEXT=\"42\"/></SD>"));
    });
    serveRanking(server);
    const qint64 id = addLink(QStringLiteral("x.example"));
    ui.onModal(QStringLiteral("frmAlexa"), [this, id](QDialog* d) {
        auto* w = static_cast<TfrmAlexa*>(d);
        // The error box appears while the window is open, so the script waits for it inside the
        // modal.
        ASSERT_TRUE(waitFor([this] { return !ui.pending().empty(); }));
        auto shown = ui.take();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].kind, platform::MsgKind::Error);
        EXPECT_EQ(shown[0].text, QStringLiteral("'1,234' is not a valid integer value."));
        EXPECT_TRUE(w->cxSTOP->isVisibleTo(w));
        EXPECT_FALSE(w->timNextSite->isActive());
        EXPECT_EQ(field(id, QStringLiteral("Alexa")), QStringLiteral("50000001"));
        w->cxSTOPClick();
        w->btnContinueClick();
        ASSERT_TRUE(waitFor([w] { return w->cxDone->isVisibleTo(w); }));
        EXPECT_EQ(field(id, QStringLiteral("Alexa")), QStringLiteral("42"));
        w->cxContinueClick();
    });
    main()->dxAlexaRankClick();
}

// Each failure shows exactly one message, closes the window and leaves Alexa at 50000001. The
// cases are a refused port, malformed XML, an error status, and a page that is not the service's
// XML.
TEST_F(Checks, RankingFailuresCloseTheWindowAndLeaveTheSiteUnchecked) {
    const struct {
        const char* name;
        bool refuse;
        QByteArray body;
        QString message;
        // Cases that name no status are served with 200 OK.
        QByteArray status = "200 OK";
    } cases[] = {
        {"refused", true, {}, QStringLiteral("Unable to connect to Alexa Free API - It may be down, or perhaps you are having "
                                             "problems with your Internet connection\r\nPlease check and try again later")},
        {"malformed", false, "<ALEXA><SD>", QStringLiteral("Error reading from Alexa Response - please contact tech support.\r\n")},
        // An error status or a page that is not the service's XML is a failed lookup, not "no rank".
        {"error status", false, rankingXml("<SD><POPULARITY TEXT=\"5\"/></SD>"),
         QStringLiteral("Unable to connect to Alexa Free API"), "500 Internal Server Error"},
        {"a parked domain's page", false, "<html><body><p>This domain is for sale</p></body></html>",
         QStringLiteral("Error reading from Alexa Response - please contact tech support.\r\nThe answer is not the "
                        "ranking service's XML")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpServer server([&c](const QByteArray&) { return HttpServer::ok(c.body, c.status); });
        forms().frmAlexa->serviceAddress =
            c.refuse ? QStringLiteral("http://127.0.0.1:1") : QStringLiteral("http://") + server.address();
        main()->SetClean(); // a run marks the campaign modified; no question before the next case
        main()->dxNewProjectClick(true);
        const qint64 id = addLink(QStringLiteral("f.example"));
        runAlexa();
        const QStringList shown = ui.takeTexts();
        ASSERT_EQ(shown.size(), 1);
        // startsWith, because a message may go on with details after the part checked.
        EXPECT_TRUE(shown[0].startsWith(c.message)) << shown[0].toStdString();
        EXPECT_EQ(field(id, QStringLiteral("Alexa")), QStringLiteral("50000001"));
        EXPECT_FALSE(forms().frmAlexa->isVisible());
    }
}

// Six sites, each answered after 100 ms. STOP after the first answer lets requests under way
// finish and be written but starts no new one. Continue then checks the rest, each site asked
// exactly once.
TEST_F(Checks, StopThenContinueGoesOnWithTheNextSite) {
    // Slow answers, so that STOP meets requests under way: they are written, no new one starts.
    HttpServer server([](const QByteArray&) {
        HttpServer::Reply r = HttpServer::ok(rankingXml("<SD><POPULARITY TEXT=\"5\"/></SD>"));
        r.delayMs = 100;
        return r;
    });
    serveRanking(server);
    for (int i = 0; i < 6; ++i)
        addLink(QStringLiteral("s%1.example").arg(i));
    ui.onModal(QStringLiteral("frmAlexa"), [&server](QDialog* d) {
        auto* w = static_cast<TfrmAlexa*>(d);
        ASSERT_TRUE(waitFor([w] { return w->checked() >= 1; }));
        w->cxSTOPClick();
        // inFlight at zero means every request under way has been answered and counted.
        ASSERT_TRUE(waitFor([w] { return w->inFlight() == 0; }));
        const size_t asked = server.requests().size();
        const qint64 at = w->checked();
        // checked equals the requests the server saw, so every answer that came in was written.
        EXPECT_EQ(at, qint64(asked)); // every request under way was written
        EXPECT_LT(at, 6);
        // 150 ms is longer than one answer's delay, so no request started while stopped.
        QTest::qWait(150);
        EXPECT_EQ(w->checked(), at);
        EXPECT_EQ(server.requests().size(), asked);
        EXPECT_TRUE(w->btnContinue->isVisibleTo(w));
        w->btnContinueClick();
        ASSERT_TRUE(waitFor([w] { return w->cxDone->isVisibleTo(w) && w->toBeChecked() == 0; }));
        EXPECT_EQ(w->checked(), 6);
        w->cxContinueClick();
    });
    main()->dxAlexaRankClick();
    EXPECT_EQ(campaign()
                  .RunQuery(QStringLiteral("SELECT COUNT(*) AS n FROM links WHERE Alexa = 5"))
                  ->FieldInteger(QStringLiteral("n")),
              6);
    EXPECT_EQ(server.requests().size(), 6u); // nothing asked twice
    EXPECT_LE(server.mostAtOnce(), 2);       // gentle with the one service
}

// 52 built-in phrases, from "/Submit" to "Suggest your URL". ASCII letter case is ignored, yet
// "äDD Site" does not find "Ädd site". A phrase's trailing space must be matched, an empty phrase
// finds nothing, and a CR LF in the page does not match a space.
TEST(KeyPhrases, SearchRules) {
    const QStringList builtIn = builtInKeyPhrases();
    EXPECT_EQ(builtIn.size(), 52);
    EXPECT_EQ(builtIn.first(), QStringLiteral("/Submit"));
    EXPECT_EQ(builtIn.last(), QStringLiteral("Suggest your URL"));
    const struct {
        const char* page;
        QStringList phrases;
        int result;
    } cases[] = {
        {"<div class=\"comments\">", builtIn, 1},
        {"<a href=\"/submit-site\">", builtIn, 1},
        {"please SUBMIT url here", {"Submit URL"}, 1},
        {"Ädd site", {"äDD Site"}, 0},
        {"submit url", {"submit url "}, 0},
        {"submit url x", {"submit url "}, 1},
        {"anything", {"", "nope"}, 0},
        {"submit\r\nurl", {"submit url"}, 0},
    };
    // The result is 1 when any phrase is found in the page and 0 when none is.
    for (const auto& c : cases)
        EXPECT_EQ(searchKeyPhrases(QString::fromUtf8(c.page), c.phrases), c.result) << c.page;
}

// run() opens the finder window and lets the caller act first. It presses Start only if Start is
// shown, waits up to 15 s for Done, then presses Done.
class FinderWindow : public Checks {
protected:
    TfrmSubmittable* win() const { return forms().frmSubmittable; }
    void run(const std::function<void(TfrmSubmittable*)>& beforeStart = {}) {
        ui.onModal(QStringLiteral("frmSubmittable"), [beforeStart](QDialog* d) {
            auto* w = static_cast<TfrmSubmittable*>(d);
            if (beforeStart)
                beforeStart(w);
            if (w->cxStart->isVisibleTo(w)) {
                w->cxStartClick();
                ASSERT_TRUE(waitFor([w] { return w->cxDone->isVisibleTo(w); }, 15000));
            }
            w->cxDoneClick();
        });
        main()->dxSubmittableClick();
    }
};

// Verdicts are 1 for a phrase found, 0 for none, and -2 for an unreachable site. A 404 page is
// still searched, and a redirect is judged on /found where it ends. The totals are 3 found, 1 not
// found and 2 errors.
TEST_F(FinderWindow, ResultCodesForFoundNotFoundErrorsAndUnreachable) {
    HttpServer server([](const QByteArray& line) {
        if (line.startsWith("GET /found"))
            return HttpServer::ok("<p>Please Submit URL</p>");
        if (line.startsWith("GET /err404"))
            return HttpServer::ok("add your site", "404 Not Found");
        if (line.startsWith("GET /moved"))
            return HttpServer::ok("gone", "301 Moved", "Location: /found\r\n");
        if (line.startsWith("GET /silent"))
            return HttpServer::Reply{HttpServer::Behaviour::Silent, {}};
        return HttpServer::ok("nothing to see");
    });
    const QString host = server.address();
    const qint64 found = addLink(host + QStringLiteral("/found"));
    const qint64 notFound = addLink(host + QStringLiteral("/plain"));
    const qint64 e404 = addLink(host + QStringLiteral("/err404"));
    const qint64 moved = addLink(host + QStringLiteral("/moved"));
    // Port 1 refuses, as does the silent path once the 2 s silence limit passes.
    const qint64 refused = addLink(QStringLiteral("127.0.0.1:1"));
    const qint64 silent = addLink(host + QStringLiteral("/silent"));
    run();
    EXPECT_EQ(field(found, QStringLiteral("FoundKeyText")), QStringLiteral("1"));
    EXPECT_EQ(field(notFound, QStringLiteral("FoundKeyText")), QStringLiteral("0"));
    EXPECT_EQ(field(e404, QStringLiteral("FoundKeyText")), QStringLiteral("1"));
    EXPECT_EQ(field(moved, QStringLiteral("FoundKeyText")), QStringLiteral("1")); // judged where it ended
    EXPECT_EQ(field(refused, QStringLiteral("FoundKeyText")), QStringLiteral("-2"));
    EXPECT_EQ(field(silent, QStringLiteral("FoundKeyText")), QStringLiteral("-2"));
    EXPECT_EQ(win()->found(), 3);
    EXPECT_EQ(win()->notFound(), 1);
    EXPECT_EQ(win()->errors(), 2);
    EXPECT_EQ(win()->labErrors->text(), QStringLiteral("2"));
    EXPECT_TRUE(main()->isDirty());
}

// The one link is already checked, so Start is hidden. Yes to Reset makes it checkable again and
// shows Start. The phrase is changed before the run starts.
TEST_F(FinderWindow, FullyCheckedCampaignOffersResetOnly) {
    addLink(QStringLiteral("x.example"), 1, 50000001, 1);
    run([this](TfrmSubmittable* w) {
        EXPECT_FALSE(w->cxStart->isVisibleTo(w));
        ui.answer(true);
        w->cxResetClick();
        EXPECT_EQ(ui.takeTexts(), QStringList{"Are you sure that you want to Reset all records?"});
        EXPECT_EQ(w->toBeChecked(), 1);
        EXPECT_EQ(w->found(), 0);
        EXPECT_TRUE(w->cxStart->isVisibleTo(w));
        w->memKeyText->setPlainText(QStringLiteral("never matches"));
    });
    // The one site of the run could not be reached: the run says so at its end.
    EXPECT_EQ(ui.takeTexts(), QStringList{Finder::allFailedMessage()});
    EXPECT_EQ(campaign().RunQuery(QStringLiteral("SELECT FoundKeyText FROM links"))->FieldText(QStringLiteral("FoundKeyText")),
              QStringLiteral("-2"));
}

// The phrase file is written only after an edit, with CR LF line ends. A file with bare CR or LF
// ends reads back as separate phrases. After the file is deleted, the window keeps the phrases it
// already had.
TEST_F(FinderWindow, PhraseFileIsWrittenOnlyWhenEditedAndReadBack) {
    addLink(QStringLiteral("y.example"), 1, 50000001, 0);
    const QString file = TfrmSubmittable::phraseFilePath();
    run([](TfrmSubmittable*) {});
    EXPECT_FALSE(QFile::exists(file));
    run([](TfrmSubmittable* w) { w->memKeyText->setPlainText(QStringLiteral("one\ntwo ")); });
    // The text "one\ntwo " is stored with CR LF after each line, and the trailing space is kept.
    EXPECT_EQ(readFile(file), QByteArray("one\r\ntwo \r\n"));
    writeFile(file, "three\rfour\n");
    run([](TfrmSubmittable* w) { EXPECT_EQ(w->phrases(), (QStringList{"three", "four"})); });
    QFile::remove(file);
    // Deleting the file does not clear the phrases loaded on the earlier run.
    run([](TfrmSubmittable* w) { EXPECT_EQ(w->phrases(), (QStringList{"three", "four"})); });
    // Unreadable and unwritable phrase files (a folder in its place fails for every user).
    QDir().mkdir(file);
    run([](TfrmSubmittable* w) { w->memKeyText->setPlainText(QStringLiteral("five")); });
    // The folder in place of the file gives one load error and one save error, in that order.
    EXPECT_EQ(ui.takeTexts(), (QStringList{QStringLiteral("Unable to Load phrase file: ") + file +
                                               QStringLiteral("\r\n\r\nPlease check file permissions!"),
                                           // Saving names what is in the way, not the permissions.
                                           QStringLiteral("Unable to Save phrase file: ") + file +
                                               QStringLiteral("\r\n\r\nIs a directory.")}));
}

// ---- The core of the checks, without windows ----

namespace {

// A campaign database of its own, as the command line uses it.
class CampaignDb {
public:
    // c.vtc in its own temporary folder, with the links table as the campaign schema defines it.
    CampaignDb() {
        db = TSQLiteDatabase::OpenDatabase(dir.filePath(QStringLiteral("c.vtc")));
        db->RunStatement(campaign::linksTableStatement());
    }
    // Each site starts with Alexa 50000001 and with Backlinks and FoundKeyText at -1. These are
    // the values the tests compare against after a run.
    qint64 add(const QString& domain) {
        db->RunStatement(
            QStringLiteral("INSERT INTO links (SourceDomain,Category,Alexa,Backlinks,FoundKeyText) "
                           "VALUES (?,1,50000001,-1,-1)"),
            {domain});
        return db->LastInsertRowId();
    }
    // column is spliced into the SQL as it stands; the callers pass fixed column names.
    QString field(qint64 id, const char* column) const {
        return db
            ->RunQuery(
                QStringLiteral("SELECT %1 AS v FROM links WHERE ID=%2").arg(QLatin1String(column)).arg(id))
            ->FieldText(QStringLiteral("v"));
    }
    qint64 count(const char* where) const {
        return db->RunQuery(QStringLiteral("SELECT COUNT(*) AS n FROM links WHERE ") + QLatin1String(where))
            ->FieldInteger(QStringLiteral("n"));
    }
    QTemporaryDir dir;
    std::unique_ptr<TSQLiteDatabase> db;
};

// Connect and silence time-outs of 2 s each, so failing fetches end quickly.
FetchSettings quick() {
    FetchSettings s;
    s.connectTimeoutMs = 2000;
    s.silenceTimeoutMs = 2000;
    return s;
}

// Starts one fetch on a fresh engine and handles events until its callback sets done, for up to 20
// s. The elapsed time goes into ms when a pointer is given.
FetchResult fetchOne(const FetchSettings& settings, const QString& url, qint64* ms = nullptr) {
    FetchEngine engine(settings);
    FetchResult result;
    bool done = false;
    QElapsedTimer clock;
    clock.start();
    engine.get(url, [&](const FetchResult& r) {
        result = r;
        done = true;
    });
    // On a 20 s time-out the failure names the URL, and the default result is returned.
    EXPECT_TRUE(waitFor([&] { return done; }, 20000)) << url.toStdString();
    if (ms)
        *ms = clock.elapsed();
    return result;
}

} // namespace

// Silence counts from the last byte, not from the start. Four bytes 600 ms apart take about 2 s
// yet pass a 1 s silence limit, while a server that sends nothing fails after about 1 s.
TEST(FetchEngine, SilenceIsTimeSinceTheLastByte) {
    HttpServer server([](const QByteArray& line) {
        HttpServer::Reply r = HttpServer::ok("abcd");
        if (line.contains("/trickle")) {
            r.behaviour = HttpServer::Behaviour::Trickle;
            r.trickleMs = 600;
        } else if (line.contains("/stall")) {
            r.behaviour = HttpServer::Behaviour::Silent;
        }
        return r;
    });
    FetchSettings s = quick();
    s.silenceTimeoutMs = 1000;
    // Four bytes over about 2 s: past the time-out in all, but never silent for that long.
    qint64 ms = 0;
    const FetchResult trickled = fetchOne(s, server.address() + QStringLiteral("/trickle"), &ms);
    EXPECT_TRUE(trickled.ok) << trickled.error.toStdString();
    EXPECT_EQ(trickled.body, QByteArray("abcd"));
    EXPECT_GE(ms, 1500);
    const FetchResult stalled = fetchOne(s, server.address() + QStringLiteral("/stall"), &ms);
    EXPECT_FALSE(stalled.ok);
    // Under 2 s, so the 1 s silence limit ended it, not the 2 s connect time-out.
    EXPECT_GE(ms, 950);
    EXPECT_LT(ms, 2000);
}

// Stored paths are sent percent-encoded, byte by byte in UTF-8; for example é becomes %C3%A9 and #
// becomes %23.
TEST(FetchEngine, RequestLineHeadersAndCap) {
    HttpServer server([](const QByteArray& line) {
        return HttpServer::ok(QByteArray(line.contains("/big") ? 1025 : 1024, 'x'));
    });
    FetchSettings s = quick();
    s.maxBody = 1024;
    const struct {
        const char* stored;
        const char* requested;
    } cases[] = {
        {"/a#b", "GET /a%23b HTTP/1.1\r\n"},
        {"/a b", "GET /a%20b HTTP/1.1\r\n"},
        {"/q?x=\"<{|}>\"", "GET /q?x=%22%3C%7B%7C%7D%3E%22 HTTP/1.1\r\n"},
        {"/caf\u00e9", "GET /caf%C3%A9 HTTP/1.1\r\n"},
    };
    for (const auto& c : cases) {
        const FetchResult r = fetchOne(s, server.address() + QString::fromUtf8(c.stored));
        EXPECT_TRUE(r.ok) << c.stored;
        // The assertion message prints the whole request line that was received.
        EXPECT_TRUE(server.requests().back().startsWith(c.requested))
            << server.requests().back().toStdString();
    }
    // A browser's agent, every encoding libcurl knows, and no cookie a site did not set.
    EXPECT_TRUE(server.requests().back().contains("\r\nUser-Agent: Mozilla/5.0 "));
    EXPECT_TRUE(server.requests().back().contains("\r\nAccept-Encoding: "));
    EXPECT_TRUE(server.requests().back().contains("gzip"));
    EXPECT_FALSE(server.requests().back().contains("\r\nCookie:"));
    // The cap: 1,024 bytes pass, 1,025 fail as too big.
    const FetchResult big = fetchOne(s, server.address() + QStringLiteral("/big"));
    EXPECT_FALSE(big.ok);
    // tooBig tells a body over maxBody apart from other failures.
    EXPECT_TRUE(big.tooBig);
    // hostOf lowers the case and drops the port and path: Example.COM:8080/path gives example.com.
    EXPECT_EQ(hostOf(QStringLiteral("Example.COM:8080/path")), QStringLiteral("example.com"));
}

// Eight requests to one host, each answered after 150 ms. The most at once is the smaller of
// connections and perHost; for example 8 connections with 2 per host give 2.
TEST(FetchEngine, ConnectionsAndPerHostLimit) {
    const struct { int connections, perHost, most; } cases[] = {{4, 8, 4}, {8, 2, 2}, {1, 2, 1}};
    for (const auto& c : cases) {
        HttpServer one([](const QByteArray&) {
            HttpServer::Reply r = HttpServer::ok("ok");
            r.delayMs = 150;
            return r;
        });
        FetchSettings s = quick();
        s.connections = c.connections;
        s.perHost = c.perHost;
        FetchEngine engine(s);
        int done = 0;
        for (int i = 0; i < 8; ++i)
            engine.get(one.address() + QStringLiteral("/%1").arg(i), [&done](const FetchResult& r) {
                EXPECT_TRUE(r.ok);
                ++done;
            });
        // All eight callbacks must fire before the peak is read.
        ASSERT_TRUE(waitFor([&done] { return done == 8; }));
        EXPECT_EQ(one.mostAtOnce(), c.most) << c.connections << " " << c.perHost;
    }
}

namespace {
// Pages for the finder core. Each reply is delayed 30 ms, so fetches overlap when more than one
// connection is allowed.
HttpServer::Reply page(const QByteArray& line) {
    HttpServer::Reply r;
    if (line.contains("/found"))
        r = HttpServer::ok("<p>Please Submit URL</p>");
    else if (line.contains("/e404"))
        r = HttpServer::ok("add your site", "404 Not Found");
    else if (line.contains("/moved"))
        r = HttpServer::ok("gone", "301 Moved", "Location: /found\r\n");
    else if (line.contains("/half")) {
        r = HttpServer::ok(QByteArray(4000, 'h'));
        r.behaviour = HttpServer::Behaviour::CloseMidBody;
    } else if (line.contains("/comments"))
        r = HttpServer::ok("<div class=\"Comments\">");
    else if (line.contains("/split"))
        r = HttpServer::ok("submit\r\nurl");
    else
        r = HttpServer::ok("nothing to see");
    r.delayMs = 30;
    return r;
}
} // namespace

// Three rounds of seven pages plus one refused port make 22 sites. With 1 connection or with 8 the
// verdicts match the table. The counts come to 3×4 = 12 found, 3×2 = 6 not found, and 3×1 + 1 = 4
// errors.
TEST(FinderCore, ConcurrentVerdictsEqualTheSequentialOnes) {
    HttpServer server(page);
    const struct {
        const char* path;
        int verdict;
    } table[] = {{"/found", 1}, {"/plain", 0},    {"/e404", 1}, {"/moved", 1},
                 {"/half", -2}, {"/comments", 1}, {"/split", 0}};
    for (int connections : {1, 8}) {
        SCOPED_TRACE(connections);
        CampaignDb c;
        std::vector<std::pair<qint64, int>> expected;
        for (int round = 0; round < 3; ++round)
            for (const auto& t : table)
                expected.emplace_back(c.add(server.address() + QString::fromUtf8(t.path)), t.verdict);
        expected.emplace_back(c.add(QStringLiteral("127.0.0.1:1")), -2); // refused
        FetchSettings s = quick();
        s.connections = connections;
        // perHost is 8, so with 8 connections all of them can reach the one server.
        s.perHost = 8;
        int progress = 0;
        FinderCounts counts;
        QString message;
        // The progress callback expects n.checked to rise by exactly one on each call.
        EXPECT_EQ(
            Finder::run(
                c.db.get(), builtInKeyPhrases(), s,
                [&progress](const QString&, int, const FinderCounts& n) { EXPECT_EQ(n.checked, ++progress); },
                &counts, &message),
            Finder::Outcome::Finished);
        for (const auto& [id, verdict] : expected)
            EXPECT_EQ(c.field(id, "FoundKeyText"), QString::number(verdict)) << id;
        EXPECT_EQ(counts.checked, qint64(expected.size()));
        EXPECT_EQ(counts.toBeChecked, 0);
        EXPECT_EQ(counts.found, 12);
        EXPECT_EQ(counts.notFound, 6);
        EXPECT_EQ(counts.errors, 4);
        // No message, because some sites were reached.
        EXPECT_TRUE(message.isEmpty()) << message.toStdString();
    }
}

// Three refused sites: the run still finishes, every verdict is -2, and the message says no site
// could be reached.
TEST(FinderCore, AllFailedIsSaidAtTheEnd) {
    CampaignDb c;
    for (int i = 0; i < 3; ++i)
        c.add(QStringLiteral("127.0.0.1:1/%1").arg(i));
    QString message;
    EXPECT_EQ(Finder::run(c.db.get(), builtInKeyPhrases(), quick(), {}, nullptr, &message),
              Finder::Outcome::Finished);
    EXPECT_EQ(message, QStringLiteral("No site could be reached: check the internet connection"));
    EXPECT_EQ(c.count("FoundKeyText=-2"), 3);
}

TEST(FinderCore, AReadOnlyPhraseFileIsKept) {
    QTemporaryDir dir;
    const QString file = Finder::phraseFile(dir.path());
    // The first save succeeds and writes "one" with CR LF.
    ASSERT_TRUE(Finder::savePhrases(file, {QStringLiteral("one")}));
    QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    EXPECT_FALSE(Finder::savePhrases(file, {QStringLiteral("two")})); // also when run as root
    // The refused save leaves the old bytes, which still load as one phrase.
    EXPECT_EQ(readFile(file), QByteArray("one\r\n"));
    QStringList phrases;
    EXPECT_TRUE(Finder::loadPhrases(file, phrases));
    EXPECT_EQ(phrases, QStringList{"one"});
}

// The window reports the refused save with a permissions message, and the file keeps its bytes.
TEST_F(FinderWindow, ReadOnlyPhraseFileRefusesTheSave) {
    addLink(QStringLiteral("y.example"), 1, 50000001, 0);
    const QString file = TfrmSubmittable::phraseFilePath();
    writeFile(file, "kept\r\n");
    QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    run([](TfrmSubmittable* w) { w->memKeyText->setPlainText(QStringLiteral("changed")); });
    EXPECT_EQ(ui.takeTexts(), QStringList{QStringLiteral("Unable to Save phrase file: ") + file +
                                          QStringLiteral("\r\n\r\nPlease check file permissions!")});
    EXPECT_EQ(readFile(file), QByteArray("kept\r\n"));
}

// STOP by mouse while sites are being fetched: they are completed and written, nothing new
// starts, and the window answered the click meanwhile; CONTINUE then checks the rest.
TEST_F(FinderWindow, StopWithSitesInFlightThenContinue) {
    // Twelve sites, each answered after 300 ms, with 4 connections. STOP clicked once 4 requests
    // are under way is taken within 100 ms, before anything is counted. The 4 are then written as
    // found, and no request is made for 400 ms. Continue finishes all 12, never more than 4 at
    // once.
    HttpServer server([](const QByteArray&) {
        HttpServer::Reply r = HttpServer::ok("Submit URL");
        r.delayMs = 300;
        return r;
    });
    for (int i = 0; i < 12; ++i)
        addLink(server.address() + QStringLiteral("/%1").arg(i));
    // Raised to 8 so the per-host limit does not hold the run below 4 connections to this one
    // server.
    win()->fetch.perHost = 8;
    ui.onModal(QStringLiteral("frmSubmittable"), [this, &server](QDialog* d) {
        auto* w = static_cast<TfrmSubmittable*>(d);
        w->spnConnections->setValue(4);
        QTest::mouseClick(w->cxStart, Qt::LeftButton);
        // Waits until the server is busy with 4 requests, which fills every connection.
        ASSERT_TRUE(waitFor([&server] { return server.busy() >= 4; }, 5000));
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(w->cxSTOP, Qt::LeftButton);
        // The click must return within 100 ms while the 4 answers are still 300 ms away.
        EXPECT_LT(clock.elapsed(), 100);
        EXPECT_TRUE(w->btnContinue->isVisibleTo(w));
        EXPECT_EQ(w->checked(), 0);
        ASSERT_TRUE(waitFor([w] { return w->inFlight() == 0; }));
        const size_t asked = server.requests().size();
        // Exactly the 4 requests under way at STOP were made.
        EXPECT_EQ(asked, 4u);
        EXPECT_EQ(w->checked(), 4);
        EXPECT_EQ(campaign()
                      .RunQuery(QStringLiteral("SELECT COUNT(*) AS n FROM links WHERE FoundKeyText=1"))
                      ->FieldInteger(QStringLiteral("n")),
                  4);
        QTest::qWait(400);
        EXPECT_EQ(server.requests().size(), asked);
        EXPECT_EQ(w->labProcessed->text(), QStringLiteral("4"));
        QTest::mouseClick(w->btnContinue, Qt::LeftButton);
        ASSERT_TRUE(waitFor([w] { return w->cxDone->isVisibleTo(w); }));
        EXPECT_EQ(w->found(), 12);
        EXPECT_EQ(w->ProgressBar1->value(), 12);
        QTest::mouseClick(w->cxDone, Qt::LeftButton);
    });
    main()->dxSubmittableClick();
    EXPECT_EQ(server.requests().size(), 12u);
    EXPECT_EQ(server.mostAtOnce(), 4);
}

// With one connection every site's verdict is written on its own, and a write may wait long for
// the disk or for another program reading the campaign. The window answers meanwhile: here a second
// connection holds a read lock, so the verdicts cannot be committed until the test lets go of it.
TEST_F(FinderWindow, OneConnectionAnswersWhileTheWriteWaits) {
    HttpServer server([](const QByteArray&) {
        HttpServer::Reply r = HttpServer::ok("Submit URL");
        r.delayMs = 150;
        return r;
    });
    addLink(server.address() + QStringLiteral("/a"));
    addLink(server.address() + QStringLiteral("/b"));
    // A second connection opens a transaction and reads, holding the shared lock that keeps the
    // window's writes from committing until the COMMIT below.
    auto reader = TSQLiteDatabase::OpenDatabase(campaign().path());
    reader->RunStatement(QStringLiteral("BEGIN"));
    reader->RunQuery(QStringLiteral("SELECT COUNT(*) AS n FROM links"));
    ui.onModal(QStringLiteral("frmSubmittable"), [&](QDialog* d) {
        auto* w = static_cast<TfrmSubmittable*>(d);
        // One connection, so every verdict is written on its own.
        w->spnConnections->setValue(1);
        QTest::mouseClick(w->cxStart, Qt::LeftButton);
        // Both pages are in; their verdicts wait for the lock.
        ASSERT_TRUE(waitFor([&server] { return server.requests().size() == 2 && server.busy() == 0; }, 5000));
        QElapsedTimer clock;
        clock.start();
        // 300 ms with both verdicts blocked. STOP must still be taken within the second counted
        // from the start of this wait.
        QTest::qWait(300);
        QTest::mouseClick(w->cxSTOP, Qt::LeftButton);
        EXPECT_TRUE(w->btnContinue->isVisibleTo(w));
        EXPECT_LT(clock.elapsed(), 1000);
        EXPECT_TRUE(w->isVisible());
        // Verdicts not yet committed are not counted.
        EXPECT_EQ(w->checked(), 0);
        // Letting go of the read lock lets both verdicts be written.
        reader->RunStatement(QStringLiteral("COMMIT"));
        ASSERT_TRUE(waitFor([w] { return w->checked() == 2 && w->inFlight() == 0; }, 5000));
        EXPECT_EQ(w->labProcessed->text(), QStringLiteral("2"));
        QTest::mouseClick(w->btnContinue, Qt::LeftButton);
        ASSERT_TRUE(waitFor([w] { return w->cxDone->isVisibleTo(w); }));
        QTest::mouseClick(w->cxDone, Qt::LeftButton);
    });
    main()->dxSubmittableClick();
    // No message box came out of the wait.
    EXPECT_EQ(ui.takeTexts(), QStringList());
    EXPECT_EQ(campaign()
                  .RunQuery(QStringLiteral("SELECT COUNT(*) AS n FROM links WHERE FoundKeyText=1"))
                  ->FieldInteger(QStringLiteral("n")),
              2);
}

// 200,000 open elements fail at the 64-level depth limit, and a 10 MiB answer fails at the
// 1,048,576-byte size limit, both within a second together. Counting ALEXA, 64 levels pass and 65
// fail. A declared ISO-8859-1 encoding is honoured.
TEST(RankingAnswer, HostileAndForeignAnswers) {
    QByteArray nested = "<?xml version=\"1.0\"?><ALEXA>";
    for (int i = 0; i < 200000; ++i)
        nested += "<a>";
    QByteArray huge = "<?xml version=\"1.0\"?><ALEXA><SD>";
    while (huge.size() < 10 * 1024 * 1024)
        huge += "<e/>";
    huge += "</SD></ALEXA>";
    QByteArray deep65 = "<ALEXA>", deep64 = "<ALEXA>";
    for (int i = 1; i < 65; ++i)
        deep65 += "<a>";
    for (int i = 1; i < 64; ++i)
        deep64 += "<a>";
    for (int i = 1; i < 64; ++i)
        deep64 += "</a>";
    deep64 += "</ALEXA>";
    // The Latin-1 bytes \xe9 and \xe8 are read by the declared encoding as é and è.
    const QByteArray latin1 =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<ALEXA><SD><SITE DESC=\"Caf\xe9 cr\xe8me\"/>"
        "<POPULARITY TEXT=\"12\"/></SD></ALEXA>";
    RankingAnswer a;
    QString error;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(parseRankingAnswer(nested, a, error));
    EXPECT_EQ(error, QStringLiteral("The answer is nested deeper than 64 levels"));
    EXPECT_FALSE(parseRankingAnswer(huge, a, error));
    EXPECT_EQ(error, QStringLiteral("The answer is larger than 1048576 bytes"));
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_FALSE(parseRankingAnswer(deep65, a, error));
    EXPECT_TRUE(parseRankingAnswer(deep64, a, error)) << error.toStdString();
    ASSERT_TRUE(parseRankingAnswer(latin1, a, error)) << error.toStdString();
    EXPECT_EQ(a.description, QStringLiteral("Caf\u00e9 cr\u00e8me"));
    EXPECT_EQ(a.rank, QStringLiteral("12"));
}

// The same limits through a whole lookup run. A refused answer leaves the site at 50000001 with
// its message. The Latin-1 answer, which has no POPULARITY, stores 50000000 and its description.
// The # in the domain is sent as %23.
TEST(RankLookupCore, AnswersFromTheServiceAreReadSafely) {
    QByteArray nested = "<ALEXA>";
    for (int i = 0; i < 200000; ++i)
        nested += "<a>";
    QByteArray huge = "<ALEXA><SD>";
    while (huge.size() < 10 * 1024 * 1024)
        huge += "<e/>";
    huge += "</SD></ALEXA>";
    const struct {
        const char* name;
        QByteArray body;
        RankLookup::Outcome outcome;
        QString message, description;
    } cases[] = {
        {"nested", nested, RankLookup::Outcome::ParseFailed,
         QStringLiteral(
             "Error reading from Alexa Response - please contact tech support.\r\nThe answer is nested "
             "deeper than 64 levels"),
         QString()},
        {"huge", huge, RankLookup::Outcome::ParseFailed,
         QStringLiteral(
             "Error reading from Alexa Response - please contact tech support.\r\nThe answer is larger "
             "than 1048576 bytes"),
         QString()},
        {"latin1",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<ALEXA><SD><SITE DESC=\"Caf\xe9 "
         "cr\xe8me\"/></SD></ALEXA>",
         RankLookup::Outcome::Finished, QString(), QStringLiteral("Caf\u00e9 cr\u00e8me")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpServer server([&c](const QByteArray&) { return HttpServer::ok(c.body); });
        CampaignDb db;
        // The domain contains #, so the request line shows how it is encoded.
        const qint64 id = db.add(QStringLiteral("c#d.example"));
        QString message;
        // No progress callback and no counts are passed; only the outcome and the message are
        // checked.
        EXPECT_EQ(RankLookup::run(db.db.get(), QStringLiteral("http://") + server.address(), quick(), {},
                                  nullptr, &message),
                  c.outcome);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(db.field(id, "Description"), c.description);
        EXPECT_EQ(db.field(id, "Alexa"),
                  c.outcome == RankLookup::Outcome::Finished ? "50000000" : "50000001");
        EXPECT_TRUE(
            server.requests().front().startsWith("GET /data?cli=10&dat=s&url=c%23d.example HTTP/1.1\r\n"));
    }
}

// The ranks wait for their write while another program reads the campaign (its read lock keeps
// them from being committed). The window answers meanwhile: STOP by mouse is taken at once, and
// the ranks are counted only once they are written.
TEST_F(Checks, RankingWindowAnswersWhileTheWriteWaits) {
    // Two sites, each answered at once with rank 5.
    HttpServer server([](const QByteArray&) { return HttpServer::ok(rankingXml("<SD><POPULARITY TEXT=\"5\"/></SD>")); });
    serveRanking(server);
    const qint64 a = addLink(QStringLiteral("a.example"));
    const qint64 b = addLink(QStringLiteral("b.example"));
    auto reader = TSQLiteDatabase::OpenDatabase(campaign().path());
    reader->RunStatement(QStringLiteral("BEGIN"));
    reader->RunQuery(QStringLiteral("SELECT COUNT(*) AS n FROM links"));
    ui.onModal(QStringLiteral("frmAlexa"), [&](QDialog* d) {
        auto* w = static_cast<TfrmAlexa*>(d);
        // Both answers are in, and their writes now wait for the reader's lock.
        ASSERT_TRUE(waitFor([&server] { return server.requests().size() == 2 && server.busy() == 0; }, 5000));
        // The loop turns while the ranks wait: a timer's lateness is its measure.
        StallMeter meter;
        QTest::qWait(400);
        QTest::mouseClick(w->cxSTOP, Qt::LeftButton);
        QTest::qWait(50);
        meter.stop();
        // No tick came more than 150 ms late while the writes waited.
        EXPECT_LT(meter.longestMs, 150);
        EXPECT_TRUE(w->btnContinue->isVisibleTo(w));
        // Ranks not yet written are neither counted nor shown.
        EXPECT_EQ(w->checked(), 0);
        EXPECT_EQ(w->labProcessed->text(), QStringLiteral("0"));
        reader->RunStatement(QStringLiteral("COMMIT"));
        // After COMMIT both ranks are written and counted.
        ASSERT_TRUE(waitFor([w] { return w->checked() == 2 && w->inFlight() == 0; }, 5000));
        EXPECT_EQ(w->labProcessed->text(), QStringLiteral("2"));
        QTest::mouseClick(w->btnContinue, Qt::LeftButton);
        ASSERT_TRUE(waitFor([w] { return w->cxDone->isVisibleTo(w); }));
        QTest::mouseClick(w->cxDone, Qt::LeftButton);
    });
    main()->dxAlexaRankClick();
    EXPECT_EQ(ui.takeTexts(), QStringList());
    EXPECT_EQ(field(a, QStringLiteral("Alexa")), QStringLiteral("5"));
    EXPECT_EQ(field(b, QStringLiteral("Alexa")), QStringLiteral("5"));
}

// Closing the window while ranks wait for their write: they are written before it goes (here once
// the other program lets go of its read lock), not dropped with the run.
TEST_F(Checks, ClosingTheRankingWindowWritesTheRanksInHand) {
    // Two sites answered with rank 9, with the campaign read-locked by a second connection.
    HttpServer server([](const QByteArray&) { return HttpServer::ok(rankingXml("<SD><POPULARITY TEXT=\"9\"/></SD>")); });
    serveRanking(server);
    const qint64 a = addLink(QStringLiteral("a.example"));
    const qint64 b = addLink(QStringLiteral("b.example"));
    auto reader = TSQLiteDatabase::OpenDatabase(campaign().path());
    reader->RunStatement(QStringLiteral("BEGIN"));
    reader->RunQuery(QStringLiteral("SELECT COUNT(*) AS n FROM links"));
    std::thread release;
    ui.onModal(QStringLiteral("frmAlexa"), [&](QDialog* d) {
        auto* w = static_cast<TfrmAlexa*>(d);
        ASSERT_TRUE(waitFor([&server] { return server.requests().size() == 2 && server.busy() == 0; }, 5000));
        QTest::qWait(100);
        EXPECT_EQ(w->checked(), 0);
        // Another thread lets go of the read lock 300 ms later, while close() below waits for the
        // ranks to be written.
        release = std::thread([&reader] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            reader->RunStatement(QStringLiteral("COMMIT"));
        });
        // Closing while both ranks are still unwritten.
        w->close();
    });
    main()->dxAlexaRankClick();
    // Joined only if started, since an ASSERT failing earlier in the script returns before the
    // thread exists.
    if (release.joinable())
        release.join();
    EXPECT_EQ(ui.takeTexts(), QStringList());
    // Both ranks were written during the close and not dropped.
    EXPECT_EQ(field(a, QStringLiteral("Alexa")), QStringLiteral("9"));
    EXPECT_EQ(field(b, QStringLiteral("Alexa")), QStringLiteral("9"));
}
