// A campaign file belongs to one program at a time: the lock, and vantorel-cli meeting a held file.
#include "campaign/CampaignLock.h"
#include "db/SQLiteTable.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <signal.h>

namespace {

// Hashes the whole content, or returns an empty array when the file cannot be opened. Comparing
// two hashes therefore catches any change of a single byte.
QByteArray hashOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Before each test, the command line imports held.vtc from a three-row report. The campaign is
// then a real, complete file before any lock is taken.
class LockedCampaign : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        campaignFile = dir.filePath(QStringLiteral("held.vtc"));
        report = dir.filePath(QStringLiteral("report.csv"));
        writeReport(report, 3);
        // Setup stops the test if the import fails, since every case relies on this file.
        ASSERT_EQ(cli({QStringLiteral("import"), campaignFile, report}).status, 0);
    }
    struct Run {
        int status = -1;
        QString out, err;
    };
    // Runs a command to its end and keeps its exit status and both outputs. The status is -1 when
    // the process did not exit normally.
    Run cli(const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral(VANTOREL_CLI), QStringList{QStringLiteral("--program-dir"), dir.path()} + args);
        EXPECT_TRUE(p.waitForFinished(120000));
        Run r;
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    // Writes a header and rows for site<first> up to site<first+rows-1>. For example, rows 5 and
    // first 100 give site100 to site104, none of which overlaps the setup's site0 to site2.
    static void writeReport(const QString& path, int rows, int first = 0) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QByteArray bytes = "Domain ascore,Domain,Backlinks,IP,Country,First seen,Last seen\n";
        for (int i = first; i < first + rows; ++i)
            bytes += "5,site" + QByteArray::number(i) + ".example,1,192.0.2.1,us,2023-01-01,2024-01-01\n";
        f.write(bytes);
    }
    QTemporaryDir dir;
    QString campaignFile, report;
};

TEST_F(LockedCampaign, ASecondHolderIsToldWhoHasTheFile) {
    // Both locks live in this one process, yet the second is refused. Its message must name the
    // file and this process's id.
    campaign::CampaignLock first(campaignFile);
    ASSERT_TRUE(first.acquire()) << first.message().toStdString();
    campaign::CampaignLock second(campaignFile);
    EXPECT_FALSE(second.acquire());
    EXPECT_TRUE(second.message().contains(campaignFile)) << second.message().toStdString();
    EXPECT_TRUE(second.message().contains(QStringLiteral("(process ") +
                                          QString::number(QCoreApplication::applicationPid())))
        << second.message().toStdString();
    // release must remove the lock file, after which the refused object can take the lock.
    first.release();
    EXPECT_FALSE(QFile::exists(campaign::CampaignLock::lockPathFor(campaignFile)));
    EXPECT_TRUE(second.acquire());
}

TEST_F(LockedCampaign, WhereNoLockFileCanBeMadeTheWriteItselfTellsWhy) {
    // A path through a plain file: no lock can be made, and no campaign either; the command's own
    // message names the cause, not the lock.
    QFile plain(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // acquire must report success at a path under a regular file. The import then goes ahead and
    // fails on its own cause, with status 1.
    campaign::CampaignLock lock(dir.filePath(QStringLiteral("plain/c.vtc")));
    EXPECT_TRUE(lock.acquire());
    const Run r = cli({QStringLiteral("import"), dir.filePath(QStringLiteral("plain/c.vtc")), report});
    EXPECT_EQ(r.status, 1);
    // The error must not blame the campaign being in use.
    EXPECT_FALSE(r.err.contains(QStringLiteral("in use"))) << r.err.toStdString();
}

TEST_F(LockedCampaign, CommandsThatChangeTheCampaignRefuseAHeldFileAndChangeNothing) {
    // This test process takes the lock, standing in the test's own words for a window that holds
    // the file.
    campaign::CampaignLock window(campaignFile);
    ASSERT_TRUE(window.acquire());
    const QByteArray before = hashOf(campaignFile);
    const QString more = dir.filePath(QStringLiteral("more.csv"));
    writeReport(more, 5, 100);
    // Each of the four commands writes to a campaign. Each must stop with status 1 and leave the
    // file's hash unchanged.
    const QStringList changing[] = {
        {QStringLiteral("import"), campaignFile, more},
        {QStringLiteral("rank"), campaignFile, QStringLiteral("--service"), QStringLiteral("http://127.0.0.1:9/")},
        {QStringLiteral("find"), campaignFile},
        {QStringLiteral("verify"), campaignFile},
    };
    for (const QStringList& args : changing) {
        const Run r = cli(args);
        EXPECT_EQ(r.status, 1) << args.first().toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(campaignFile)) << r.err.toStdString();
        // The holder named in the message is this test process, since it took the lock.
        EXPECT_TRUE(r.err.contains(QStringLiteral("process ") + QString::number(QCoreApplication::applicationPid())))
            << "names who holds it: " << r.err.toStdString();
        EXPECT_EQ(hashOf(campaignFile), before) << args.first().toStdString() << " changed the file";
    }
    // Reading goes on while the window has the file.
    EXPECT_EQ(cli({QStringLiteral("info"), campaignFile}).status, 0);
    EXPECT_EQ(cli({QStringLiteral("export"), campaignFile, dir.filePath(QStringLiteral("out.csv"))}).status, 0);
    EXPECT_EQ(hashOf(campaignFile), before);
}

TEST_F(LockedCampaign, TheCliHoldsTheFileWhileItChangesItAndAKilledOneLeavesNoLockBehind) {
    const QString big = dir.filePath(QStringLiteral("big.csv"));
    // 200000 rows starting at site1000 make the import long enough to be caught while it still
    // runs.
    writeReport(big, 200000, 1000);
    const QString lockPath = campaign::CampaignLock::lockPathFor(campaignFile);
    int killed = 0;
    for (int round = 0; round < 3; ++round) {
        QProcess p;
        p.start(QStringLiteral(VANTOREL_CLI),
                {QStringLiteral("--program-dir"), dir.path(), QStringLiteral("import"), campaignFile, big});
        ASSERT_TRUE(p.waitForStarted());
        QElapsedTimer t;
        t.start();
        // Polls every 5 ms, for up to 20 s, until the import has made its lock file or has ended.
        while (!QFile::exists(lockPath) && p.state() == QProcess::Running && t.elapsed() < 20000)
            QThread::msleep(5);
        ASSERT_TRUE(QFile::exists(lockPath)) << "the import holds the campaign";
        // The wait grows by round: 50, 200 and 350 ms. Later rounds therefore cut the import
        // further along its work.
        QThread::msleep(50 + 150 * round);
        // If the import already ended, this round kills nothing and only runs the checks below.
        if (p.state() == QProcess::Running) {
            // Held while it runs: the window (this process) may not take it.
            campaign::CampaignLock window(campaignFile);
            EXPECT_FALSE(window.acquire());
            EXPECT_TRUE(window.message().contains(QStringLiteral("vantorel-cli (process ") +
                                                  QString::number(p.processId())))
                << window.message().toStdString();
            ::kill(pid_t(p.processId()), SIGKILL);
            p.waitForFinished();
            ++killed;
            // SIGKILL gives the program no chance to clean up, so its lock file must still be
            // there.
            EXPECT_TRUE(QFile::exists(lockPath)) << "a killed program cannot remove its lock";
        }
        // Reaps the process in a round where it ended by itself.
        p.waitForFinished();
        // Killed in the middle: the campaign is whole (old or new), and its lock is taken over.
        {
            // The scope closes the database before the lock is tested below.
            auto db = TSQLiteDatabase::OpenDatabase(campaignFile);
            auto check = db->RunQuery(QStringLiteral("PRAGMA integrity_check"));
            ASSERT_GT(check->RowCount(), 0);
            EXPECT_EQ(check->value(0, 0).toString(), QStringLiteral("ok"));
        }
        // A lock file left by a process that no longer runs must be taken over, not refused.
        campaign::CampaignLock after(campaignFile);
        EXPECT_TRUE(after.acquire()) << after.message().toStdString();
        after.release();
        const Run info = cli({QStringLiteral("info"), campaignFile});
        EXPECT_EQ(info.status, 0) << info.err.toStdString();
    }
    // At least one of the three rounds has to catch the import running, or the kill path went
    // untested.
    EXPECT_GT(killed, 0) << "every import ended before it could be killed";
}

} // namespace
