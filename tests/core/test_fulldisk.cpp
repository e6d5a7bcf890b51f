// Every file the command line writes, onto a disk left a few kilobytes short of what the write
// needs: the command fails with exit status 1 and says the disk is full, the file that was there
// stays as it was, and nothing half-written is left beside it.
#include "campaign/CampaignSchema.h"
#include "checks/Finder.h"
#include "db/SQLiteTable.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as "<missing>", so a deleted file is not mistaken for an
// empty one.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// status stays -1 unless the process exited normally.
struct CliResult {
    int status = -1;
    QString out, err;
};

class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // A SmallDisk of 1024 is set up under the temporary folder. When it cannot be mounted, the
        // test is skipped with the reason instead of failing.
        disk = std::make_unique<SmallDisk>(dir.filePath(QStringLiteral("small")), 1024);
        if (!disk->mounted)
            GTEST_SKIP() << "cannot mount a small tmpfs: " << disk->why.toStdString();
    }
    QString small(const char* name) const { return disk->path() + QLatin1Char('/') + QString::fromUtf8(name); }
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    CliResult cli(const QString& programDir, const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral(VANTOREL_CLI), QStringList{QStringLiteral("--program-dir"), programDir} + args);
        EXPECT_TRUE(p.waitForFinished(60000));
        CliResult r;
        // The exit code is used only after a normal exit; a crash gives -1.
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    // A campaign of n records, each with a LiveURL that nothing answers.
    void makeCampaign(const QString& file, int n) {
        // All n inserts run in one transaction. Each row gets a 200-character note to add size and
        // a LiveURL on port 1 of the loopback address.
        auto db = TSQLiteDatabase::OpenDatabase(file);
        db->RunStatement(campaign::linksTableStatement());
        db->BeginTransaction();
        for (int i = 0; i < n; ++i)
            db->RunStatement(QStringLiteral("INSERT INTO links (SourceDomain, Notes, LiveURL, DestinationURL, Category, "
                                            "Alexa, Backlinks, FoundKeyText) VALUES (?, ?, ?, 'http://mine.example/', "
                                            "1, 50000001, -1, -1)"),
                             {QStringLiteral("site%1.example").arg(i), QString(200, QLatin1Char('n')),
                              QStringLiteral("http://127.0.0.1:1/%1").arg(i)});
        db->Commit();
    }
    // Lists every file on the small disk, hidden ones included, except the one named "filler".
    QStringList leftBeside() const {
        QStringList names = QDir(disk->path()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral("filler"));
        return names;
    }
    QTemporaryDir dir;
    std::unique_ptr<SmallDisk> disk;
};

} // namespace

// The known fault: "1 record exported to file.", exit 0, and an empty file where the last export was.
TEST_F(FullDisk, ExportAndTheLinkReport) {
    makeCampaign(path("c.vtc"), 400); // an export of about 100 KB
    makeCampaign(path("one.vtc"), 1);
    const struct {
        const char* name;
        QStringList args; // %1 stands for the file written
        const char* target;
    } cases[] = {
        {"export of one record", {"export", path("one.vtc"), "%1"}, "one.csv"},
        {"export", {"export", path("c.vtc"), "%1", "--category", "1"}, "out.csv"},
        {"link report", {"verify", path("c.vtc"), "--report", "%1", "--connections", "8"}, "report.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds the argument list for one target by putting its path wherever "%1" appears.
        auto with = [&c](const QString& target) {
            QStringList args = c.args;
            args.replaceInStrings(QStringLiteral("%1"), target);
            return args;
        };
        // What the file needs, written where there is room.
        ASSERT_EQ(cli(dir.path(), with(path(c.target))).status, 0);
        // The first run writes to the ordinary folder and shows how many bytes the file needs.
        const qint64 needs = QFileInfo(path(c.target)).size();
        ASSERT_GT(needs, 0);
        // Files left from the previous case are removed, and the disk is cleared, before the old
        // target is written.
        for (const QString& name : leftBeside())
            QFile::remove(disk->path() + QLatin1Char('/') + name);
        disk->clear();
        const QString target = small(c.target);
        writeAll(target, "the last export");
        // The disk is left 4 KB short of what the file needs, never below zero; a file of 3000
        // bytes, for example, gets a limit of 0.
        disk->leave(std::max<qint64>(0, needs - 4 * 1024));
        const CliResult r = cli(dir.path(), with(target));
        EXPECT_EQ(r.status, 1) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("the disk is full"))) << r.err.toStdString();
        EXPECT_FALSE(r.out.contains(QStringLiteral("exported"))) << r.out.toStdString();
        EXPECT_EQ(readAll(target), QByteArray("the last export"));
        // Only the target may remain on the disk: no temporary or partial file beside it.
        EXPECT_EQ(leftBeside(), QStringList{QString::fromLatin1(c.target)});
    }
}

TEST_F(FullDisk, ImportIntoACampaignOnAFullDiskSaysSoAndKeepsTheFileWhole) {
    const QString file = small("c.vtc");
    makeCampaign(file, 10);
    // The header of this report must match a known import configuration, which is found from it.
    QByteArray report = "\"found_date\",\"source_url\",\"source_domain\",\"source_tld\",\"destination_url\",\"link_tag\","
                        "\"anchor_text\",\"link_page_title\",\"link_img_alt\",\"link_title\",\"link_age_days\","
                        "\"link_count_internal\",\"link_count_external\",\"link_count_ratio\",\"link_position\","
                        "\"flag_meta_nofollow\",\"flag_meta_noindex\",\"flag_new_window\",\"flag_rel_nofollow\","
                        "\"flag_rel_noreferrer\",\"flag_within_noscript\"\r\n";
    for (int i = 0; i < 5000; ++i)
        report += QStringLiteral("\"2012-03-04\",\"http://new%1.example/p\",\"new%1.example\",\"example\","
                                 "\"http://mine.example/\",\"a\",\"anchor\",\"t\",\"\",\"\",\"1\",\"1\",\"2\","
                                 "\"0.5\",\"3\",\"n\",\"n\",\"n\",\"n\",\"n\",\"n\"\r\n")
                      .arg(i)
                      .toUtf8();
    writeAll(path("report.csv"), report);
    // 64 KB are left for an import that needs far more, so it runs out of room partway through.
    disk->leave(64 * 1024); // the 5,000 records need some 600 KB
    const CliResult r = cli(dir.path(), {QStringLiteral("import"), file, path("report.csv")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("The disk is full: ") + file)) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("damaged"))) << r.err.toStdString();
    // The space is freed before the file is opened, so that the checks see the file as the failed
    // command left it.
    disk->clear();
    auto db = TSQLiteDatabase::OpenDatabase(file);
    EXPECT_EQ(db->RunQuery(QStringLiteral("PRAGMA integrity_check"))->value(0, 0).toString(), QStringLiteral("ok"));
    // At least the 10 rows made before the import are still there, and the file passes SQLite's
    // integrity check.
    EXPECT_GE(db->RunQuery(QStringLiteral("SELECT COUNT(*) FROM links"))->value(0, 0).toLongLong(), 10);
}

TEST_F(FullDisk, RankListAndServiceAddressKeepTheOldOnes) {
    // The program folder itself lies on the small disk, so the rank list and the management
    // database are written there.
    const QString programDir = disk->path();
    writeAll(path("old.csv"), "1,one.example\n2,two.example\n");
    // A list of two domains is loaded while there is room; it is what must survive.
    ASSERT_EQ(cli(programDir, {QStringLiteral("ranks"), QStringLiteral("load"), path("old.csv")}).status, 0);
    QByteArray big;
    for (int i = 1; i <= 30000; ++i)
        big += QByteArray::number(i) + ",site" + QByteArray::number(i) + ".example\n";
    writeAll(path("big.csv"), big); // some 900 KB as a rank list
    disk->leave(200 * 1024);
    const CliResult r = cli(programDir, {QStringLiteral("ranks"), QStringLiteral("load"), path("big.csv")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("the disk is full"))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("line"))) << "a full disk is no fault of a line: " << r.err.toStdString();
    const CliResult info = cli(programDir, {QStringLiteral("ranks"), QStringLiteral("info")});
    // After the refused load, "ranks info" still reports the two old domains.
    EXPECT_TRUE(info.out.contains(QStringLiteral("Domains: 2\n"))) << info.out.toStdString();
    QStringList left = leftBeside();
    left.removeAll(QStringLiteral("management.db"));
    // The management database and ranks.db are the only files allowed on the disk.
    EXPECT_EQ(left, QStringList{QStringLiteral("ranks.db")});
}

// The known fault: closing the finder on a full disk left phrases.txt empty.
TEST_F(FullDisk, PhrasesStayAndTheCauseIsNamed) {
    const QString file = Finder::phraseFile(disk->path());
    writeAll(file, "kept\r\n");
    // No free space is left for the phrases.
    disk->leave(0);
    QStringList phrases;
    for (int i = 0; i < 2000; ++i)
        phrases << QStringLiteral("Submit your site number %1").arg(i);
    QString cause;
    // savePhrases returns false and gives the cause, which saveError turns into the full message
    // with a capital letter and a full stop.
    EXPECT_FALSE(Finder::savePhrases(file, phrases, &cause));
    EXPECT_EQ(cause, QStringLiteral("the disk is full"));
    EXPECT_EQ(Finder::saveError(file, cause),
              QStringLiteral("Unable to Save phrase file: ") + file + QStringLiteral("\r\n\r\nThe disk is full."));
    // The phrase file still holds its old line, and nothing else was written beside it.
    EXPECT_EQ(readAll(file), QByteArray("kept\r\n"));
    EXPECT_EQ(leftBeside(), QStringList{QStringLiteral("phrases.txt")});
}
