// The ranking lookup's writes: they wait for the disk and for other programs' locks on a worker,
// never on the loop, and a rank that cannot be written is told, never dropped without a word.
#include "campaign/CampaignSchema.h"
#include "checks/Finder.h"
#include "checks/LinkVerifier.h"
#include "checks/RankLookup.h"
#include "db/SQLiteTable.h"
#include "support/HttpServer.h"
#include "support/StallMeter.h"
#include "support/SmallDisk.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

const QString kWriteError = QStringLiteral("Error writing to Database - please contact tech support.\r\n");

QByteArray rankingAnswer(const QByteArray& rank) {
    return "<?xml version=\"1.0\"?><ALEXA><SD><POPULARITY TEXT=\"" + rank + "\"/></SD></ALEXA>";
}

// Each site's rank is the number in its name: site7.example ranks 7.
HttpServer::Reply rankOfName(const QByteArray& line) {
    const int at = line.indexOf("url=site") + 8;
    return HttpServer::ok(rankingAnswer(line.mid(at, line.indexOf(".example") - at)));
}

std::unique_ptr<TSQLiteDatabase> makeCampaign(const QString& file, int sites) {
    auto db = TSQLiteDatabase::OpenDatabase(file);
    db->RunStatement(campaign::linksTableStatement());
    for (int i = 1; i <= sites; ++i)
        db->RunStatement(
            QStringLiteral("INSERT INTO links (SourceDomain,Category,Alexa,Backlinks,FoundKeyText) "
                           "VALUES (?,1,50000001,-1,-1)"),
            {QStringLiteral("site%1.example").arg(i)});
    return db;
}

qint64 count(TSQLiteDatabase& db, const QString& where) {
    return db.RunQuery(QStringLiteral("SELECT COUNT(*) FROM links WHERE ") + where)->value(0, 0).toLongLong();
}

FetchSettings oneConnection() {
    FetchSettings s = RankLookup::defaultSettings();
    s.connections = 1;
    s.perHost = 1;
    s.connectTimeoutMs = 3000;
    s.silenceTimeoutMs = 3000;
    return s;
}

} // namespace

// Another program holds the campaign's write lock for a second: every rank waits for it, and the
// loop goes on turning meanwhile (one connection: before, each site's write waited on the loop).
TEST(RankWrites, ALockHeldElsewhereDoesNotStopTheLoop) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("c.vtc"));
    auto db = makeCampaign(file, 4);
    HttpServer server(rankOfName);
    auto other = TSQLiteDatabase::OpenDatabase(file);
    other->RunStatement(QStringLiteral("BEGIN IMMEDIATE"));
    std::atomic<bool> released{false};
    std::thread holder([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        released = true;
        other->RunStatement(QStringLiteral("COMMIT"));
    });
    StallMeter meter;
    QString message;
    qint64 checked = 0;
    bool answeredWhileLocked = false;
    const RankLookup::Outcome outcome = RankLookup::run(
        db.get(), QStringLiteral("http://") + server.address(), oneConnection(),
        [&](const QString&, qint64, qint64) { answeredWhileLocked = answeredWhileLocked || !released; },
        &checked, &message);
    holder.join();
    EXPECT_EQ(outcome, RankLookup::Outcome::Finished) << message.toStdString();
    EXPECT_FALSE(answeredWhileLocked) << "a rank was counted before it could be written";
    EXPECT_LT(meter.longestMs, 250) << "the loop waited for the lock";
    EXPECT_EQ(checked, 4);
    EXPECT_EQ(count(*db, QStringLiteral("Alexa = CAST(substr(SourceDomain, 5, 1) AS INTEGER)")), 4);
}

// The write fails: on a full disk, or against a lock held longer than the campaign waits. The run
// says so, counts no site it did not write, and the sites stay to be looked up; with the cause
// gone, the next run ranks them all.
TEST(RankWrites, AFailedWriteIsToldAndTheSitesStayToBeLookedUp) {
    QTemporaryDir dir;
    SmallDisk disk(dir.filePath(QStringLiteral("small")), 512);
    const struct {
        const char* name;
        bool fullDisk;
        QString cause;
    } cases[] = {
        {"full disk", true, QStringLiteral("The disk is full: ")},
        {"locked", false, QStringLiteral("database is locked")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fullDisk && !disk.mounted) {
            std::printf("full disk not tried: cannot mount a small tmpfs: %s\n", qPrintable(disk.why));
            continue;
        }
        const QString file = (c.fullDisk ? disk.path() : dir.path()) + QStringLiteral("/%1.vtc").arg(c.name);
        auto db = makeCampaign(file, 5);
        HttpServer server(rankOfName);
        std::unique_ptr<TSQLiteDatabase> other;
        if (c.fullDisk) {
            disk.fill();
        } else {
            other = TSQLiteDatabase::OpenDatabase(file);
            other->RunStatement(QStringLiteral("BEGIN IMMEDIATE"));
        }
        QString message;
        qint64 checked = -1;
        int told = 0;
        const RankLookup::Outcome outcome = RankLookup::run(
            db.get(), QStringLiteral("http://") + server.address(), oneConnection(),
            [&](const QString&, qint64, qint64) { ++told; }, &checked, &message);
        EXPECT_EQ(outcome, RankLookup::Outcome::WriteFailed);
        EXPECT_TRUE(message.startsWith(kWriteError)) << message.toStdString();
        EXPECT_TRUE(message.contains(c.cause)) << message.toStdString();
        EXPECT_GE(server.requests().size(), 1u);
        // Every site the run counted is written, and every other one is still to be looked up.
        EXPECT_EQ(checked, told);
        EXPECT_EQ(count(*db, QStringLiteral("Alexa <> 50000001")), checked);
        if (c.fullDisk)
            disk.clear();
        else
            other->RunStatement(QStringLiteral("COMMIT"));
        EXPECT_EQ(RankLookup::run(db.get(), QStringLiteral("http://") + server.address(), oneConnection(), {},
                                  &checked, &message),
                  RankLookup::Outcome::Finished)
            << message.toStdString();
        EXPECT_EQ(count(*db, QStringLiteral("Alexa = CAST(substr(SourceDomain, 5, 1) AS INTEGER)")), 5);
    }
}

namespace {

bool turnUntil(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

} // namespace

// Ctrl+C at the command line, or the window closed, while the results of every site are in hand: one
// batch is being written and the others wait behind it (another program's read lock keeps them from
// being committed). Each check writes them all before it ends, once the lock goes, and drops none.
TEST(CheckWrites, InterruptWritesTheResultsInHand) {
    const int sites = 3;
    // The first site answers at once, so that its result is being written (and waits for the lock)
    // while the others come in.
    HttpServer server([](const QByteArray& line) {
        HttpServer::Reply r =
            line.contains("/data?")
                ? HttpServer::ok(rankingAnswer("5"))
                : HttpServer::ok(
                      "<html><body><a href=\"http://mine.example/\">me</a> Submit URL</body></html>");
        r.delayMs = line.contains("1 HTTP/") ? 0 : 200;
        return r;
    });
    FetchSettings settings;
    settings.connections = sites + 1;
    settings.perHost = sites + 1;
    const struct {
        const char* name;
        std::function<std::function<bool()>(TSQLiteDatabase*)> start; // returns interrupt()
        QString written;
    } checks[] = {
        {"rank",
         [&](TSQLiteDatabase* db) -> std::function<bool()> {
             auto r = std::make_shared<RankLookup>(db);
             r->setService(QStringLiteral("http://") + server.address());
             FetchSettings s = RankLookup::defaultSettings();
             s.connections = s.perHost = sites + 1;
             r->setSettings(s);
             r->countRecords();
             r->start();
             return [r] { return r->interrupt(); };
         },
         QStringLiteral("SELECT COUNT(*) FROM links WHERE Alexa = 5")},
        {"find",
         [&](TSQLiteDatabase* db) -> std::function<bool()> {
             auto f = std::make_shared<Finder>(db);
             f->setSettings(settings);
             f->countRecords();
             f->start(builtInKeyPhrases());
             return [f] { return f->interrupt(); };
         },
         QStringLiteral("SELECT COUNT(*) FROM links WHERE FoundKeyText = 1")},
        {"verify",
         [&](TSQLiteDatabase* db) -> std::function<bool()> {
             auto v = std::make_shared<LinkVerifier>(db);
             v->setSettings(settings);
             v->select({});
             v->start(QStringLiteral("mine.example"));
             return [v] { return v->interrupt(); };
         },
         QStringLiteral("SELECT COUNT(*) FROM linkChecks WHERE Verdict = 'live'")},
    };
    for (const auto& c : checks) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("c.vtc"));
        auto db = makeCampaign(file, sites);
        db->RunStatement(
            QStringLiteral("UPDATE links SET SourceDomain = ? || '/' || ID, LiveURL = ? || '/p' || ID"),
            {server.address(), QStringLiteral("http://") + server.address()});
        // The ranking service is asked for the domain in the query: its own path.
        const size_t before = server.requests().size();
        auto reader = TSQLiteDatabase::OpenDatabase(file);
        reader->RunStatement(QStringLiteral("BEGIN"));
        reader->RunQuery(QStringLiteral("SELECT COUNT(*) FROM links"));
        const std::function<bool()> interrupt = c.start(db.get());
        ASSERT_TRUE(
            turnUntil([&] { return server.requests().size() == before + sites && server.busy() == 0; }));
        turnUntil([] { return false; }, 100); // the answers are read
        std::thread release([&reader] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            reader->RunStatement(QStringLiteral("COMMIT"));
        });
        const bool ok = interrupt();
        release.join();
        EXPECT_TRUE(ok);
        EXPECT_EQ(db->RunQuery(c.written)->value(0, 0).toLongLong(), sites);
    }
}
