// Campaigns: the working copy, New, Save, Save As, Open and the recent list.
#include "platform/Ribbon.h"
#include "support/AppFixture.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QListWidget>

// SetUp runs the base fixture and then startUp(), so every test here begins after the program's
// start-up.
class Campaigns : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        startUp();
    }
    // Path of NAME.vtc in the test folder; for example vtc("alpha") is path("alpha.vtc").
    QString vtc(const QString& name) { return path(name + QStringLiteral(".vtc")); }
    void dirty() {
        // Adds one link and sets the modified flag, which Save, Save As and the close question all
        // depend on.
        addLink(QStringLiteral("a.example"));
        main()->SetDirty();
    }
    // Saves under a new name, answering the dialog.
    void saveAs(const QString& file) {
        // The name is queued before the click because the Save As dialog is answered from ui's
        // queue. The "Campaign Saved!" notice is taken, so the fixture finds nothing left
        // unchecked.
        ui.nextFileName(file);
        main()->dxSaveProjectAsClick();
        EXPECT_EQ(ui.takeTexts(), QStringList{QStringLiteral("Campaign Saved!")});
    }
};

// Save starts disabled and is enabled by a change. SetClean disables Save As again.
TEST_F(Campaigns, ModifiedFlagDrivesStatusBarAndSaveCommands) {
    EXPECT_FALSE(main()->dxSaveProject->isEnabled());
    dirty();
    EXPECT_EQ(main()->panModified->text(), QStringLiteral("Modified"));
    EXPECT_TRUE(main()->dxSaveProject->isEnabled());
    EXPECT_TRUE(main()->dxSaveProjectAs->isEnabled());
    main()->SetClean();
    EXPECT_TRUE(main()->panModified->text().isEmpty());
    EXPECT_FALSE(main()->dxSaveProjectAs->isEnabled());
}

TEST_F(Campaigns, NewCampaignOffersToSaveThenDropsLinksAndKeepsClipboard) {
    // The clipboard table is created in the working copy to show that New drops the links but
    // keeps it.
    campaign().RunStatement(QStringLiteral("CREATE TABLE clipboard ([ID] INTEGER PRIMARY KEY,[Title],[Data])"));
    campaign().RunStatement(QStringLiteral("INSERT INTO clipboard (Title, Data) VALUES ('t','d')"));
    dirty();
    refresh();
    // No to the save question, so New goes on without saving.
    ui.answer(false);
    main()->dxNewProjectClick(false);
    EXPECT_EQ(ui.takeTexts(), (QStringList{QStringLiteral("Save Changes to Active Campaign?"),
                                           QStringLiteral("New Campaign Created")}));
    EXPECT_EQ(main()->countRecords(), 0);
    EXPECT_TRUE(listedDomains().isEmpty());
    EXPECT_EQ(main()->siteList->panRecordCount->text(), QStringLiteral("0 Domains"));
    EXPECT_FALSE(main()->isDirty());
    EXPECT_TRUE(main()->panFileName->text().isEmpty());
    EXPECT_FALSE(main()->dxBrowse->isEnabled());
    // The one clipboard row inserted above survives New.
    EXPECT_EQ(campaign().RunQuery(QStringLiteral("SELECT COUNT(*) AS n FROM clipboard"))->FieldInteger(QStringLiteral("n")), 1);
}

TEST_F(Campaigns, NewCampaignWithoutWorkingCopyCreatesIt) {
    // temp1.db is deleted between tearing down and rebuilding the forms, so start-up has to create
    // the working copy afresh.
    destroyForms();
    QFile::remove(path(QStringLiteral("temp1.db")));
    createForms();
    startUp();
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("temp1.db"))));
    EXPECT_TRUE(campaign().HasTable(QStringLiteral("links")));
    const QStringList indexes = {QStringLiteral("linksDomain"), QStringLiteral("linksCategory"),
                                 QStringLiteral("linksAlexa"), QStringLiteral("linksFoundKeyText")};
    // ORDER BY rowid lists the four indexes in the order they were created.
    auto t = campaign().RunQuery(QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' ORDER BY rowid"));
    QStringList names;
    for (int i = 0; i < t->RowCount(); ++i, t->NextRow())
        names << t->FieldText(QStringLiteral("name"));
    EXPECT_EQ(names, indexes);
}

TEST_F(Campaigns, FirstSaveAsksForANameAndAddsTheExtension) {
    dirty();
    // The name is given without an extension; the file is saved as alpha.vtc.
    saveAs(path(QStringLiteral("alpha")));
    EXPECT_EQ(ui.fileTitles, QStringList{QStringLiteral("Save Campaign")});
    EXPECT_EQ(ui.fileFilters, QStringList{QStringLiteral("Vantorel Campaigns (*.vtc)")});
    EXPECT_TRUE(QFile::exists(vtc(QStringLiteral("alpha"))));
    // The saved file matches the working copy temp1.db byte for byte.
    EXPECT_EQ(readFile(vtc(QStringLiteral("alpha"))), readFile(path(QStringLiteral("temp1.db"))));
    EXPECT_FALSE(main()->isDirty());
    EXPECT_EQ(main()->panFileName->text(), vtc(QStringLiteral("alpha")));
    EXPECT_EQ(main()->lbMRU, QStringList{vtc(QStringLiteral("alpha"))});
}

TEST_F(Campaigns, SecondSaveAsksToOverwriteAndNoKeepsTheFlag) {
    dirty();
    // The first save already gives the file its extension, so the next Save targets alpha.vtc
    // directly.
    saveAs(vtc(QStringLiteral("alpha")));
    const QByteArray before = readFile(vtc(QStringLiteral("alpha")));
    dirty();
    // No to the overwrite question leaves the file's bytes and the modified flag as they were. Yes
    // then saves and clears the flag.
    ui.answer(false);
    main()->dxSaveProjectClick();
    EXPECT_EQ(ui.takeTexts(),
              QStringList{QStringLiteral("Do you want to overwrite ") + vtc(QStringLiteral("alpha")) + QStringLiteral("?")});
    EXPECT_TRUE(main()->isDirty());
    EXPECT_EQ(readFile(vtc(QStringLiteral("alpha"))), before);
    ui.answer(true);
    main()->dxSaveProjectClick();
    EXPECT_EQ(ui.takeTexts().last(), QStringLiteral("Campaign Saved!"));
    EXPECT_FALSE(main()->isDirty());
}

// Two ways a save can fail: a read-only target, and a path that runs through a plain file. Each
// shows an error naming the path and keeps the modified flag.
TEST_F(Campaigns, FailedSavesLeaveTheOldFileByteForByte) {
    dirty();
    saveAs(vtc(QStringLiteral("keep")));
    const QByteArray before = readFile(vtc(QStringLiteral("keep")));
    dirty();
    // A read-only campaign file.
    QFile::setPermissions(vtc(QStringLiteral("keep")), QFile::ReadOwner | QFile::ReadUser);
    ui.answer(true);
    main()->SaveProjectFile(vtc(QStringLiteral("keep")));
    // Only the last text is checked, which is the error shown after any question the queued Yes
    // answered.
    EXPECT_EQ(ui.takeTexts().last(),
              QStringLiteral("Error Saving File - please try again.\r\nPermission denied: ") +
                  vtc(QStringLiteral("keep")));
    // The read-only target keeps its earlier bytes.
    EXPECT_EQ(readFile(vtc(QStringLiteral("keep"))), before);
    EXPECT_TRUE(main()->isDirty());
    // A folder that cannot take the file (here a path through a plain file, which fails for
    // every user, the administrator included).
    writeFile(path(QStringLiteral("plain")), "x");
    // The target does not exist, so nothing is asked. The error is the only text shown.
    main()->SaveProjectFile(path(QStringLiteral("plain/sub.vtc")));
    EXPECT_EQ(ui.takeTexts(),
              QStringList{QStringLiteral("Error Saving File - please try again.\r\nNot a directory: ") +
                          path(QStringLiteral("plain/sub.vtc"))});
    EXPECT_TRUE(main()->isDirty());
    // No temporary file is left beside the target.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("keep*")}, QDir::Files).size(), 1);
}

// Each case builds a campaign with that many links, saves it, starts a new one and reopens the
// file. A count of 1 takes the singular "Domain", and 1234 is written with a group separator as
// 1,234.
TEST_F(Campaigns, OpenReportsTheCountWithItsSingular) {
    const struct {
        int records;
        const char* text;
    } cases[] = {{0, "0 Domains"}, {1, "1 Domain"}, {1234, "1,234 Domains"}};
    for (const auto& c : cases) {
        main()->dxNewProjectClick(true);
        // The inserts for each case are committed in one transaction before the save.
        campaign().BeginTransaction();
        for (int i = 0; i < c.records; ++i)
            addLink(QStringLiteral("site%1.example").arg(i));
        campaign().Commit();
        main()->SetDirty();
        const QString file = vtc(QStringLiteral("c%1").arg(c.records));
        saveAs(file);
        main()->dxNewProjectClick(true);
        ui.nextFileName(file);
        // The file name queued just above answers the Open dialog.
        main()->dxOpenProjectClick();
        EXPECT_EQ(ui.takeTexts(),
                  QStringList{QStringLiteral("Campaign Opened - Contains information on ") + QString::fromUtf8(c.text)});
        EXPECT_EQ(main()->siteList->TotalRecordCount, c.records);
        EXPECT_EQ(listedDomains().size(), c.records); // "Unreviewed" is ticked and every record is in it
        EXPECT_EQ(main()->panFileName->text(), file);
        EXPECT_EQ(main()->campaignFileName, file);
    }
    EXPECT_EQ(ui.fileTitles.last(), QStringLiteral("Open Campaign"));
}

// Three saves leave the newest first. Recording the first file again with different letter case
// removes its old entry and puts the new spelling on top.
TEST_F(Campaigns, RecentListOrderAndCaseInsensitiveDuplicates) {
    for (const char* n : {"one", "two", "three"}) {
        dirty();
        saveAs(vtc(QString::fromUtf8(n)));
    }
    EXPECT_EQ(main()->lbMRU, (QStringList{vtc("three"), vtc("two"), vtc("one")}));
    QString upper = vtc(QStringLiteral("one"));
    upper.replace(QStringLiteral("one.vtc"), QStringLiteral("ONE.vtc"));
    // Setting lastCampaignPath and calling UpdateMRU records a path without saving any file.
    main()->lastCampaignPath = upper;
    main()->UpdateMRU();
    EXPECT_EQ(main()->lbMRU, (QStringList{upper, vtc("three"), vtc("two")}));
    // The ribbon's application menu shows the same list.
    EXPECT_EQ(main()->ribbon->applicationMenu()->recentItems(), main()->lbMRU);
    // mru.txt holds the list newest first, with each line ended by CR LF.
    EXPECT_EQ(QString::fromUtf8(readFile(path(QStringLiteral("mru.txt")))),
              upper + QStringLiteral("\r\n") + vtc("three") + QStringLiteral("\r\n") + vtc("two") + QStringLiteral("\r\n"));
    // The list comes back at the next start.
    destroyForms();
    // Rebuilding the forms and starting again reads mru.txt back, restoring all three entries.
    createForms();
    startUp();
    EXPECT_EQ(main()->ribbon->applicationMenu()->recentItems().size(), 3);
}

// The first recent entry points at a deleted file. Choosing it warns, keeps the entry, and keeps
// both links in the working copy: the one from dirty() and still.example.
TEST_F(Campaigns, RecentEntryWhoseFileWasDeletedWarnsAndKeepsEverything) {
    dirty();
    saveAs(vtc(QStringLiteral("gone")));
    addLink(QStringLiteral("still.example"));
    QFile::remove(vtc(QStringLiteral("gone")));
    main()->dxBarApplicationMenu1ExtraPaneItemClick(0);
    EXPECT_EQ(ui.takeTexts(), QStringList{QStringLiteral("Unable to open file ") + vtc(QStringLiteral("gone")) +
                                          QStringLiteral(" - please check file permissions")});
    EXPECT_EQ(main()->lbMRU.size(), 1);
    EXPECT_EQ(main()->countRecords(), 2);
}

TEST_F(Campaigns, OpeningAFileThatIsNoDatabaseLosesNothing) {
    addLink(QStringLiteral("keep.example"));
    // 8,192 bytes of 'j' are no SQLite database, so the open fails with a warning. The working
    // copy's one link and the empty file name stay.
    writeFile(vtc(QStringLiteral("junk")), QByteArray(8192, 'j'));
    ui.nextFileName(vtc(QStringLiteral("junk")));
    main()->dxOpenProject->trigger();
    auto shown = ui.take();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, platform::MsgKind::Warning);
    EXPECT_EQ(shown[0].text,
              QStringLiteral("Error Opening File - please try again.\r\nThe campaign file is damaged: ") +
                  vtc(QStringLiteral("junk")));
    EXPECT_EQ(main()->countRecords(), 1);
    EXPECT_TRUE(main()->campaignFileName.isEmpty());
}

TEST_F(Campaigns, OpeningReplacesTheClipboardEntries) {
    campaign().RunStatement(QStringLiteral("CREATE TABLE clipboard ([ID] INTEGER PRIMARY KEY,[Title],[Data])"));
    campaign().RunStatement(QStringLiteral("INSERT INTO clipboard (Title, Data) VALUES ('mine','d')"));
    {
        auto other = TSQLiteDatabase::OpenDatabase(vtc(QStringLiteral("other")));
        other->RunStatement(QStringLiteral("CREATE TABLE clipboard ([ID] INTEGER PRIMARY KEY,[Title],[Data])"));
        other->RunStatement(QStringLiteral("INSERT INTO clipboard (Title, Data) VALUES ('theirs','x')"));
    }
    // other.vtc has a clipboard table but no links table. Opening it brings in its clipboard row
    // in place of the working copy's.
    main()->OpenProjectFile(vtc(QStringLiteral("other")));
    ui.take();
    EXPECT_EQ(campaign().RunQuery(QStringLiteral("SELECT Title FROM clipboard"))->FieldText(QStringLiteral("Title")),
              QStringLiteral("theirs"));
    EXPECT_TRUE(campaign().HasTable(QStringLiteral("links"))); // a file without one gets it
}

TEST_F(Campaigns, ClosingWithChangesAsksAndNoClosesWithoutSaving) {
    dirty();
    // No to the save question; the window still closes and settings.txt is written.
    ui.answer(false);
    main()->close();
    EXPECT_EQ(ui.takeTexts(), QStringList{QStringLiteral("Save Changes to Active Campaign?")});
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("settings.txt"))));
    EXPECT_FALSE(main()->isVisible());
}
