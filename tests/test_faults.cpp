// Bad files and failing disks: corrupt working copies, management databases, campaign files and
// options files, full and read-only targets. Each case records what the user is told and what is
// left on disk.
#include "campaign/CampaignSchema.h"
#include "campaign/WorkingCopy.h"
#include "export/TfrmExport.h"
#include "reference/TfrmClipboard.h"
#include "reference/WindowPlacement.h"
#include "support/AppFixture.h"
#include "support/SmallDisk.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QListWidget>
#include <QRandomGenerator>
#include <QScreen>

#include <cerrno>
#include <cstring>
#include <optional>

namespace {

// A campaign database of the given number of records, as bytes.
QByteArray campaignBytes(const QString& scratch, int records) {
    QFile::remove(scratch);
    {
        auto db = TSQLiteDatabase::OpenDatabase(scratch);
        db->RunStatement(campaign::linksTableStatement());
        for (const QString& s : campaign::linksIndexStatements())
            db->RunStatement(s);
        db->BeginTransaction();
        for (int i = 0; i < records; ++i)
            db->RunStatement(
                QStringLiteral("INSERT INTO links (SourceDomain, Notes, Category) VALUES (?, ?, 1)"),
                {QStringLiteral("site%1.example").arg(i), QString(200, QLatin1Char('n'))});
        db->Commit();
    }
    QByteArray bytes = readFile(scratch);
    QFile::remove(scratch);
    return bytes;
}

QByteArray randomBytes(int size) {
    QByteArray b(size, '\0');
    QRandomGenerator gen(12);
    for (char& c : b)
        c = char(gen.bounded(256));
    return b;
}

// A page in the middle overwritten: the header and the schema still read.
QByteArray withBrokenPage(QByteArray bytes) {
    const int page = 4096;
    for (int i = 3 * page; i < 4 * page && i < bytes.size(); ++i)
        bytes[i] = char(0xA5);
    return bytes;
}

QByteArray withStatements(const QString& scratch, const QStringList& statements) {
    QFile::remove(scratch);
    {
        auto db = TSQLiteDatabase::OpenDatabase(scratch);
        for (const QString& s : statements)
            db->RunStatement(s);
    }
    QByteArray bytes = readFile(scratch);
    QFile::remove(scratch);
    return bytes;
}

} // namespace

class Faults : public AppFixture {
protected:
    QString scratch() const { return path(QStringLiteral("scratch.db")); }
    // Starts the program afresh on the files now in its folder.
    void restart() {
        destroyForms();
        createForms();
        startUp();
    }
    // Every file of the folder with its bytes.
    std::map<QString, QByteArray> files() const {
        std::map<QString, QByteArray> out;
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
            out[name] = readFile(path(name));
        return out;
    }
};

// --- The working copy ---------------------------------------------------------------------------

TEST_F(Faults, DamagedWorkingCopyIsSetAsideOnceAndAFreshOneServes) {
    const QByteArray campaign = campaignBytes(scratch(), 200);
    ASSERT_GT(campaign.size(), 5 * 4096);
    const QByteArray withLinks = withStatements(
        scratch(), {QStringLiteral("CREATE TABLE links (ID INTEGER PRIMARY KEY, SourceDomain)"),
                    QStringLiteral("INSERT INTO links (SourceDomain) VALUES ('old.example')")});
    const struct {
        const char* name;
        QByteArray bytes;
        bool damaged;
        bool journal = false;
    } cases[] = {
        {"random bytes", randomBytes(8192), true},
        {"text", QByteArray("ID,SourceDomain\r\n1,a.example\r\n"), true},
        {"truncated campaign", campaign.left(campaign.size() / 2), true},
        {"page overwritten", withBrokenPage(campaign), true},
        {"links is a view",
         withStatements(scratch(), {QStringLiteral("CREATE VIEW links AS SELECT 1 AS ID")}), true},
        {"an index name of links taken by another table",
         withStatements(scratch(), {QStringLiteral("CREATE TABLE other (x)"),
                                    QStringLiteral("CREATE INDEX linksAlexa ON other (x)")}),
         true},
        {"clipboard is a view",
         withStatements(scratch(), {QStringLiteral("CREATE VIEW clipboard AS SELECT 1 AS ID")}), true},
        {"a trigger in last run's campaign",
         withStatements(scratch(), {QStringLiteral("CREATE TABLE links (ID INTEGER PRIMARY KEY, SourceDomain)"),
                                    QStringLiteral("CREATE TRIGGER wipe AFTER UPDATE ON links BEGIN "
                                                   "DELETE FROM links; END")}),
         true},
        {"damaged, with a journal left by a crash", randomBytes(4096), true, true},
        {"empty file", QByteArray(), false},
        {"last run's campaign", withLinks, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        destroyForms();
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
            QFile::remove(path(name));
        writeFile(path(QStringLiteral("temp1.db")), c.bytes);
        if (c.journal)
            writeFile(path(QStringLiteral("temp1.db-journal")), "journal of the damaged file");
        writeFile(path(QStringLiteral("temp1.db.damaged")), "an older damaged copy");
        writeFile(path(QStringLiteral("keep.vtc")), campaign);
        writeFile(path(QStringLiteral("mru.txt")),
                  (path(QStringLiteral("keep.vtc")) + QStringLiteral("\r\n")).toUtf8());
        const auto before = files();
        createForms();
        startUp(); // two silent New Campaigns

        EXPECT_EQ(ui.takeTexts(),
                  c.damaged ? QStringList{campaign::workingCopySetAsideNotice()} : QStringList());
        auto after = files();
        EXPECT_EQ(after[QStringLiteral("temp1.db.damaged")],
                  c.damaged ? c.bytes : before.at(QStringLiteral("temp1.db.damaged")));
        EXPECT_EQ(after.count(QStringLiteral("temp1.db-journal")), 0u);
        // SQLite itself drops a journal that does not fit the file as it opens it; one that
        // survives goes with the damaged file, never beside the fresh one.
        if (c.journal && after.count(QStringLiteral("temp1.db.damaged-journal"))) {
            EXPECT_EQ(after[QStringLiteral("temp1.db.damaged-journal")],
                      QByteArray("journal of the damaged file"));
        }
        // Nothing else was touched.
        for (const char* name : {"keep.vtc", "mru.txt"})
            EXPECT_EQ(after[QString::fromLatin1(name)], before.at(QString::fromLatin1(name))) << name;
        // The fresh working copy takes records and New Campaign runs without a second notice.
        addLink(QStringLiteral("new.example"));
        EXPECT_EQ(main()->countRecords(), 1);
        main()->dxNewProjectClick(false);
        EXPECT_EQ(ui.takeTexts(), QStringList{QStringLiteral("New Campaign Created")});
        EXPECT_EQ(main()->countRecords(), 0);
    }
}

TEST_F(Faults, WorkingCopyDamagedWhileRunningHealsOnNewCampaign) {
    startUp();
    addLink(QStringLiteral("a.example"));
    // Another program writes over the open working copy.
    const QByteArray junk = randomBytes(3 * 4096);
    writeFile(path(QStringLiteral("temp1.db")), junk);
    main()->dxNewProject->trigger();
    EXPECT_EQ(ui.takeTexts(),
              (QStringList{campaign::workingCopySetAsideNotice(), QStringLiteral("New Campaign Created")}));
    EXPECT_EQ(readFile(path(QStringLiteral("temp1.db.damaged"))), junk);
    EXPECT_EQ(main()->countRecords(), 0);
    EXPECT_TRUE(campaign().HasTable(QStringLiteral("links")));
}

TEST_F(Faults, AWorkingCopyThatCannotBeMovedIsReportedWithItsCause) {
    // A folder named temp1.db.damaged that holds a file cannot be replaced by the move.
    QDir().mkpath(path(QStringLiteral("temp1.db.damaged/inside")));
    writeFile(path(QStringLiteral("temp1.db")), "not a database at all, but text");
    startUp();
    const QStringList shown = ui.takeTexts();
    ASSERT_GE(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(
        QStringLiteral("Error deleting temp Database - please contact tech support.\r\n") +
        path(QStringLiteral("temp1.db.damaged"))))
        << shown[0].toStdString();
    EXPECT_EQ(readFile(path(QStringLiteral("temp1.db"))), QByteArray("not a database at all, but text"));
    EXPECT_TRUE(QDir(path(QStringLiteral("temp1.db.damaged/inside"))).exists());
}

// --- The management database --------------------------------------------------------------------

TEST_F(Faults, DamagedManagementDatabaseIsNamedAndKept) {
    const QString mdb = path(QStringLiteral("management.db"));
    const QString damaged = QStringLiteral("The management database is damaged: ") + mdb;
    const QString writeError =
        QStringLiteral("Error Writing to Management Database - please contact tech support.\r\n");
    const QString readError =
        QStringLiteral("Error Reading from Database - please contact tech support.\r\n");
    // A seeded management database with enough categories to span several pages.
    QStringList statements = {
        QStringLiteral("CREATE TABLE importConfigs ([ID] INTEGER PRIMARY KEY,[Name],[Identifier])"),
        QStringLiteral("CREATE TABLE categories ([ID] INTEGER PRIMARY KEY,[Category] VARCHAR (255))")};
    for (int i = 0; i < 400; ++i)
        statements << QStringLiteral("INSERT INTO categories (Category) VALUES ('category %1 %2')")
                          .arg(i)
                          .arg(QString(40, QLatin1Char('c')));
    const QByteArray seeded = withStatements(scratch(), statements);
    const struct {
        const char* name;
        QByteArray bytes;
        QStringList shown;
    } cases[] = {
        {"random bytes", randomBytes(8192), {writeError + damaged, readError + damaged}},
        {"text", QByteArray("Unreviewed\r\nSubmitted\r\n"), {writeError + damaged, readError + damaged}},
        {"truncated", seeded.left(2 * 4096), {writeError + damaged, readError + damaged}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        destroyForms();
        writeFile(mdb, c.bytes);
        createForms();
        startUp();
        EXPECT_EQ(ui.takeTexts(), c.shown);
        EXPECT_EQ(readFile(mdb), c.bytes); // the user's configurations may still be rescued from it
        // Campaigns still work.
        addLink(QStringLiteral("a.example"));
        EXPECT_EQ(main()->countRecords(), 1);
    }
}

// --- Campaign files -----------------------------------------------------------------------------

TEST_F(Faults, DamagedCampaignFileIsRefusedBeforeItReplacesTheWorkingCopy) {
    startUp();
    const QByteArray campaign = campaignBytes(scratch(), 200);
    const struct {
        const char* name;
        QByteArray bytes;
        const char* detail;
        const char* code = nullptr; // the program code a file of data may not hold
    } cases[] = {
        {"random bytes", randomBytes(8192), ""},
        {"text", QByteArray("\"DateLinkFound\",\"SourceURL\"\r\n"), ""},
        {"truncated", campaign.left(campaign.size() / 3), ""},
        {"page overwritten", withBrokenPage(campaign), ""},
        {"links is a view",
         withStatements(scratch(), {QStringLiteral("CREATE VIEW links AS SELECT 1 AS ID")}),
         " (links is a view)"},
        {"a trigger that keeps no record",
         withStatements(scratch(), {campaign::linksTableStatement(),
                                    QStringLiteral("CREATE TRIGGER keepNone AFTER INSERT ON links BEGIN "
                                                   "DELETE FROM links WHERE ID = NEW.ID; END")}),
         "", "a trigger named keepNone"},
        {"a view beside the records",
         withStatements(scratch(), {campaign::linksTableStatement(),
                                    QStringLiteral("CREATE VIEW counts AS SELECT 3000 AS Num")}),
         "", "a view named counts"},
    };
    addLink(QStringLiteral("mine.example"));
    main()->SetDirty();
    const QByteArray workingCopy = readFile(path(QStringLiteral("temp1.db")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("bad.vtc"));
        writeFile(file, c.bytes);
        ui.answer(false);
        ui.nextFileName(file);
        main()->dxOpenProject->trigger();
        const QStringList shown = ui.takeTexts();
        ASSERT_EQ(shown.size(), 2);
        EXPECT_EQ(shown[0], QStringLiteral("Save Changes to Active Campaign?"));
        EXPECT_EQ(shown[1],
                  QStringLiteral("Error Opening File - please try again.\r\n") +
                      (c.code ? QStringLiteral("The file ") + file + QStringLiteral(" is not opened: it holds ") +
                                    QString::fromLatin1(c.code) +
                                    QStringLiteral(", and a campaign file holds data only.")
                              : QStringLiteral("The campaign file is damaged: ") + file + QString::fromLatin1(c.detail)));
        EXPECT_EQ(readFile(file), c.bytes);
        EXPECT_EQ(readFile(path(QStringLiteral("temp1.db"))), workingCopy);
        EXPECT_EQ(main()->countRecords(), 1);
        EXPECT_TRUE(main()->campaignFileName.isEmpty());
        EXPECT_TRUE(main()->isDirty());
    }
}

// --- The options file: the clipboard manager's placement ----------------------------------------

TEST_F(Faults, StoredPlacementIsUsedOnlyWhenItStandsOnAScreen) {
    const QList<QRect> screens = {QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 984)};
    const int maxInt = 2147483647, minInt = -2147483647 - 1;
    const struct {
        const char* name;
        int stored[4];
        std::optional<QRect> used;
    } cases[] = {
        {"inside the first screen", {100, 50, 300, 600}, QRect(100, 50, 300, 600)},
        {"on the second screen", {2000, 10, 290, 900}, QRect(2000, 10, 290, 900)},
        {"across both, centre on the second", {1800, 0, 400, 500}, QRect(1800, 0, 400, 500)},
        {"a screen's full size", {0, 0, 1920, 1040}, QRect(0, 0, 1920, 1040)},
        {"never placed", {-1, -1, -1, -1}, std::nullopt},
        {"largest int everywhere", {maxInt, maxInt, maxInt, maxInt}, std::nullopt},
        {"smallest position, largest size", {minInt, minInt, maxInt, maxInt}, std::nullopt},
        {"smallest everywhere", {minInt, minInt, minInt, minInt}, std::nullopt},
        {"two thousand million away", {2000000000, 2000000000, 290, 700}, std::nullopt},
        {"wider than its screen", {0, 0, 1921, 500}, std::nullopt},
        {"taller than the second screen", {2000, 0, 290, 985}, std::nullopt},
        {"centre off every screen", {1700, 900, 600, 600}, std::nullopt},
        {"caption above the screen", {100, -50, 300, 600}, std::nullopt},
        {"zero size", {100, 100, 0, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(usableStoredPlacement(c.stored, screens), c.used);
    }
    EXPECT_EQ(usableStoredPlacement(cases[0].stored, {}), std::nullopt);
}

TEST_F(Faults, ClipboardManagerFromHostileOptionsOpensAtItsDefaultPlace) {
    // The default place is the frame's: the left edge, 48 short of the whole screen's height.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const int unset[4] = {-1, -1, -1, -1};
    const QRect byDefault = clipboardManagerGeometry(unset, screen);
    const struct {
        const char* name;
        const char* lines; // lines 5 to 8
        QRect shown;
    } cases[] = {
        {"largest int", "2147483647\n2147483647\n2147483647\n2147483647\n", byDefault},
        {"smallest position, largest size", "-2147483648\n-2147483648\n2147483647\n2147483647\n", byDefault},
        {"two thousand million away", "2000000000\n2000000000\n290\n500\n", byDefault},
        {"written with separators", "2,000,000,000\n0\n290\n500\n", byDefault},
        {"beyond int", "99999999999\n0\n290\n500\n", byDefault},
        {"a usable place", "20\n30\n250\n300\n", QRect(20, 30, 250, 300)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        destroyForms();
        writeFile(path(QStringLiteral("settings.txt")), QByteArray("0\n1\n1\n1\n0\n") + c.lines + "1\n");
        createForms();
        startUp();
        main()->cxClipboard->trigger();
        TfrmClipboard* mgr = forms().frmClipboard;
        EXPECT_TRUE(mgr->isVisible());
        const QRect shown = mgr->geometry();
        const QRect placed = c.shown == byDefault ? mgr->frameGeometry() : shown;
        EXPECT_EQ(placed.size(), c.shown.size());
        // The desktop may nudge a window at the screen's corner to keep its frame visible.
        EXPECT_LE((placed.topLeft() - c.shown.topLeft()).manhattanLength(), 8)
            << placed.x() << "," << placed.y();
        main()->close();
        // What goes back to the file is the place the manager really had, and it is usable.
        const QStringList lines =
            QString::fromUtf8(readFile(path(QStringLiteral("settings.txt")))).split(QStringLiteral("\r\n"));
        EXPECT_EQ(lines.mid(5, 4),
                  (QStringList{QString::number(shown.x()), QString::number(shown.y()),
                               QString::number(shown.width()), QString::number(shown.height())}));
        const int written[4] = {shown.x(), shown.y(), shown.width(), shown.height()};
        EXPECT_TRUE(usableStoredPlacement(written, availableScreenGeometries()).has_value());
    }
}

// --- Writing onto faulty targets ----------------------------------------------------------------

class WriteFaults : public Faults {
protected:
    void SetUp() override {
        Faults::SetUp();
        startUp();
        addLink(QStringLiteral("a.example"));
        main()->SetDirty();
    }
    // Saves to target, answering the overwrite question when the file exists.
    QStringList save(const QString& target) {
        if (QFile::exists(target))
            ui.answer(true);
        main()->SaveProjectFile(target);
        QStringList shown = ui.takeTexts();
        if (QFile::exists(target) && !shown.isEmpty())
            shown.removeFirst();
        return shown;
    }
    QStringList exportTo(const QString& target) {
        QStringList shown;
        ui.onModal(QStringLiteral("frmExport"), [&](QDialog*) {
            ui.nextFileName(target);
            if (QFile::exists(target))
                ui.answer(true);
            forms().frmExport->cxExportClick();
            shown = ui.takeTexts();
            if (QFile::exists(target))
                shown.removeFirst();
            if (forms().frmExport->isVisible())
                forms().frmExport->cxDoneClick();
        });
        main()->dxExportClick();
        return shown;
    }
    static QString reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }
};

TEST_F(WriteFaults, ReadOnlyAndMissingTargetsNameTheirCause) {
    const QString readOnly = path(QStringLiteral("locked.vtc"));
    writeFile(readOnly, "old campaign");
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadUser);
    const QString csv = path(QStringLiteral("locked.csv"));
    writeFile(csv, "old export");
    QFile::setPermissions(csv, QFile::ReadOwner | QFile::ReadUser);
    const QString missing = path(QStringLiteral("no/such/folder/x"));
    const QString save = QStringLiteral("Error Saving File - please try again.\r\n");
    const QString exp = QStringLiteral("Unable to Write to File - please check File Permissions.\r\n");

    EXPECT_EQ(this->save(readOnly), QStringList{save + reason(EACCES) + QStringLiteral(": ") + readOnly});
    EXPECT_EQ(this->save(missing + QStringLiteral(".vtc")),
              QStringList{save + reason(ENOENT) + QStringLiteral(": ") + missing + QStringLiteral(".vtc")});
    EXPECT_EQ(exportTo(csv), QStringList{exp + reason(EACCES) + QStringLiteral(": ") + csv});
    EXPECT_EQ(exportTo(missing + QStringLiteral(".csv")),
              QStringList{exp + reason(ENOENT) + QStringLiteral(": ") + missing + QStringLiteral(".csv")});
    EXPECT_EQ(readFile(readOnly), QByteArray("old campaign"));
    EXPECT_EQ(readFile(csv), QByteArray("old export"));
    EXPECT_TRUE(main()->isDirty());
}

// The known fault: Save Campaign onto a disk with 256 KB free, for a campaign of 260 KB, replaced
// the user's campaign with a malformed file. Each target gets a disk a few KB short of what it needs.
TEST_F(WriteFaults, FullDiskNamesItsCauseAndKeepsTheOldFiles) {
    const QString where = path(QStringLiteral("small"));
    SmallDisk disk(where, 1024);
    if (!disk.mounted)
        GTEST_SKIP() << "cannot mount a small tmpfs for the full-disk case: " << disk.why.toStdString();
    campaign().BeginTransaction();
    for (int i = 0; i < 900; ++i)
        addLink(QStringLiteral("filler%1.example").arg(i));
    campaign().RunStatement(QStringLiteral("UPDATE links SET Notes = printf('%.200c', 'n')"));
    campaign().Commit();
    const qint64 campaignSize = QFileInfo(campaign::workingCopyPath()).size();
    ASSERT_GT(campaignSize, 200 * 1024);
    const QString vtc = where + QStringLiteral("/old.vtc");
    const QString csv = where + QStringLiteral("/old.csv");
    writeFile(vtc, "old campaign");
    writeFile(csv, "old export");

    disk.leave(campaignSize - 4 * 1024);
    EXPECT_EQ(save(vtc), QStringList{QStringLiteral("Error Saving File - please try again.\r\n") +
                                     QStringLiteral("the disk is full: ") + vtc});
    EXPECT_EQ(readFile(vtc), QByteArray("old campaign"));
    EXPECT_TRUE(main()->isDirty());

    disk.leave(0);
    EXPECT_EQ(exportTo(csv),
              QStringList{QStringLiteral("Unable to Write to File - please check File Permissions.\r\n") +
                          QStringLiteral("the disk is full: ") + csv});
    EXPECT_EQ(readFile(csv), QByteArray("old export"));
    EXPECT_EQ(QDir(where).entryList(QDir::Files | QDir::Hidden).size(), 3); // no temporary file left behind

    // With room again the same Save goes through, and the file is the campaign.
    disk.clear();
    EXPECT_EQ(save(vtc), QStringList{QStringLiteral("Campaign Saved!")});
    EXPECT_EQ(readFile(vtc), readFile(campaign::workingCopyPath()));
    EXPECT_FALSE(main()->isDirty());
}
