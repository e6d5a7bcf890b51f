// What the user hands on: the disavow file, the PDF report and the exit status of a scheduled check,
// through the core and through vantorel-cli as a script runs it.
#include "campaign/CampaignSchema.h"
#include "checks/LinkChecks.h"
#include "db/SQLiteTable.h"
#include "export/Disavow.h"
#include "report/CampaignFigures.h"
#include "support/HttpServer.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <sys/mount.h>

namespace {

// Returns the marker "<unreadable>" instead of empty bytes when the file cannot be opened, so a
// test can tell a missing file from an empty one; the notification test relies on this to prove
// notify-send was never run.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// A failed ASSERT here returns only from this helper; the calling test is marked failed but keeps
// running.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A campaign file as the command line finds it.
struct CampaignFile {
    // The links table is created only when it is absent, so reopening a campaign file that already
    // has rows keeps them and can add more.
    explicit CampaignFile(const QString& path) : db(TSQLiteDatabase::OpenDatabase(path)) {
        if (!db->HasTable(QStringLiteral("links")))
            db->RunStatement(campaign::linksTableStatement());
    }
    // Every row gets the same DestinationURL and Backlinks -1; found goes into FoundKeyText and
    // rank into Alexa. In the figures test, found values 1, 0, -2 and -1 come out as Found, Not
    // Found, Unable to View and Not Checked. The returned row id is what check() takes.
    qint64 add(const QString& domain, int category, const QString& liveUrl = QString(), int found = -1,
               qint64 rank = campaign::AlexaNotChecked) {
        db->RunStatement(
            QStringLiteral("INSERT INTO links (SourceDomain,DestinationURL,LiveURL,Category,Alexa,"
                           "Backlinks,FoundKeyText) VALUES (?,'http://www.mysite.com/',?,?,?,-1,?)"),
            {domain, liveUrl, category, rank, found});
        return db->LastInsertRowId();
    }
    // ensureTable runs before each append, so the first check recorded in a fresh campaign file
    // creates the linkChecks table.
    void check(qint64 id, const char* at, const char* verdict) {
        LinkCheck c;
        c.linkId = id;
        c.checkedAt = QString::fromLatin1(at);
        c.verdict = QString::fromLatin1(verdict);
        LinkChecks::ensureTable(db.get());
        LinkChecks::append(db.get(), {c});
    }
    // Tests keep a CampaignFile in its own block so this database object is destroyed before
    // vantorel-cli opens the same file.
    std::unique_ptr<TSQLiteDatabase> db;
};

// Each test gets its own temporary directory. vantorel-cli runs with that directory as its working
// directory and as its --program-dir.
class HandOn : public ::testing::Test {
protected:
    // Without a valid temporary directory, no path() in the test would point anywhere usable.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    struct Run {
        // Stays -1 when the process crashed or did not end normally; no test expects that value.
        int status = -1;
        QString out, err;
    };
    Run cli(const QStringList& args,
            const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(VANTOREL_CLI),
                QStringList{QStringLiteral("--program-dir"), dir.path()} + args);
        // On a timeout the expectation fails, but the output read so far is still returned, so the
        // assertion messages can show it.
        EXPECT_TRUE(p.waitForFinished(60000)) << "vantorel-cli did not end";
        Run r;
        // The exit code means something only after a normal exit; a crash is reported as -1.
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    QTemporaryDir dir;
};

// ---- Disavow ------------------------------------------------------------------------------------

TEST(Disavow, OneEntryPerRegistrableDomain) {
    // Each source name maps to the one disavow entry expected for it. Empty or blank input yields
    // an empty entry, not "domain:".
    const struct {
        const char* source;
        const char* entry;
    } cases[] = {
        {"example.com", "domain:example.com"},
        {"WWW.Example.COM", "domain:example.com"},
        {"a.b.c.example.com", "domain:example.com"},
        {"example.com.", "domain:example.com"},
        {"blog.spam.co.uk", "domain:spam.co.uk"},
        {"spam.co.uk", "domain:spam.co.uk"},
        // A private suffix: each blog is a site of its own.
        {"x.blogspot.com", "domain:x.blogspot.com"},
        {"www.x.blogspot.com", "domain:x.blogspot.com"},
        {"someone.github.io", "domain:someone.github.io"},
        {"http://Shop.Example.org:8080/path?q=1", "domain:example.org"},
        {"https://user@spam.example.net/", "domain:example.net"},
        {"shop.example.org:8443", "domain:example.org"},
        // Names in Unicode go in their ASCII form, as the search engine compares them.
        {"www.b\u00fccher.de", "domain:xn--bcher-kva.de"},
        {"xn--bcher-kva.de", "domain:xn--bcher-kva.de"},
        {"blog.\u4f8b\u3048.jp", "domain:xn--r8jz45g.jp"},
        {"127.0.0.1:8080", "domain:127.0.0.1"},
        {"", ""},
        {"   ", ""},
    };
    // SCOPED_TRACE prints the source of any case that fails.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(exporting::disavowEntry(QString::fromUtf8(c.source)), QString::fromUtf8(c.entry));
    }
}

// Categories 7 and 8 are chosen, so kept.example in category 1 is left out. blog.spam.co.uk and
// spam.co.uk collapse into one entry, and the result is sorted by name.
TEST(Disavow, EntriesOfTheChosenCategoriesSortedOncePerSite) {
    QTemporaryDir dir;
    CampaignFile c(dir.filePath(QStringLiteral("c.vtc")));
    c.add(QStringLiteral("www.zeta.example"), 7);
    c.add(QStringLiteral("blog.spam.co.uk"), 7);
    c.add(QStringLiteral("spam.co.uk"), 7);
    c.add(QStringLiteral("alpha.example"), 8);
    c.add(QStringLiteral("kept.example"), 1);
    // A row with an empty SourceDomain still yields an entry, taken from the host of its
    // SourceURL.
    c.db->RunStatement(QStringLiteral("INSERT INTO links (SourceDomain,SourceURL,Category) VALUES "
                                      "('','http://from-url.example/page',7)"));
    EXPECT_EQ(exporting::disavowEntries(c.db.get(), {QStringLiteral("7"), QStringLiteral("8")}),
              (QStringList{QStringLiteral("domain:alpha.example"), QStringLiteral("domain:from-url.example"),
                           QStringLiteral("domain:spam.co.uk"), QStringLiteral("domain:zeta.example")}));
    // The heading is "# <ISO date> <campaign name>". lines counts the heading too: one heading
    // plus three sites gives 4.
    const exporting::DisavowFile f =
        exporting::buildDisavow(exporting::disavowEntries(c.db.get(), {QStringLiteral("7")}),
                                QStringLiteral("acme"), QDate(2026, 12, 12));
    EXPECT_EQ(f.bytes, QByteArray("# 2026-12-12 acme\ndomain:from-url.example\ndomain:spam.co.uk\n"
                                  "domain:zeta.example\n"));
    EXPECT_EQ(f.lines, 4);
}

// The merge keeps the existing bytes exactly and appends only sites not yet listed. A domain line
// counts as present regardless of case or surrounding blanks, but a URL line on the same site does
// not: spam.co.uk is still added in the first case.
TEST(Disavow, MergeKeepsEveryExistingLineAndAddsOnlyNewSites) {
    const QStringList entries{QStringLiteral("domain:new.example"), QStringLiteral("domain:old.example"),
                              QStringLiteral("domain:spam.co.uk")};
    // added is what must follow the existing bytes unchanged. Appended lines take the existing
    // file's line ending, and a newline is written first when the file does not end with one.
    const struct {
        const char* name;
        QByteArray existing;
        QByteArray added;
    } cases[] = {
        {"LF with comments and URL lines",
         "# by hand\nhttp://spam.co.uk/page.html\ndomain:Old.Example\n\n  domain:other.example  \n",
         "# 2026-12-12 acme\ndomain:new.example\ndomain:spam.co.uk\n"},
        {"CR LF without a last line end, odd bytes kept",
         "\xef\xbb\xbf# bom and Latin-1 \xe9\r\nDOMAIN:spam.co.uk\r\ndomain:old.example",
         "\r\n# 2026-12-12 acme\r\ndomain:new.example\r\n"},
        {"empty", "", "# 2026-12-12 acme\ndomain:new.example\ndomain:old.example\ndomain:spam.co.uk\n"},
        {"nothing new", "domain:new.example\ndomain:old.example\ndomain:spam.co.uk\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const exporting::DisavowFile f =
            exporting::buildDisavow(entries, QStringLiteral("acme"), QDate(2026, 12, 12), &c.existing);
        // None of these cases comes near a limit, so each must be written, not refused.
        EXPECT_TRUE(f.refusal.isEmpty());
        EXPECT_EQ(f.bytes, c.existing + c.added);
    }
}

// Base-36 numbering gives 99,999 distinct short names. With the heading that makes exactly 100,000
// lines, which is still allowed.
TEST(Disavow, OverTheLimitsIsRefusedWithNoBytes) {
    QStringList entries;
    for (int i = 0; i < 99999; ++i)
        entries << QStringLiteral("domain:%1.de").arg(i, 0, 36);
    // The heading and 99,999 sites: exactly the limit.
    exporting::DisavowFile f = exporting::buildDisavow(entries, QStringLiteral("acme"), QDate(2026, 12, 12));
    EXPECT_EQ(f.lines, 100000);
    EXPECT_TRUE(f.refusal.isEmpty()) << f.refusal.toStdString();
    EXPECT_FALSE(f.bytes.isEmpty());

    // One more site makes 100,001 lines. The result is refused, and no bytes are returned to
    // write.
    entries << QStringLiteral("domain:one-more.de");
    f = exporting::buildDisavow(entries, QStringLiteral("acme"), QDate(2026, 12, 12));
    EXPECT_EQ(f.refusal, QStringLiteral("The disavow file would have 100,001 lines; a disavow file may have "
                                        "at most 100,000."));
    EXPECT_TRUE(f.bytes.isEmpty());

    // Few lines, too many bytes: a long comment in the file merged into.
    const QByteArray existing = "# " + QByteArray(int(exporting::kDisavowMaxBytes) - 40, 'x') + "\n";
    f = exporting::buildDisavow({QStringLiteral("domain:a-rather-long-name.example")}, QStringLiteral("acme"),
                                QDate(2026, 12, 12), &existing);
    EXPECT_TRUE(f.refusal.startsWith(QStringLiteral("The disavow file would be 2,000,0")));
    EXPECT_TRUE(f.refusal.endsWith(QStringLiteral("may be at most 2 MB (2,000,000 bytes).")));
    EXPECT_TRUE(f.bytes.isEmpty());
}

TEST_F(HandOn, DisavowFromTheCommandLineWritesMergesAndRefuses) {
    {
        CampaignFile c(path("acme.vtc"));
        c.add(QStringLiteral("www.spam.example"), 7);
        c.add(QStringLiteral("x.blogspot.com"), 7);
        c.add(QStringLiteral("good.example"), 3);
    }
    // Without any --category the command exits 2, names the missing option, and writes no file.
    const Run none = cli({QStringLiteral("disavow"), path("acme.vtc"), path("d.txt")});
    EXPECT_EQ(none.status, 2);
    EXPECT_TRUE(none.err.contains(QStringLiteral("--category"))) << none.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("d.txt")));

    const Run r = cli({QStringLiteral("disavow"), path("acme.vtc"), path("d.txt"),
                       QStringLiteral("--category"), QStringLiteral("7")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QByteArray today = QDate::currentDate().toString(Qt::ISODate).toUtf8();
    EXPECT_EQ(readAll(path("d.txt")), "# " + today + " acme\ndomain:spam.example\ndomain:x.blogspot.com\n");

    // The file merged into is also the output. Its CR LF endings carry over to the added lines.
    // Its URL line does not cover spam.example, and x.blogspot.com is already listed, so only
    // good.example and spam.example are added: "Added: 2".
    const QByteArray mine = "# mine\r\nhttp://www.spam.example/bad.html\r\ndomain:x.blogspot.com\r\n";
    writeAll(path("mine.txt"), mine);
    const Run merged = cli({QStringLiteral("disavow"), path("acme.vtc"), path("mine.txt"),
                            QStringLiteral("--category"), QStringLiteral("7"), QStringLiteral("--category"),
                            QStringLiteral("3"), QStringLiteral("--merge"), path("mine.txt")});
    ASSERT_EQ(merged.status, 0) << merged.err.toStdString();
    EXPECT_TRUE(merged.out.contains(QStringLiteral("Added: 2")));
    EXPECT_EQ(readAll(path("mine.txt")),
              mine + "# " + today + " acme\r\ndomain:good.example\r\ndomain:spam.example\r\n");

    // Over the limit: said, and the file merged into stays as it was.
    QByteArray big;
    // 100,000 comment lines already reach the line limit, so any addition must be refused with
    // status 1, leaving the file byte for byte as it was.
    for (int i = 0; i < 100000; ++i)
        big += "#\n";
    writeAll(path("big.txt"), big);
    const Run refused =
        cli({QStringLiteral("disavow"), path("acme.vtc"), path("big.txt"), QStringLiteral("--category"),
             QStringLiteral("7"), QStringLiteral("--merge"), path("big.txt")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("at most 100,000"))) << refused.err.toStdString();
    EXPECT_EQ(readAll(path("big.txt")), big);
    // A --merge file that does not exist fails with status 1, and no output file is created.
    const Run missing =
        cli({QStringLiteral("disavow"), path("acme.vtc"), path("n.txt"), QStringLiteral("--category"),
             QStringLiteral("7"), QStringLiteral("--merge"), path("nowhere.txt")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_FALSE(QFile::exists(path("n.txt")));
}

TEST_F(HandOn, AFullDiskKeepsTheOldFilesAndSaysSo) {
    const QString where = path("small");
    QDir().mkpath(where);
    // Tests run as root; a container may still refuse the mount.
    if (::mount("tmpfs", where.toLocal8Bit().constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs: " << std::strerror(errno);
    // The destructor detaches the mount even when an ASSERT ends the test early.
    struct Unmount {
        QString at;
        ~Unmount() { ::umount2(at.toLocal8Bit().constData(), MNT_DETACH); }
    } unmount{where};
    {
        CampaignFile c(path("acme.vtc"));
        // One transaction makes the 3,000 inserts fast. The campaign file lies outside the small
        // mount; only the outputs go on it.
        c.db->RunStatement(QStringLiteral("BEGIN"));
        for (int i = 0; i < 3000; ++i)
            c.add(QStringLiteral("spam-site-number-%1.example").arg(i), 7);
        c.db->RunStatement(QStringLiteral("COMMIT"));
    }
    const QString disavow = where + QStringLiteral("/disavow.txt");
    const QString pdf = where + QStringLiteral("/report.pdf");
    writeAll(disavow, "# old\n");
    writeAll(pdf, "old report");
    {
        // Take every byte that is left.
        QFile filler(where + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(512, 'f');
        // The loop stops at the first short write or failed flush, so at most part of a block is
        // left free.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    // Here disavow.txt is both the merge source and the output, on a disk with no room for the new
    // version.
    const Run d = cli({QStringLiteral("disavow"), path("acme.vtc"), disavow, QStringLiteral("--category"),
                       QStringLiteral("7"), QStringLiteral("--merge"), disavow});
    EXPECT_EQ(d.status, 1);
    EXPECT_TRUE(d.err.contains(QStringLiteral("the disk is full: ") + disavow)) << d.err.toStdString();
    const Run r = cli({QStringLiteral("report"), path("acme.vtc"), pdf});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("the disk is full"))) << r.err.toStdString();
    // Both earlier files must still hold their old contents after each failed write.
    EXPECT_EQ(readAll(disavow), "# old\n");
    EXPECT_EQ(readAll(pdf), "old report");
    // Nothing half-written is left beside them.
    EXPECT_EQ(QDir(where).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

// ---- Report -------------------------------------------------------------------------------------

TEST_F(HandOn, FiguresCountTheCampaign) {
    CampaignFile c(path("acme.vtc"));
    // Ranks 500 and 50,000 fall into "1 - 1,000" and "10,001 - 100,000". AlexaNoRank gives "no
    // rank", and d keeps the default AlexaNotChecked, giving "not looked up".
    const qint64 a = c.add(QStringLiteral("a.example"), 3, QStringLiteral("http://a.example/p"), 1, 500);
    const qint64 b = c.add(QStringLiteral("b.example"), 3, QStringLiteral("http://b.example/p"), 0, 50000);
    c.add(QStringLiteral("c.example"), 3, QStringLiteral("http://c.example/p"), -2, campaign::AlexaNoRank);
    // Category 42 is still counted, under a generic "Category 42" label.
    c.add(QStringLiteral("d.example"), 42, QString(), -1);
    // For each day, history counts the last verdict of each link. On 12-01, a is live and b is
    // nofollow (09:00 beats 08:00); on 12-02, a is live and b is gone.
    c.check(a, "2026-12-01T08:00:00Z", "live");
    c.check(b, "2026-12-01T08:00:00Z", "live");
    c.check(b, "2026-12-01T09:00:00Z", "nofollow"); // the later one of the day counts
    c.check(a, "2026-12-02T08:00:00Z", "live");
    c.check(b, "2026-12-02T08:00:00Z", "gone");
    const report::CampaignFigures f = report::computeFigures(c.db.get(), nullptr, QStringLiteral("acme"));
    // A label that is absent returns -1, which no expected count equals.
    auto count = [](const std::vector<report::Count>& v, const char* label) -> qint64 {
        for (const auto& x : v)
            if (x.label == QString::fromUtf8(label))
                return x.count;
        return -1;
    };
    EXPECT_EQ(f.records, 4);
    EXPECT_EQ(count(f.categories, "Category 3"), 3);
    EXPECT_EQ(count(f.categories, "Category 42"), 1);
    EXPECT_EQ(count(f.finder, "Found"), 1);
    EXPECT_EQ(count(f.finder, "Not Found"), 1);
    EXPECT_EQ(count(f.finder, "Unable to View"), 1);
    EXPECT_EQ(count(f.finder, "Not Checked"), 1);
    EXPECT_EQ(count(f.liveLinks, "live"), 1);
    EXPECT_EQ(count(f.liveLinks, "gone"), 1);
    // One "not checked" matches c alone: it has a LiveURL but no checks. d has neither.
    EXPECT_EQ(count(f.liveLinks, "not checked"), 1);
    EXPECT_EQ(f.history.days, (QStringList{QStringLiteral("2026-12-01"), QStringLiteral("2026-12-02")}));
    EXPECT_EQ(f.history.counts[0], (std::vector<qint64>{1, 1})); // live
    EXPECT_EQ(f.history.counts[1], (std::vector<qint64>{1, 0})); // nofollow
    EXPECT_EQ(f.history.counts[3], (std::vector<qint64>{0, 1})); // gone
    EXPECT_EQ(count(f.ranks, "1 - 1,000"), 1);
    EXPECT_EQ(count(f.ranks, "10,001 - 100,000"), 1);
    EXPECT_EQ(count(f.ranks, "no rank"), 1);
    EXPECT_EQ(count(f.ranks, "not looked up"), 1);
    ASSERT_EQ(f.lost.size(), 1u);
    EXPECT_EQ(f.lost[0].domain, QStringLiteral("b.example"));
    // lastLive is b's 09:00 nofollow check, not its 08:00 live one, so a nofollow verdict still
    // counts as the link being there.
    EXPECT_EQ(f.lost[0].lastLive, QStringLiteral("2026-12-01T09:00:00Z"));
}

TEST_F(HandOn, ReportPdfReadsBackWithEveryCategorysCount) {
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    {
        // The file name contains a space; the report title shows the base name, "Acme Widgets".
        CampaignFile c(path("Acme Widgets.vtc"));
        for (int i = 0; i < 5; ++i)
            c.add(QStringLiteral("u%1.example").arg(i), 1);
        for (int i = 0; i < 3; ++i)
            c.add(QStringLiteral("s%1.example").arg(i), 7, QString(), 0);
        const qint64 live =
            c.add(QStringLiteral("lost.example"), 3, QStringLiteral("http://lost.example/p"), 1);
        c.check(live, "2026-11-30T10:00:00Z", "live");
        c.check(live, "2026-12-05T10:00:00Z", "missing");
    }
    // No display and no platform named: the command draws on the offscreen platform by itself.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With the display variables and QT_QPA_PLATFORM removed, the run shows the command can draw
    // without a display.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    const Run r = cli({QStringLiteral("report"), path("Acme Widgets.vtc"), path("r.pdf")}, env);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(readAll(path("r.pdf")).startsWith("%PDF-"));
    QProcess p;
    p.start(pdftotext, {QStringLiteral("-layout"), path("r.pdf"), QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("Campaign report: Acme Widgets"))) << text.toStdString();
    // The report carries the current year, so it is dated when it is drawn.
    EXPECT_TRUE(text.contains(QDate::currentDate().toString(QStringLiteral("yyyy"))));
    // Every seeded category with its count in the table, zero counts included.
    const struct {
        const char* name;
        int count;
    } categories[] = {
        {"Unreviewed", 5}, {"Spammy", 3}, {"Link LIVE!", 1}, {"Submitted", 0}, {"Skip Site", 0}};
    for (const auto& c : categories) {
        SCOPED_TRACE(c.name);
        // pdftotext -layout keeps each table row on one line: the escaped name, one or more
        // spaces, the count, then a line end.
        EXPECT_TRUE(QRegularExpression(QRegularExpression::escape(QString::fromUtf8(c.name)) +
                                       QStringLiteral(" +%1\\n").arg(c.count))
                        .match(text)
                        .hasMatch())
            << text.toStdString();
    }
    // The three Spammy rows were added with found 0, giving "Not Found 3".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Not Found +3\\n")).match(text).hasMatch());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("missing +1\\n")).match(text).hasMatch());
    EXPECT_TRUE(text.contains(QStringLiteral("lost.example")));
    EXPECT_TRUE(text.contains(QStringLiteral("missing on 2026-12-05, last live 2026-11-30")));

    // A folder it cannot write: said, and nothing left behind.
    const Run bad = cli({QStringLiteral("report"), path("Acme Widgets.vtc"), path("no/such/dir/r.pdf")}, env);
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("Unable to Write to File"))) << bad.err.toStdString();
}

// ---- Scheduled checks ---------------------------------------------------------------------------

TEST_F(HandOn, VerifyFailOnLostExitsThreeAfterWritingEverything) {
    // removed is read on the server's side, so an atomic lets the test flip it between the two
    // runs.
    std::atomic<bool> removed{false};
    HttpServer server([&removed](const QByteArray& line) {
        // The second word of the request line is the target path. /kept always carries the link,
        // /later carries it until removed is set, and any other path answers 404.
        const QByteArray target = line.split(' ').value(1);
        const QByteArray link = "<html><body><a href=\"http://www.mysite.com/\">Mine</a></body></html>";
        if (target == "/kept" || (target == "/later" && !removed))
            return HttpServer::ok(link);
        if (target == "/later")
            return HttpServer::ok("<html><body>No link now</body></html>");
        return HttpServer::ok("not here", "404 Not Found");
    });
    {
        CampaignFile c(path("acme.vtc"));
        c.add(QStringLiteral("kept.example"), 3, server.address() + QStringLiteral("/kept"));
        c.add(QStringLiteral("later.example"), 3, server.address() + QStringLiteral("/later"));
    }
    const QStringList args{QStringLiteral("verify"), path("acme.vtc"), QStringLiteral("--fail-on-lost"),
                           QStringLiteral("--report"), path("links.csv")};
    // On the first run both links are live, so --fail-on-lost still exits 0 and prints no lost
    // lines.
    const Run clean = cli(args);
    EXPECT_EQ(clean.status, 0) << clean.err.toStdString();
    EXPECT_FALSE(clean.out.contains(QStringLiteral("lost:")));

    removed = true;
    {
        CampaignFile c(path("acme.vtc"));
        // gone.example points at /nothing, which answers 404.
        c.add(QStringLiteral("gone.example"), 3, server.address() + QStringLiteral("/nothing"));
    }
    // With the old report removed, finding the row later proves this run wrote the report.
    QFile::remove(path("links.csv"));
    const Run lost = cli(args);
    // Exit 3 means links were lost. later.example is "missing" (the page loads without the link),
    // and gone.example is "gone" (404).
    EXPECT_EQ(lost.status, 3) << lost.err.toStdString();
    EXPECT_TRUE(lost.out.contains(QStringLiteral("missing: 1\n")));
    EXPECT_TRUE(lost.out.contains(QStringLiteral("gone: 1\n")));
    EXPECT_TRUE(lost.out.contains(QStringLiteral("Lost links: 2\n")));
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    // gone.example was never seen live, so "last live never". later.example was live on the first
    // run today.
    EXPECT_TRUE(lost.out.contains(QStringLiteral("lost: gone gone.example ") + server.address() +
                                  QStringLiteral("/nothing (checked ") + today +
                                  QStringLiteral(", last live never)")))
        << lost.out.toStdString();
    EXPECT_TRUE(lost.out.contains(QStringLiteral("lost: missing later.example ") + server.address() +
                                  QStringLiteral("/later (checked ") + today +
                                  QStringLiteral(", last live ") + today + QLatin1Char(')')))
        << lost.out.toStdString();
    EXPECT_FALSE(lost.out.contains(QStringLiteral("kept.example")));
    // Everything was written before the status: the history and the report.
    EXPECT_TRUE(readAll(path("links.csv")).contains("\"later.example\""));
    auto db = TSQLiteDatabase::OpenDatabase(path("acme.vtc"));
    // Five checks in all: two from the first run and three from the second.
    EXPECT_EQ(db->RunQuery(QStringLiteral("SELECT COUNT(*) FROM linkChecks"))->value(0, 0).toInt(), 5);

    // Without the option lost links are a finding, not a failure.
    EXPECT_EQ(cli({QStringLiteral("verify"), path("acme.vtc")}).status, 0);
}

// The template units are copied under an instance name, so systemd-analyze checks them as systemd
// would load that instance.
TEST(SystemdUnits, PassSystemdsOwnCheck) {
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyze.isEmpty())
        GTEST_SKIP() << "systemd-analyze is not installed";
    QTemporaryDir dir;
    // An instance as systemd-escape --path makes it; the units are checked as systemd would load them.
    const QString instance = QStringLiteral("vantorel-verify@home-user-clients-acme.vtc");
    for (const char* kind : {".service", ".timer"}) {
        const QString from =
            QStringLiteral(VANTOREL_SYSTEMD_UNITS "/vantorel-verify@") + QString::fromLatin1(kind);
        ASSERT_TRUE(QFile::copy(from, dir.filePath(instance + QString::fromLatin1(kind))))
            << from.toStdString();
    }
    QProcess p;
    // Merged channels capture warnings printed on stderr as well.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(analyze, {QStringLiteral("verify"), QStringLiteral("--man=no"),
                      dir.filePath(instance + QStringLiteral(".service")),
                      dir.filePath(instance + QStringLiteral(".timer"))});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString said = QString::fromUtf8(p.readAll());
    EXPECT_EQ(p.exitCode(), 0) << said.toStdString();
    // Exit code 0 is not enough: any message naming the unit counts as a failure.
    EXPECT_FALSE(said.contains(QStringLiteral("vantorel-verify@"))) << said.toStdString();
}

TEST(SystemdUnits, NotificationOnlyOnLostLinks) {
    // A notify-send of our own on PATH records how it was called.
    QTemporaryDir dir;
    // The stub writes each argument it gets, one per line, to a file "called" beside itself, and
    // exits 0.
    writeAll(dir.filePath(QStringLiteral("notify-send")),
             "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/called\"\n");
    // Owner read and execute let the shell run the stub through PATH.
    QFile::setPermissions(dir.filePath(QStringLiteral("notify-send")), QFile::ReadOwner | QFile::ExeOwner);
    for (const char* status : {"0", "1", "3"}) {
        SCOPED_TRACE(status);
        // Removing the previous record makes each status judged on its own run.
        QFile::remove(dir.filePath(QStringLiteral("called")));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The stub's directory comes first on PATH, so the notify script finds it before any real
        // notify-send.
        env.insert(QStringLiteral("PATH"), dir.path() + QStringLiteral(":/usr/bin:/bin"));
        env.insert(QStringLiteral("EXIT_STATUS"), QString::fromLatin1(status));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VANTOREL_SYSTEMD_NOTIFY),
                {QStringLiteral("/home/user/clients/acme.vtc"), QStringLiteral("vantorel-verify@x.service")});
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), 0);
        const QByteArray called = readAll(dir.filePath(QStringLiteral("called")));
        // Only status 3 notifies. The message names the campaign by base name and gives a
        // journalctl command for the unit passed as the second argument. Statuses 0 and 1 must
        // leave no "called" file.
        if (QByteArray(status) == "3") {
            EXPECT_TRUE(called.contains("Vantorel: links lost in acme.vtc")) << called.toStdString();
            EXPECT_TRUE(called.contains("journalctl --user -u vantorel-verify@x.service"));
        } else {
            EXPECT_EQ(called, "<unreadable>");
        }
    }
}

} // namespace
