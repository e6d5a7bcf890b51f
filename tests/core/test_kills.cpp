// vantorel-cli killed with SIGKILL at a random moment of its work, several times over: the
// campaign file (and the rank list) is always whole, and the next run finishes the work.
#include "campaign/CampaignSchema.h"
#include "db/SQLiteTable.h"
#include "support/HttpServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Each scenario is killed this many times before one run is let finish. A kill counts only if the
// process was still running when its random wait ran out.
constexpr int kKills = 3;

// Every vantorel-cli run gets --program-dir pointing into a fresh temporary folder. The
// management.db, ranks.db and campaign files of one test are therefore apart from every other test
// and from the user's own folders.
class Kills : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    // Puts the program folder option before every command, so a test passes only the command and
    // its own arguments.
    QStringList withFolder(const QStringList& args) const {
        return QStringList{QStringLiteral("--program-dir"), dir.path()} + args;
    }
    // Runs the command and kills it after a random wait; false when it ended by itself first.
    bool killDuring(const QStringList& args, int fromMs, int toMs) {
        QProcess p;
        p.start(QStringLiteral(VANTOREL_CLI), withFolder(args));
        EXPECT_TRUE(p.waitForStarted(10000));
        // bounded(from, to) gives a value in [fromMs, toMs), so callers must pass toMs above
        // fromMs. For example, fromMs 40 and toMs 320 give a wait between 40 and 319 ms.
        const int wait = int(QRandomGenerator::global()->bounded(fromMs, toMs));
        SCOPED_TRACE(testing::Message() << "killed after " << wait << " ms");
        // waitForFinished returns true only when the process ended within the wait. In that case
        // there is nothing to kill, and the caller adds 0 to its count of kills.
        const bool endedFirst = p.waitForFinished(wait);
        if (!endedFirst)
            p.kill(); // SIGKILL: nothing of the program runs afterwards
        // Reaps the killed process before the test opens the files it was writing.
        p.waitForFinished(10000);
        return !endedFirst;
    }
    // Runs a command to its end. It returns the exit code, or -1 when the process crashed or was
    // killed. Output on standard error is accepted only with a zero exit, so an unexpected message
    // fails the test and shows its text.
    int run(const QStringList& args, QString* out = nullptr) {
        QProcess p;
        p.start(QStringLiteral(VANTOREL_CLI), withFolder(args));
        EXPECT_TRUE(p.waitForFinished(60000));
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_TRUE(err.isEmpty() || p.exitCode() == 0) << err.toStdString();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    // Opens the file as the next run would (a journal left by the kill is rolled back) and has
    // SQLite read every page of it.
    static QString integrity(const QString& file) {
        try {
            auto db = TSQLiteDatabase::OpenDatabase(file);
            // integrity_check yields a single row "ok" for a sound file, else rows naming each
            // problem. Only the first cell is compared.
            return db->RunQuery(QStringLiteral("PRAGMA integrity_check"))->value(0, 0).toString();
        } catch (const ESQLiteException& e) {
            return e.message();
        }
    }
    // Runs a query whose first cell is a number, such as a COUNT(*).
    static qint64 count(const QString& file, const QString& sql) {
        auto db = TSQLiteDatabase::OpenDatabase(file);
        return db->RunQuery(sql)->value(0, 0).toLongLong();
    }
    // A campaign file of n records made by the program's own statements.
    void makeCampaign(const QString& file, int n, const std::function<QStringList(int)>& row) {
        // Builds the file with the program's own table and index statements, so it has the layout
        // that find and verify expect.
        auto db = TSQLiteDatabase::OpenDatabase(file);
        db->RunStatement(campaign::linksTableStatement());
        for (const QString& s : campaign::linksIndexStatements())
            db->RunStatement(s);
        // One transaction for all rows keeps the setup quick and commits the rows together.
        db->BeginTransaction();
        for (int i = 0; i < n; ++i) {
            const QStringList f = row(i);
            // FoundKeyText starts at -1, which the find check's progress query counts as not yet
            // done.
            db->RunStatement(
                QStringLiteral("INSERT INTO links (SourceDomain, LiveURL, DestinationURL, Category, "
                               "Alexa, Backlinks, FoundKeyText) VALUES (?, ?, ?, 1, 50000001, -1, -1)"),
                {f.value(0), f.value(1), f.value(2)});
        }
        db->Commit();
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(Kills, ImportKilledKeepsAWholeCampaignAndTheNextRunAddsTheRest) {
    // 25000 rows make the import last long enough to be cut in the middle. Each row has its own
    // source domain, so every one is new.
    const int domains = 25000;
    {
        QFile report(path("report.csv"));
        ASSERT_TRUE(report.open(QIODevice::WriteOnly));
        report.write(
            "\"found_date\",\"source_url\",\"source_domain\",\"source_tld\",\"destination_url\",\"link_tag\","
            "\"anchor_text\",\"link_page_title\",\"link_img_alt\",\"link_title\",\"link_age_days\","
            "\"link_count_internal\",\"link_count_external\",\"link_count_ratio\",\"link_position\","
            "\"flag_meta_nofollow\",\"flag_meta_noindex\",\"flag_new_window\",\"flag_rel_nofollow\","
            "\"flag_rel_noreferrer\",\"flag_within_noscript\"\r\n");
        // Row i names site<i>.example, so after the final run the distinct SourceDomain count must
        // equal domains.
        for (int i = 0; i < domains; ++i)
            report.write(
                QStringLiteral("\"2012-03-04\",\"http://site%1.example/p\",\"site%1.example\",\"example\","
                               "\"http://mine.example/\",\"a\",\"anchor\",\"t\",\"\",\"\",\"1\",\"1\",\"2\","
                               "\"0.5\",\"3\",\"n\",\"n\",\"n\",\"n\",\"n\",\"n\"\r\n")
                    .arg(i)
                    .toUtf8());
    }
    const QString file = path("c.vtc");
    const QStringList args{QStringLiteral("import"), file, path("report.csv")};
    // How long a whole first run takes on this machine, in a folder of its own: the kills fall
    // inside that time, however fast the import has become.
    int whole = 400;
    {
        // A folder of its own for the timing run, so it seeds neither the test's program folder
        // nor its campaign file.
        QTemporaryDir probe;
        QProcess p;
        QElapsedTimer timer;
        timer.start();
        p.start(QStringLiteral(VANTOREL_CLI),
                {QStringLiteral("--program-dir"), probe.path(), QStringLiteral("import"),
                 probe.filePath(QStringLiteral("probe.vtc")), path("report.csv")});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        // The elapsed time covers both start-up and import. For example, 2000 ms here puts the
        // kills between 200 and 1599 ms.
        whole = int(timer.elapsed());
    }
    qint64 before = 0;
    int killed = 0;
    for (int k = 0; k < kKills; ++k) {
        SCOPED_TRACE(k);
        // qMax keeps both bounds positive, with the upper one above the lower, even when whole is
        // tiny. For example, whole = 5 gives 0 and 4, lifted to 5 and 6, so the wait is exactly 5
        // ms. The bool result adds 1 only for a real kill.
        killed += killDuring(args, qMax(5, whole / 10), qMax(6, whole * 4 / 5));
        // The first start seeds the program folder: its configurations are all there or not yet.
        if (QFile::exists(path("management.db")) &&
            count(path("management.db"), QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = "
                                                        "'importConfigs'")) > 0) {
            EXPECT_EQ(count(path("management.db"), QStringLiteral("SELECT COUNT(*) FROM importConfigs")), 4);
        }
        // The kill still counts toward killed; only the file checks are skipped.
        if (!QFile::exists(file))
            continue; // killed before the file was made
        // ASSERT stops at the first damaged file, since the counts below would mean nothing on it.
        ASSERT_EQ(integrity(file), QStringLiteral("ok"));
        // The table comes with all its indexes, or not at all yet.
        const qint64 objects =
            count(file, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE tbl_name = 'links'"));
        // sqlite_master rows with tbl_name 'links' are the table and the objects made for it. Any
        // count between 0 and 5 would be a half-made schema.
        ASSERT_TRUE(objects == 0 || objects == 5) << objects;
        // With no objects there is no table to count, so the count is 0 rather than a failing
        // query.
        const qint64 now = objects ? count(file, QStringLiteral("SELECT COUNT(*) FROM links")) : 0;
        // before holds the count left by the previous round, so the stored rows may only grow from
        // kill to kill.
        EXPECT_GE(now, before) << "a kill takes back nothing that an earlier run stored";
        EXPECT_LE(now, domains);
        before = now;
    }
    EXPECT_GT(killed, 0) << "no run was killed in the middle of its work";
    QString out;
    // The uninterrupted run must exit 0 and bring the table up to every domain of the report.
    ASSERT_EQ(run(args, &out), 0);
    EXPECT_EQ(count(file, QStringLiteral("SELECT COUNT(*) FROM links")), domains);
    EXPECT_EQ(count(file, QStringLiteral("SELECT COUNT(DISTINCT SourceDomain) FROM links")), domains);
    // The report counts only the domains this run added. For example, if 9000 rows survived the
    // kills, it must say "New Domains Found: 16000".
    EXPECT_TRUE(out.contains(QStringLiteral("New Domains Found: %1").arg(domains - before)))
        << out.toStdString();
}

TEST_F(Kills, RankListLoadKilledLeavesTheOldListOrTheNewOne) {
    {
        QFile old(path("old.csv"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // The old list has three domains. After any kill, "ranks info" must report either these 3
        // or the full 150000.
        old.write("1,one.example\n2,two.example\n3,three.example\n");
        QFile big(path("big.csv"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        QByteArray lines;
        // 150000 lines make a load long enough to be killed while it works.
        for (int i = 1; i <= 150000; ++i)
            lines += QByteArray::number(i) + ",site" + QByteArray::number(i) + ".example\n";
        big.write(lines);
    }
    // How long a whole load takes here, in a folder of its own: the kills fall inside that time.
    int whole = 400;
    {
        // The timing load runs in a folder of its own, so the test's ranks.db starts from the
        // small list alone.
        QTemporaryDir probe;
        QProcess p;
        QElapsedTimer timer;
        timer.start();
        p.start(QStringLiteral(VANTOREL_CLI), {QStringLiteral("--program-dir"), probe.path(), QStringLiteral("ranks"),
                                              QStringLiteral("load"), path("big.csv")});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        whole = int(timer.elapsed());
    }
    // Loads the small list first, so a killed load has a complete old list that it must leave
    // intact.
    ASSERT_EQ(run({QStringLiteral("ranks"), QStringLiteral("load"), path("old.csv")}), 0);
    const QString ranks = path("ranks.db");
    int killed = 0;
    for (int k = 0; k < kKills; ++k) {
        SCOPED_TRACE(k);
        killed += killDuring({QStringLiteral("ranks"), QStringLiteral("load"), path("big.csv")},
                             qMax(5, whole / 10), qMax(6, whole * 4 / 5));
        // Checks ranks.db directly after each kill, before any later run could repair it.
        ASSERT_EQ(integrity(ranks), QStringLiteral("ok"));
        QString info;
        // Reads the list through the program itself, the way the next run would see it.
        ASSERT_EQ(run({QStringLiteral("ranks"), QStringLiteral("info")}, &info), 0);
        // Only the two whole lists are accepted; any other count means a partly loaded list was
        // kept.
        EXPECT_TRUE(info.contains(QStringLiteral("Domains: 3\n")) ||
                    info.contains(QStringLiteral("Domains: 150000\n")))
            << info.toStdString();
    }
    EXPECT_GT(killed, 0) << "no load was killed in the middle of its work";
    QString out;
    // The final load runs uninterrupted and must report the full list.
    ASSERT_EQ(run({QStringLiteral("ranks"), QStringLiteral("load"), path("big.csv")}, &out), 0);
    EXPECT_TRUE(out.contains(QStringLiteral("Domains: 150000"))) << out.toStdString();
    EXPECT_EQ(count(ranks, QStringLiteral("SELECT COUNT(*) FROM ranks")), 150000);
    // The pattern ranks.db* also matches any file named after ranks.db, such as a journal or a
    // temporary copy. Only the database itself may remain once a load has finished.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("ranks.db*")}, QDir::Files),
              QStringList{QStringLiteral("ranks.db")})
        << "a load cut short leaves nothing behind once the next one is done";
}

// The checks against a server of this test that answers each page after a pause, so that a run
// takes long enough to be killed in the middle.
TEST_F(Kills, FindAndVerifyKilledKeepWhatTheyWroteAndTheNextRunFinishes) {
    HttpServer server([](const QByteArray&) {
        HttpServer::Reply r =
            HttpServer::ok("<html><body><a href=\"http://mysite.example/\">me</a> Submit URL</body></html>");
        // 60 sites at 15 ms each over 2 connections give at least 450 ms of waiting per pass. This
        // is why the kills at 80 to 450 ms fall inside the work.
        r.delayMs = 15;
        return r;
    });
    const int sites = 60;
    const QString file = path("c.vtc");
    // SourceDomain and LiveURL point at this server. DestinationURL equals the link in every
    // served page.
    makeCampaign(file, sites, [&server](int i) {
        return QStringList{QStringLiteral("%1/s%2").arg(server.address()).arg(i),
                           QStringLiteral("http://%1/p%2").arg(server.address()).arg(i),
                           QStringLiteral("http://mysite.example/")};
    });
    // Each command comes with the query that measures how much of its work is stored.
    const struct {
        const char* command;
        QString progress; // how much of the work is stored
    } checks[] = {
        {"find", QStringLiteral("SELECT COUNT(*) FROM links WHERE FoundKeyText <> -1")},
        {"verify", QStringLiteral("SELECT COUNT(DISTINCT LinkID) FROM linkChecks")},
    };
    // find runs first and verify second, on the same file, so verify works on the links that find
    // completed.
    for (const auto& c : checks) {
        SCOPED_TRACE(c.command);
        // Two connections keep the run's duration near the 450 ms worked out from the server's
        // delay.
        const QStringList args{QString::fromLatin1(c.command), file, QStringLiteral("--connections"),
                               QStringLiteral("2")};
        qint64 before = 0;
        int killed = 0;
        for (int k = 0; k < kKills; ++k) {
            SCOPED_TRACE(k);
            killed += killDuring(args, 80, 450);
            ASSERT_EQ(integrity(file), QStringLiteral("ok"));
            // verify creates linkChecks, so its progress query would fail before that table
            // exists, and the progress counts as 0. find's progress is read from links, which
            // exists from the start.
            const bool started =
                count(file, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'linkChecks'")) >
                    0 ||
                QLatin1String(c.command) == QLatin1String("find");
            const qint64 now = started ? count(file, c.progress) : 0;
            EXPECT_GE(now, before) << "a kill takes back nothing that an earlier run stored";
            before = now;
        }
        EXPECT_GT(killed, 0) << "no run was killed in the middle of its work";
        QString out;
        ASSERT_EQ(run(args, &out), 0);
        // After the uninterrupted run, every site must be counted by the command's progress query.
        EXPECT_EQ(count(file, c.progress), sites) << out.toStdString();
        EXPECT_EQ(integrity(file), QStringLiteral("ok"));
    }
    // After both commands, every row has FoundKeyText 1, the value the pages served here lead to.
    EXPECT_EQ(count(file, QStringLiteral("SELECT COUNT(*) FROM links WHERE FoundKeyText = 1")), sites);
}
