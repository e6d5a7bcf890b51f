// Rank lists: loading each kind of published list, the offline lookup over a campaign, bad
// input, and the two windows that use them.
#include "campaign/CampaignSchema.h"
#include "checks/RankList.h"
#include "checks/RankListLookup.h"
#include "checks/TfrmAlexa.h"
#include "checks/TfrmRankLists.h"
#include "db/SQLiteTable.h"
#include "support/AppFixture.h"
#include "support/StallMeter.h"
#include "review/SiteListModel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/mount.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Builds a path in the ranks subfolder of the compile-time VANTOREL_FIXTURES directory. The name
// is appended as given, so callers pass it with its extension, such as "tranco.zip" or
// "truncated.csv.gz".
QString fixture(const char* name) {
    return QStringLiteral(VANTOREL_FIXTURES "/ranks/") + QString::fromUtf8(name);
}

// A campaign file with the links table and the records given, all unchecked.
class CampaignFile {
public:
    // Opens the database at path and runs the schema's own links-table statement. Each test's
    // campaign therefore has the same columns the program itself creates.
    explicit CampaignFile(const QString& path) : db(TSQLiteDatabase::OpenDatabase(path)) {
        db->RunStatement(campaign::linksTableStatement());
    }
    // Inserts one row with fixed filler in the other columns: Backlinks and FoundKeyText are -1,
    // Reach 'r', Delta 'd' and Description 'desc'. The default Alexa value leaves the row
    // unchecked; passing another value, such as 77, gives a row the lookup must leave alone.
    // Returns the new row's ID.
    qint64 add(const QString& domain, qint64 alexa = campaign::AlexaNotChecked) {
        db->RunStatement(
            QStringLiteral("INSERT INTO links (SourceDomain,Category,Alexa,Backlinks,Reach,Delta,"
                           "Description,FoundKeyText) VALUES (?,1,?,-1,'r','d','desc',-1)"),
            {domain, alexa});
        return db->LastInsertRowId();
    }
    // The column name is spliced into the SQL text, so only literal column names belong here; the
    // ID is bound. The value is read as text through the alias v, so integer columns compare as
    // strings, for example "491249".
    QString field(qint64 id, const char* column) {
        return db
            ->RunQuery(QStringLiteral("SELECT %1 AS v FROM links WHERE ID=?").arg(QLatin1String(column)),
                       {id})
            ->FieldText(QStringLiteral("v"));
    }
    // Owns the connection; resetting it closes the file, which lets a caller delete c.vtc and
    // create it again at the same path.
    std::unique_ptr<TSQLiteDatabase> db;
};

// Each test gets a fresh temporary directory that serves as the program directory, where ranklist
// keeps its database and settings. A list loaded in one test is therefore never seen by another.
class RankLists : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString programDir() const { return dir.path(); }
    QString path(const QString& name) const { return dir.filePath(name); }
    // Loads into this test's program directory; with the default empty callbacks there is no
    // progress report and no way to stop.
    RankListLoad load(const QString& file, const RankListCallbacks& c = {}) {
        return ranklist::load(programDir(), file, c);
    }
    QTemporaryDir dir;
};

} // namespace

// Every case loads into the same program directory, so each load replaces the list before it.
// Compressed and plain files of one kind must give the same kind and count. The crux file appears
// twice so that two of its sites are looked up. Kinds without backlink or trend data are expected
// to give 0 backlinks and empty reach and delta.
TEST_F(RankLists, EachKindIsRecognisedByItsContentAndRead) {
    const struct {
        const char* file;
        const char* kind;
        qint64 domains;
        const char* site; // a campaign's SourceDomain
        qint64 alexa, backlinks;
        const char* reach;
        const char* delta;
    } cases[] = {
        {"majestic.csv", "Majestic Million", 4, "facebook.com", 2, 480000, "2", "+12"},
        {"majestic.csv.gz", "Majestic Million", 4, "google.com", 1, 491249, "1", "0"},
        {"tranco.csv", "Tranco", 4, "example.com", 4, 0, "", ""},
        {"tranco.zip", "Tranco", 4, "facebook.com", 2, 0, "", ""},
        {"umbrella.csv", "Cisco Umbrella", 5, "api.example.com", 4, 0, "", ""},
        {"crux.csv", "Chrome UX Report", 3, "www.google.com", 1000, 0, "", ""},
        {"crux.csv", "Chrome UX Report", 3, "blog.example.com", 100000, 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const RankListLoad r = load(fixture(c.file));
        ASSERT_EQ(r.result, RankListLoad::Loaded) << r.message.toStdString();
        // After each load, info reports the new list's kind, its file name without the directory,
        // its domain count and a non-empty load stamp.
        const RankListInfo i = ranklist::info(programDir());
        EXPECT_TRUE(i.loaded);
        EXPECT_EQ(i.kind, QString::fromUtf8(c.kind));
        EXPECT_EQ(i.fileName, QFileInfo(fixture(c.file)).fileName());
        EXPECT_EQ(i.domains, c.domains);
        EXPECT_FALSE(i.loadedAt.isEmpty());
        // A fresh campaign for each case; open() fails, with its reason in failure(), when no
        // usable list is there.
        CampaignFile campaign(path(QStringLiteral("c.vtc")));
        RankListLookup lookup(campaign.db.get(), programDir());
        ASSERT_TRUE(lookup.open()) << lookup.failure().toStdString();
        const RankFigures f = lookup.find(QString::fromUtf8(c.site));
        EXPECT_TRUE(f.found);
        EXPECT_EQ(f.alexa, c.alexa);
        EXPECT_EQ(f.backlinks, c.backlinks);
        EXPECT_EQ(f.reach, QString::fromUtf8(c.reach));
        EXPECT_EQ(f.delta, QString::fromUtf8(c.delta));
        // The connection is closed before the file is removed, so the next case creates a new
        // c.vtc at the same path.
        campaign.db.reset();
        QFile::remove(path(QStringLiteral("c.vtc")));
    }
}

TEST_F(RankLists, LookupKeysDropPortUserInfoWwwAndFallBackToTheRegistrableDomain) {
    const struct {
        const char* source;
        QStringList keys;
    } cases[] = {
        {"example.com", {"example.com"}},
        {"user:secret@Example.com:8080", {"example.com"}},
        {"www.example.com", {"www.example.com", "example.com"}},
        {"blog.example.co.uk", {"blog.example.co.uk", "example.co.uk"}},
        {"www.shop.example.co.uk:443", {"www.shop.example.co.uk", "shop.example.co.uk", "example.co.uk"}},
        {"co.uk", {"co.uk"}}, // a public suffix has no registrable domain
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ranklist::lookupKeys(QString::fromUtf8(c.source)), c.keys) << c.source;
}

// Six rows are added; the last already holds 77 and must be skipped. Each other row's domain
// reaches the list by a different key rule: www removed, user info and port removed, fallback to
// example.co.uk, exact match, and no match at all.
TEST_F(RankLists, RunOverACampaignWritesTheFiguresAndRemembersTheSource) {
    ASSERT_EQ(load(fixture("majestic.csv")).result, RankListLoad::Loaded);
    CampaignFile c(path(QStringLiteral("c.vtc")));
    const qint64 google = c.add(QStringLiteral("www.google.com"));
    const qint64 fb = c.add(QStringLiteral("user@facebook.com:8080"));
    const qint64 uk = c.add(QStringLiteral("blog.example.co.uk"));
    const qint64 ex = c.add(QStringLiteral("example.com"));
    const qint64 none = c.add(QStringLiteral("nowhere.example"));
    const qint64 done = c.add(QStringLiteral("google.com"), 77);
    qint64 checked = 0;
    QString message;
    std::vector<qint64> progress;
    // run() takes the campaign, the program directory, a progress callback fed the count done, an
    // empty second callback, and out-parameters for the checked count and the failure message.
    EXPECT_EQ(RankListLookup::run(
                  c.db.get(), programDir(), [&](qint64 n, qint64) { progress.push_back(n); }, {}, &checked,
                  &message),
              RankListLookup::Outcome::Finished)
        << message.toStdString();
    EXPECT_EQ(checked, 6);
    EXPECT_FALSE(progress.empty());
    const struct {
        qint64 id;
        const char *alexa, *backlinks, *reach, *delta;
    } expected[] = {
        {google, "1", "491249", "1", "0"}, {fb, "2", "480000", "2", "+12"}, {uk, "3", "1200", "1", ""},
        {ex, "4", "900", "3", "-3"},       {none, "50000000", "0", "", ""},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        EXPECT_EQ(c.field(e.id, "Alexa"), QString::fromUtf8(e.alexa));
        EXPECT_EQ(c.field(e.id, "Backlinks"), QString::fromUtf8(e.backlinks));
        EXPECT_EQ(c.field(e.id, "Reach"), QString::fromUtf8(e.reach));
        EXPECT_EQ(c.field(e.id, "Delta"), QString::fromUtf8(e.delta));
        // Every row the run writes has its Description cleared.
        EXPECT_EQ(c.field(e.id, "Description"), QString());
    }
    EXPECT_EQ(c.field(done, "Alexa"), QStringLiteral("77")); // checked before: left alone
    EXPECT_EQ(c.field(done, "Reach"), QStringLiteral("r"));
    // sourceOf reads back the list recorded for this row, as "kind, loaded <stamp>". It is empty
    // for a row the run did not write.
    const QString source = RankListLookup::sourceOf(c.db.get(), fb, QStringLiteral("user@facebook.com:8080"));
    EXPECT_EQ(source, QStringLiteral("Majestic Million, loaded ") + ranklist::info(programDir()).loadedAt);
    EXPECT_EQ(RankListLookup::sourceOf(c.db.get(), done, QStringLiteral("google.com")), QString());
    // A new campaign reusing the ID for another domain does not inherit the source.
    EXPECT_EQ(RankListLookup::sourceOf(c.db.get(), fb, QStringLiteral("other.example")), QString());
}

// open() and countRecords() come before step(), since toBeChecked() reports the count taken there.
// step(0) still takes one site, writes it and answers More. The tranco list holds none of s0 to
// s4, so exactly one row holds 50000000 after that step. step(1000) then takes the remaining four
// and answers Finished, with the remainder at 0.
TEST_F(RankLists, AStepTakesAtLeastOneSiteAndWritesWholeSteps) {
    ASSERT_EQ(load(fixture("tranco.csv")).result, RankListLoad::Loaded);
    CampaignFile c(path(QStringLiteral("c.vtc")));
    for (int i = 0; i < 5; ++i)
        c.add(QStringLiteral("s%1.example").arg(i));
    RankListLookup l(c.db.get(), programDir());
    ASSERT_TRUE(l.open());
    l.countRecords();
    EXPECT_EQ(l.toBeChecked(), 5);
    EXPECT_EQ(l.step(0), RankListLookup::Step::More);
    EXPECT_EQ(l.checked(), 1);
    EXPECT_EQ(l.lastDomain(), QStringLiteral("s0.example"));
    EXPECT_EQ(c.db->RunQuery(QStringLiteral("SELECT COUNT(*) AS n FROM links WHERE Alexa=50000000"))
                  ->FieldInteger(QStringLiteral("n")),
              1);
    EXPECT_EQ(l.step(1000), RankListLookup::Step::Finished);
    EXPECT_EQ(l.checked(), 5);
    EXPECT_EQ(l.toBeChecked(), 0);
}

// The trigger aborts only the update of row b. Row a's update comes first in the same step, so a
// correct rollback must undo it too. After the failure the count stays 0 and no transaction is
// left open.
TEST_F(RankLists, AWriteThatFailsLeavesTheWholeStepUnwritten) {
    ASSERT_EQ(load(fixture("tranco.csv")).result, RankListLoad::Loaded);
    CampaignFile c(path(QStringLiteral("c.vtc")));
    const qint64 a = c.add(QStringLiteral("google.com"));
    const qint64 b = c.add(QStringLiteral("facebook.com"));
    // The second update of the step is refused.
    c.db->RunStatement(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON links WHEN NEW.ID = %1 "
                                      "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                           .arg(b));
    RankListLookup l(c.db.get(), programDir());
    ASSERT_TRUE(l.open());
    l.countRecords();
    EXPECT_EQ(l.step(1000), RankListLookup::Step::Failed);
    // The failure text starts with the fixed write-error line ending in CRLF, followed by the
    // database's reason.
    EXPECT_TRUE(l.failure().startsWith(
        QStringLiteral("Error writing to Database - please contact tech support.\r\n")))
        << l.failure().toStdString();
    EXPECT_EQ(c.field(a, "Alexa"), QStringLiteral("50000001"));
    EXPECT_EQ(l.checked(), 0);
    EXPECT_FALSE(c.db->InTransaction());
}

// Each case must fail with a message that begins with the file's native path and contains the
// case's reason. It must also leave the earlier tranco list's kind, count and stamp as they were,
// with no ".loading" file beside the database.
TEST_F(RankLists, BadInputIsNamedByFileAndLineAndTheListInUseStays) {
    ASSERT_EQ(load(fixture("tranco.csv")).result, RankListLoad::Loaded);
    const RankListInfo before = ranklist::info(programDir());
    const QByteArray majesticHeader =
        "GlobalRank,TldRank,Domain,TLD,RefSubNets,RefIPs,IDN_Domain,IDN_TLD,PrevGlobalRank,PrevTldRank,"
        "PrevRefSubNets,PrevRefIPs\n";
    const struct {
        const char* name;
        QByteArray bytes; // empty: the fixture of that name
        const char* says;
    } cases[] = {
        {"unknown.csv", "Domain,Visits\nexample.com,12\n", ", line 1: this is none of the known rank lists"},
        {"missing.csv",
         majesticHeader +
             "1,1,google.com,com,1,1,google.com,com,1,1,1,1\n,2,b.com,com,1,1,b.com,com,0,0,0,0\n",
         ", line 3: the rank is missing"},
        {"letters.csv",
         majesticHeader +
             "1,1,google.com,com,1,1,google.com,com,1,1,1,1\nx7,2,b.com,com,1,1,b.com,com,0,0,0,0\n",
         ", line 3: the rank \"x7\" is not a whole number"},
        {"nodomain.csv", "1,google.com\r\n2,\r\n", ", line 2: the domain is missing"},
        {"empty.csv", QByteArray("", 0), ": the file is empty"},
        {"headeronly.csv", majesticHeader, ", line 1: the file holds no domains"},
        {"nocsv.zip", {}, ": the zip archive holds no CSV file"},
        {"truncated.csv.gz", {}, ", line 9973: the file is damaged or cut short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString file = fixture(c.name);
        // A shipped fixture of that name is used as it is; otherwise the case's bytes are written
        // into the temporary directory under that name.
        if (!QFile::exists(file)) {
            file = path(QString::fromUtf8(c.name));
            writeFile(file, c.bytes);
        }
        const RankListLoad r = load(file);
        EXPECT_EQ(r.result, RankListLoad::Failed);
        EXPECT_TRUE(r.message.startsWith(QDir::toNativeSeparators(file))) << r.message.toStdString();
        EXPECT_TRUE(r.message.contains(QString::fromUtf8(c.says))) << r.message.toStdString();
        const RankListInfo after = ranklist::info(programDir());
        EXPECT_EQ(after.kind, before.kind);
        EXPECT_EQ(after.domains, before.domains);
        EXPECT_EQ(after.loadedAt, before.loadedAt);
        EXPECT_FALSE(QFile::exists(ranklist::databasePath(programDir()) + QStringLiteral(".loading")));
    }
}

TEST_F(RankLists, DuplicateDomainsKeepTheFirstRank) {
    // Domains are compared without regard to letter case, so GOOGLE.com counts as a repeat of
    // google.com. Five lines give three domains, and each repeat keeps the rank of its first line.
    writeFile(path(QStringLiteral("dup.csv")),
              "1,google.com\n2,example.com\n3,GOOGLE.com\n4,example.com\n5,other.com\n");
    ASSERT_EQ(load(path(QStringLiteral("dup.csv"))).result, RankListLoad::Loaded);
    EXPECT_EQ(ranklist::info(programDir()).domains, 3);
    CampaignFile c(path(QStringLiteral("c.vtc")));
    RankListLookup l(c.db.get(), programDir());
    ASSERT_TRUE(l.open());
    EXPECT_EQ(l.find(QStringLiteral("google.com")).alexa, 1);
    EXPECT_EQ(l.find(QStringLiteral("example.com")).alexa, 2);
}

// An umbrella list of 5 domains is loaded first. The later load must stop part-way and leave that
// list in place.
TEST_F(RankLists, StopDuringALoadKeepsTheOldList) {
    ASSERT_EQ(load(fixture("umbrella.csv")).result, RankListLoad::Loaded);
    // Big enough for several reads, so that the stop falls in the middle.
    QByteArray big;
    // 150000 generated lines make a file well beyond one read. Each line has a distinct domain, so
    // the full load counts 150000.
    for (int i = 1; i <= 150000; ++i)
        big += QByteArray::number(i) + ",site" + QByteArray::number(i) + ".example\n";
    writeFile(path(QStringLiteral("big.csv")), big);
    int reads = 0;
    qint64 lastDone = 0;
    RankListCallbacks c;
    // total is the file size in bytes, and done must end strictly between 0 and that size, which
    // shows the stop came mid-file.
    c.progress = [&](qint64 done, qint64 total) {
        EXPECT_EQ(total, big.size());
        lastDone = done;
    };
    // The counter makes the callback answer true on its second call only.
    c.cancelled = [&] { return ++reads == 2; };
    EXPECT_EQ(load(path(QStringLiteral("big.csv")), c).result, RankListLoad::Stopped);
    EXPECT_GT(lastDone, 0);
    EXPECT_LT(lastDone, big.size());
    const RankListInfo i = ranklist::info(programDir());
    EXPECT_EQ(i.kind, QStringLiteral("Cisco Umbrella"));
    EXPECT_EQ(i.domains, 5);
    EXPECT_FALSE(QFile::exists(ranklist::databasePath(programDir()) + QStringLiteral(".loading")));
    // The whole file loads when not stopped.
    ASSERT_EQ(load(path(QStringLiteral("big.csv"))).result, RankListLoad::Loaded);
    EXPECT_EQ(ranklist::info(programDir()).domains, 150000);
}

// Removing with no list loaded still reports success. After a real removal, info says not loaded
// and a lookup cannot open.
TEST_F(RankLists, RemoveAndTheServiceAddressSetting) {
    EXPECT_FALSE(ranklist::info(programDir()).loaded);
    EXPECT_TRUE(ranklist::remove(programDir())); // nothing to remove is no failure
    ASSERT_EQ(load(fixture("crux.csv")).result, RankListLoad::Loaded);
    EXPECT_TRUE(ranklist::remove(programDir()));
    EXPECT_FALSE(ranklist::info(programDir()).loaded);
    CampaignFile c(path(QStringLiteral("c.vtc")));
    RankListLookup l(c.db.get(), programDir());
    EXPECT_FALSE(l.open());

    EXPECT_EQ(ranklist::serviceAddress(programDir()), QStringLiteral("http://data.alexa.com"));
    // The stored address is trimmed of the surrounding spaces it was given.
    ASSERT_TRUE(ranklist::setServiceAddress(programDir(), QStringLiteral(" http://127.0.0.1:8080 ")));
    EXPECT_EQ(ranklist::serviceAddress(programDir()), QStringLiteral("http://127.0.0.1:8080"));
}

TEST_F(RankLists, ADamagedRanksDbIsToldAndANewListReplacesIt) {
    // 4096 bytes of 'x' are not a SQLite database, so reading the list fails and the error names
    // the database path.
    writeFile(ranklist::databasePath(programDir()), QByteArray(4096, 'x'));
    QString error;
    EXPECT_FALSE(ranklist::info(programDir(), &error).loaded);
    EXPECT_TRUE(error.contains(ranklist::databasePath(programDir()))) << error.toStdString();
    CampaignFile c(path(QStringLiteral("c.vtc")));
    c.add(QStringLiteral("google.com"));
    QString message;
    // The run stops at once with the read-error text. It does not fall back to anything else.
    EXPECT_EQ(RankListLookup::run(c.db.get(), programDir(), {}, {}, nullptr, &message),
              RankListLookup::Outcome::Failed);
    EXPECT_TRUE(
        message.startsWith(QStringLiteral("Error reading from Database - please contact tech support.\r\n")))
        << message.toStdString();
    // What a load killed half-way leaves behind is no obstacle to the next one.
    writeFile(ranklist::databasePath(programDir()) + QStringLiteral(".loading"), QByteArray(8192, 'y'));
    ASSERT_EQ(load(fixture("tranco.csv")).result, RankListLoad::Loaded);
    EXPECT_FALSE(QFile::exists(ranklist::databasePath(programDir()) + QStringLiteral(".loading")));
    EXPECT_EQ(ranklist::info(programDir()).kind, QStringLiteral("Tranco"));
}

TEST_F(RankLists, AFullDiskFailsTheLoadAndKeepsTheOldList) {
    const QString small = path(QStringLiteral("small"));
    QDir().mkpath(small);
    // Mounting needs privileges the test run may lack, in which case the case is skipped. The 256k
    // tmpfs is small enough that the 50000-line list cannot fit.
    if (::mount("tmpfs", small.toLocal8Bit().constData(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs for the full-disk case: " << std::strerror(errno);
    // The destructor detaches the mount on every exit from the test, including a failed ASSERT
    // that returns early.
    struct Unmount {
        QString where;
        ~Unmount() { ::umount2(where.toLocal8Bit().constData(), MNT_DETACH); }
    } unmount{small};
    ASSERT_EQ(ranklist::load(small, fixture("majestic.csv")).result, RankListLoad::Loaded);
    QByteArray big;
    for (int i = 1; i <= 50000; ++i)
        big += QByteArray::number(i) + ",site" + QByteArray::number(i) + ".example\n";
    writeFile(path(QStringLiteral("big.csv")), big);
    // Loads straight into the small mount, bypassing the fixture's load(), so the database lives
    // on the full disk.
    const RankListLoad r = ranklist::load(small, path(QStringLiteral("big.csv")));
    EXPECT_EQ(r.result, RankListLoad::Failed);
    EXPECT_TRUE(r.message.contains(QStringLiteral("full"))) << r.message.toStdString();
    const RankListInfo i = ranklist::info(small);
    EXPECT_EQ(i.kind, QStringLiteral("Majestic Million"));
    EXPECT_EQ(i.domains, 4);
    // After the failed load, only ranks.db is left in the directory: no half-written database and
    // no journal.
    EXPECT_EQ(QDir(small).entryList(QDir::Files), QStringList{"ranks.db"});
}

// --- The windows ---

class RankListWindows : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        startUp();
    }
    // Asserts visibility and enablement first, so a click on a hidden or disabled button fails
    // instead of doing nothing.
    static void click(QPushButton* b) {
        ASSERT_TRUE(b->isVisible() && b->isEnabled()) << b->text().toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
};

TEST_F(RankListWindows, LoadShowAndRemoveThroughTheWindowsButtons) {
    EXPECT_EQ(main()->dxRankLists->text(), QStringLiteral("Rank Lists"));
    // Queues the file the open-file prompt will return and a yes for the removal question. The
    // lambda runs when the frmRankLists dialog opens. path(QString()) is the temporary directory,
    // which here is the program directory.
    ui.nextFileName(fixture("tranco.zip"));
    ui.answer(true); // Remove?
    ui.onModal(QStringLiteral("frmRankLists"), [this](QDialog* d) {
        auto* w = static_cast<TfrmRankLists*>(d);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Rank Lists"));
        // With nothing loaded, Remove starts disabled.
        EXPECT_FALSE(w->cxRemove->isEnabled());
        EXPECT_EQ(w->txtService->text(), QStringLiteral("http://data.alexa.com"));
        click(w->cxLoad);
        EXPECT_EQ(w->labKind->text(), QStringLiteral("Tranco"));
        EXPECT_EQ(w->labFileName->text(), QStringLiteral("tranco.zip"));
        EXPECT_EQ(w->labDomains->text(), QStringLiteral("4"));
        // The window shows the same load stamp that info reports.
        EXPECT_EQ(w->labLoaded->text(), ranklist::info(path(QString())).loadedAt);
        EXPECT_FALSE(w->ProgressBar1->isVisible());
        click(w->cxRemove);
        EXPECT_EQ(ui.takeTexts(),
                  QStringList{"Remove the rank list \"Tranco\"? Lookups then ask the ranking service."});
        EXPECT_EQ(w->labFileName->text(), QStringLiteral("-"));
        EXPECT_FALSE(w->cxRemove->isEnabled());
        // A new address, then Escape: the window closes and keeps it.
        w->txtService->setFocus();
        w->txtService->selectAll();
        QTest::keyClicks(w->txtService, QStringLiteral("http://127.0.0.1:9"));
        QTest::keyClick(w->txtService, Qt::Key_Escape);
        EXPECT_FALSE(w->isVisible());
    });
    main()->dxRankLists->trigger();
    EXPECT_FALSE(ranklist::info(path(QString())).loaded);
    EXPECT_EQ(ranklist::serviceAddress(path(QString())), QStringLiteral("http://127.0.0.1:9"));
}

TEST_F(RankListWindows, ABadFileIsToldAndStopInTheWindowKeepsTheList) {
    QByteArray big;
    for (int i = 1; i <= 150000; ++i)
        big += QByteArray::number(i) + ",site" + QByteArray::number(i) + ".example\n";
    writeFile(path(QStringLiteral("big.csv")), big);
    ASSERT_EQ(ranklist::load(path(QString()), fixture("majestic.csv")).result, RankListLoad::Loaded);
    // The two queued names are used in order: the first Load gets nocsv.zip and the second gets
    // big.csv.
    ui.nextFileName(fixture("nocsv.zip"));
    ui.nextFileName(path(QStringLiteral("big.csv")));
    ui.onModal(QStringLiteral("frmRankLists"), [this](QDialog* d) {
        auto* w = static_cast<TfrmRankLists*>(d);
        click(w->cxLoad);
        const QStringList shown = ui.takeTexts();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].contains(QStringLiteral("nocsv.zip: the zip archive holds no CSV file")))
            << shown[0].toStdString();
        EXPECT_EQ(w->labKind->text(), QStringLiteral("Majestic Million"));
        // STOP is clicked while the load hands the window its events.
        bool stopSeen = false;
        // A zero-delay timer only fires when the event loop runs. It firing inside the click shows
        // the load processes events, and STOP must be visible with loading() true at that moment.
        QTimer::singleShot(0, w, [w, &stopSeen] {
            stopSeen = w->cxSTOP->isVisible() && w->loading();
            QTest::mouseClick(w->cxSTOP, Qt::LeftButton);
        });
        click(w->cxLoad);
        EXPECT_TRUE(stopSeen);
        EXPECT_EQ(w->labKind->text(), QStringLiteral("Majestic Million"));
        EXPECT_EQ(w->labDomains->text(), QStringLiteral("4"));
        EXPECT_FALSE(w->cxSTOP->isVisible());
        // Escape during a load stops it too, and leaves the window open.
        ui.nextFileName(path(QStringLiteral("big.csv")));
        // Escape sent while the third load runs must stop it and leave the dialog open.
        QTimer::singleShot(0, w, [w] { QTest::keyClick(w, Qt::Key_Escape); });
        click(w->cxLoad);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->labKind->text(), QStringLiteral("Majestic Million"));
        click(w->cxDone);
    });
    main()->dxRankLists->trigger();
    EXPECT_EQ(ranklist::info(path(QString())).kind, QStringLiteral("Majestic Million"));
}

TEST_F(RankListWindows, LookupUsesTheLoadedListAndTheRecordViewNamesIt) {
    // The service address points at local port 1, where a request cannot succeed. Any figure that
    // appears must therefore come from the list.
    ASSERT_EQ(ranklist::load(path(QString()), fixture("majestic.csv")).result, RankListLoad::Loaded);
    // The service would refuse: every figure must come from the list.
    forms().frmAlexa->serviceAddress = QStringLiteral("http://127.0.0.1:1");
    const qint64 fb = addLink(QStringLiteral("www.facebook.com"));
    const qint64 none = addLink(QStringLiteral("nowhere.example"));
    ui.onModal(QStringLiteral("frmAlexa"), [](QDialog* d) {
        auto* w = static_cast<TfrmAlexa*>(d);
        EXPECT_TRUE(w->fromList());
        // Waits up to 8000 ms for the Done button, then checks the counters: two processed, none
        // left, and the progress bar at 2.
        ASSERT_TRUE(waitFor([w] { return w->cxDone->isVisibleTo(w); }, 8000));
        EXPECT_EQ(w->labProcessed->text(), QStringLiteral("2"));
        EXPECT_EQ(w->labToBeProcessed->text(), QStringLiteral("0"));
        EXPECT_EQ(w->ProgressBar1->value(), 2);
        EXPECT_FALSE(w->cxSTOP->isVisibleTo(w));
        QTest::mouseClick(w->cxDone, Qt::LeftButton);
    });
    main()->dxAlexaRankClick();
    // No message box was shown, and the written figures mark the campaign as changed.
    EXPECT_TRUE(ui.takeTexts().isEmpty());
    EXPECT_EQ(field(fb, QStringLiteral("Alexa")), QStringLiteral("2"));
    EXPECT_EQ(field(fb, QStringLiteral("Delta")), QStringLiteral("+12"));
    EXPECT_EQ(field(none, QStringLiteral("Alexa")), QStringLiteral("50000000"));
    EXPECT_TRUE(main()->isDirty());

    // The record view: the existing lines in their order, then the rank's source, then the live link.
    const int row = int(main()->siteList->rowOfSite(fb));
    ASSERT_GE(row, 0);
    const QRect r = main()->siteList->lstDomains->visualRect(main()->siteList->domainsModel->index(row));
    QTest::mouseClick(main()->siteList->lstDomains->viewport(), Qt::LeftButton, {}, r.center());
    const QStringList info = main()->recordView->memInfo->toPlainText().split(QLatin1Char('\n'));
    // Eleven lines are expected, with the rank source inserted between the referrer line and the
    // live link.
    ASSERT_EQ(info.size(), 11);
    EXPECT_TRUE(info[8].startsWith(QStringLiteral("[Ref No Referrer] ")));
    EXPECT_EQ(info[9], QStringLiteral("[Rank Source] Majestic Million, loaded ") +
                           ranklist::info(path(QString())).loadedAt);
    EXPECT_TRUE(info[10].startsWith(QStringLiteral("[Live Link] ")));
    EXPECT_EQ(main()->recordView->txtAlexa->text(), QStringLiteral("2"));
}

TEST_F(RankListWindows, StopAndContinueOnAListRun) {
    ASSERT_EQ(ranklist::load(path(QString()), fixture("tranco.csv")).result, RankListLoad::Loaded);
    const int sites = 20000;
    // One transaction for 20000 inserts keeps the setup quick.
    campaign().BeginTransaction();
    for (int i = 0; i < sites; ++i)
        addLink(QStringLiteral("s%1.example").arg(i));
    campaign().Commit();
    ui.onModal(QStringLiteral("frmAlexa"), [sites](QDialog* d) {
        auto* w = static_cast<TfrmAlexa*>(d);
        ASSERT_TRUE(w->fromList());
        // Waits for at least one counted site, then presses STOP while the run is going.
        ASSERT_TRUE(waitFor([w] { return w->checked() > 0; }));
        QTest::mouseClick(w->cxSTOP, Qt::LeftButton);
        // The step under way is written and counted; none follows.
        ASSERT_TRUE(waitFor([w] { return w->inFlight() == 0; }));
        const qint64 at = w->checked();
        EXPECT_LT(at, sites);
        QTest::qWait(100);
        EXPECT_EQ(w->checked(), at); // nothing more after STOP
        EXPECT_EQ(w->toBeChecked(), sites - at);
        EXPECT_TRUE(w->btnContinue->isVisibleTo(w));
        // Continue resumes where STOP left off, and all 20000 must finish within 20000 ms.
        QTest::mouseClick(w->btnContinue, Qt::LeftButton);
        ASSERT_TRUE(waitFor([w] { return w->cxDone->isVisibleTo(w); }, 20000));
        EXPECT_EQ(w->checked(), sites);
        EXPECT_EQ(w->toBeChecked(), 0);
        EXPECT_EQ(w->ProgressBar1->value(), sites);
        QTest::keyClick(w, Qt::Key_Escape);
        EXPECT_FALSE(w->isVisible());
    });
    main()->dxAlexaRankClick();
    // Every site is absent from the list, so every row ends at 50000000.
    EXPECT_EQ(campaign()
                  .RunQuery(QStringLiteral("SELECT COUNT(*) AS n FROM links WHERE Alexa = 50000000"))
                  ->FieldInteger(QStringLiteral("n")),
              sites);
}

TEST_F(RankListWindows, ADamagedListIsToldAndTheServiceIsNotAsked) {
    // A damaged list database must give one read-error message naming ranks.db. No dialog opens,
    // the row stays at 50000001, and the dead service address is never used.
    writeFile(ranklist::databasePath(path(QString())), QByteArray(4096, 'x'));
    forms().frmAlexa->serviceAddress = QStringLiteral("http://127.0.0.1:1");
    const qint64 id = addLink(QStringLiteral("google.com"));
    main()->dxAlexaRankClick();
    const QStringList shown = ui.takeTexts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(
        shown[0].startsWith(QStringLiteral("Error reading from Database - please contact tech support.\r\n")))
        << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(QStringLiteral("ranks.db")));
    EXPECT_TRUE(ui.modals.isEmpty());
    EXPECT_EQ(field(id, QStringLiteral("Alexa")), QStringLiteral("50000001"));
}

// A step's write waits while another program reads the campaign (its read lock keeps the step
// from being committed); the window answers meanwhile, and the step is counted once written.
TEST_F(RankListWindows, AListRunAnswersWhileItsWriteWaits) {
    // The second connection's BEGIN plus SELECT holds a read lock until its COMMIT, so the step's
    // write cannot commit meanwhile.
    ASSERT_EQ(ranklist::load(path(QString()), fixture("majestic.csv")).result, RankListLoad::Loaded);
    const qint64 fb = addLink(QStringLiteral("www.facebook.com"));
    auto reader = TSQLiteDatabase::OpenDatabase(campaign().path());
    reader->RunStatement(QStringLiteral("BEGIN"));
    reader->RunQuery(QStringLiteral("SELECT COUNT(*) AS n FROM links"));
    ui.onModal(QStringLiteral("frmAlexa"), [&reader](QDialog* d) {
        auto* w = static_cast<TfrmAlexa*>(d);
        ASSERT_TRUE(w->fromList());
        ASSERT_TRUE(waitFor([w] { return w->inFlight() == 1; }));
        // Across the 400 ms wait and the STOP click, the meter's longest measured stall must stay
        // under 150 ms.
        StallMeter meter;
        QTest::qWait(400);
        QTest::mouseClick(w->cxSTOP, Qt::LeftButton);
        QTest::qWait(50);
        meter.stop();
        EXPECT_LT(meter.longestMs, 150);
        // STOP shows Continue at once. The waiting step remains in flight and uncounted until the
        // reader commits.
        EXPECT_TRUE(w->btnContinue->isVisibleTo(w));
        EXPECT_EQ(w->inFlight(), 1);
        EXPECT_EQ(w->checked(), 0);
        reader->RunStatement(QStringLiteral("COMMIT"));
        // After the reader's COMMIT the step must be written and counted within 6000 ms. With one
        // site, that step was the whole run.
        ASSERT_TRUE(waitFor([w] { return w->inFlight() == 0; }, 6000));
        EXPECT_EQ(w->checked(), 1);
        EXPECT_EQ(w->labProcessed->text(), QStringLiteral("1"));
        // That step was the whole run.
        ASSERT_TRUE(w->cxDone->isVisibleTo(w));
        QTest::mouseClick(w->cxDone, Qt::LeftButton);
    });
    main()->dxAlexaRankClick();
    EXPECT_EQ(ui.takeTexts(), QStringList());
    EXPECT_EQ(field(fb, QStringLiteral("Alexa")), QStringLiteral("2"));
}

// Closing the window while a step waits for its write: the step is written before the window goes.
TEST_F(RankListWindows, ClosingDuringAStepWritesIt) {
    ASSERT_EQ(ranklist::load(path(QString()), fixture("majestic.csv")).result, RankListLoad::Loaded);
    const qint64 fb = addLink(QStringLiteral("www.facebook.com"));
    // Same read lock as before. A second thread releases it 300 ms later, while the main thread is
    // closing the window with Escape.
    auto reader = TSQLiteDatabase::OpenDatabase(campaign().path());
    reader->RunStatement(QStringLiteral("BEGIN"));
    reader->RunQuery(QStringLiteral("SELECT COUNT(*) AS n FROM links"));
    std::thread release;
    ui.onModal(QStringLiteral("frmAlexa"), [&](QDialog* d) {
        auto* w = static_cast<TfrmAlexa*>(d);
        ASSERT_TRUE(waitFor([w] { return w->inFlight() == 1; }));
        // The thread holds a reference to reader, so it must be joined before reader goes out of
        // scope.
        release = std::thread([&reader] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            reader->RunStatement(QStringLiteral("COMMIT"));
        });
        QTest::keyClick(w, Qt::Key_Escape);
        EXPECT_FALSE(w->isVisible());
    });
    main()->dxAlexaRankClick();
    // The thread is started only if the dialog callback ran, hence the joinable check.
    if (release.joinable())
        release.join();
    EXPECT_EQ(ui.takeTexts(), QStringList());
    // No message was shown and the figure is in the row, so the close waited for the step's write
    // instead of dropping it.
    EXPECT_EQ(field(fb, QStringLiteral("Alexa")), QStringLiteral("2"));
}
