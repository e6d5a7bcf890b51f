// Nothing lost to a second program: the folder's one window, the campaign file it holds against
// vantorel-cli and other windows, a file changed behind its back, and the work a killed run left.
#include "app/SingleInstance.h"
#include "campaign/CampaignLock.h"
#include "campaign/CampaignSchema.h"
#include "campaign/SessionMark.h"
#include "reference/TfrmClipboard.h"
#include "review/RecordView.h"
#include "support/AppFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <signal.h>

namespace {

// SHA-256 of a file's whole content. A test takes a digest before and after a step and compares
// the two to show the step left the file byte-for-byte unchanged.
QByteArray hashOf(const QString& path) {
    return QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256);
}

// Opens the campaign file directly rather than through the window, so the count is what is on
// disk. For example, a campaign saved with 3 records and then given a one-row import counts 4.
qint64 recordsIn(const QString& file) {
    auto db = TSQLiteDatabase::OpenDatabase(file);
    return db->RunQuery(QStringLiteral("SELECT COUNT(*) AS n FROM links"))->FieldInteger(QStringLiteral("n"));
}

// Shared steps for driving the main window and for running the GUI and CLI programs against the
// fixture's folder.
class Session : public AppFixture {
protected:
    QString vtc(const QString& name) { return path(name + QStringLiteral(".vtc")); }
    // Domains run prefix0.example, prefix1.example and so on. The campaign is then marked dirty so
    // that save, open and new treat these links as unsaved work.
    void addRecords(int n, const QString& prefix = QStringLiteral("site")) {
        for (int i = 0; i < n; ++i)
            addLink(prefix + QString::number(i) + QStringLiteral(".example"));
        main()->SetDirty();
    }
    void saveAs(const QString& file) {
        // The file name is queued before the click so the Save As dialog finds its answer when it
        // asks.
        ui.nextFileName(file);
        main()->dxSaveProjectAsClick();
        EXPECT_EQ(ui.takeTexts(), QStringList{QStringLiteral("Campaign Saved!")});
    }
    // A campaign file of n records, made by the window and left as a new campaign after.
    void makeCampaign(const QString& file, int n) {
        // Taking the prefix from the file's base name keeps domains distinct between campaigns.
        // For example, other.vtc holds other0.example and other1.example.
        addRecords(n, QFileInfo(file).baseName());
        saveAs(file);
        // Starting a new campaign releases the saved file. The CLI test below relies on this,
        // since it can import into a file only after the window lets it go.
        main()->dxNewProjectClick(true);
    }
    // The expected text follows the count's number: 1 gives "1 Domain" and 2 gives "2 Domains".
    void open(const QString& file, qint64 count) {
        main()->OpenProjectFile(file);
        EXPECT_EQ(ui.takeTexts(), QStringList{QStringLiteral("Campaign Opened - Contains information on ") +
                                              QString::number(count) +
                                              (count == 1 ? QStringLiteral(" Domain") : QStringLiteral(" Domains"))});
    }
    // status stays -1 unless the program exits normally, so a crash or a kill never passes for
    // exit code 0.
    struct Run {
        int status = -1;
        QString err;
    };
    // Runs a program to its end while this one goes on handling its events.
    Run run(const QString& program, const QStringList& args, const QString& workingDir = QString()) {
        QProcess p;
        // An empty directory leaves the child in this process's working folder.
        if (!workingDir.isEmpty())
            p.setWorkingDirectory(workingDir);
        p.start(program, args);
        EXPECT_TRUE(p.waitForStarted());
        // Polls with a 60 s limit instead of blocking on the process. A second GUI start hands its
        // request to SingleInstance in this process, and that request is delivered only while this
        // loop keeps running.
        EXPECT_TRUE(waitFor([&p] { return p.state() == QProcess::NotRunning; }, 60000)) << program.toStdString();
        Run r;
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    Run cli(const QStringList& args) {
        // --program-dir points the CLI at the fixture's folder, so it meets the same campaign
        // locks as the window.
        return run(QStringLiteral(VANTOREL_CLI), QStringList{QStringLiteral("--program-dir"), dir.path()} + args);
    }
};

TEST_F(Session, ASecondStartOnTheFolderEndsAndHandsItsFileToTheFirst) {
    startUpQuietly();
    makeCampaign(vtc(QStringLiteral("other")), 2);
    // This process is the first start; the second is the real program, from the same folder.
    SingleInstance first(dir.path());
    // No other start holds this folder yet, so this process registers as the first.
    ASSERT_EQ(first.start(QString()), SingleInstance::Start::First);
    QStringList requests;
    // The slot records each request and opens it as the window would. The test can then check both
    // what was asked and what followed.
    QObject::connect(&first, &SingleInstance::requested, main(), [this, &requests](const QString& file) {
        requests << file;
        main()->openFromOutside(file);
    });
    const QString program = path(QStringLiteral("vantorel"));
    // The GUI binary is copied into the fixture folder.
    ASSERT_TRUE(QFile::copy(QStringLiteral(VANTOREL_GUI), program));
    addRecords(5);
    // The digest of the working copy is taken before the second start, so that start can be shown
    // to leave it alone.
    const QByteArray workingCopy = hashOf(path(QStringLiteral("temp1.db")));

    const Run plain = run(program, {});
    EXPECT_EQ(plain.status, 0) << plain.err.toStdString();
    ASSERT_TRUE(waitFor([&requests] { return requests.size() == 1; }));
    // An empty file name asks the first window only to come to the front.
    EXPECT_EQ(requests.first(), QString()) << "asked to come to the front only";
    EXPECT_EQ(hashOf(path(QStringLiteral("temp1.db"))), workingCopy) << "the second start touched the working copy";
    EXPECT_EQ(main()->countRecords(), 5);
    saveAs(vtc(QStringLiteral("mine")));
    EXPECT_EQ(recordsIn(vtc(QStringLiteral("mine"))), 5);

    // A file named relative to the second start's own working folder.
    QDir(dir.path()).mkdir(QStringLiteral("elsewhere"));
    // Run from dir/elsewhere, "../other.vtc" names dir/other.vtc. The request arrives as that
    // absolute path, so the second start resolves the name against its own working folder before
    // handing it over.
    const Run withFile = run(program, {QStringLiteral("../other.vtc")}, path(QStringLiteral("elsewhere")));
    EXPECT_EQ(withFile.status, 0) << withFile.err.toStdString();
    // The wait is on the open message rather than the request count, because the message appears
    // only once the slot has finished opening.
    ASSERT_TRUE(waitFor([this] { return !ui.pending().empty(); }));
    EXPECT_EQ(requests.last(), vtc(QStringLiteral("other")));
    EXPECT_EQ(ui.takeTexts(), QStringList{QStringLiteral("Campaign Opened - Contains information on 2 Domains")});
    EXPECT_EQ(main()->campaignFileName, vtc(QStringLiteral("other")));
}

TEST_F(Session, TheCliIsRefusedAnOpenCampaignAndTheWindowTakesItBackOnNew) {
    startUpQuietly();
    makeCampaign(vtc(QStringLiteral("c")), 3);
    // Opening the campaign makes the window hold its lock.
    open(vtc(QStringLiteral("c")), 3);
    const QByteArray before = hashOf(vtc(QStringLiteral("c")));
    const QString report = path(QStringLiteral("r.csv"));
    // A one-row report under the import's header. Once the window lets go, the import adds
    // new.example, so 3 records become 4.
    writeFile(report, "Domain ascore,Domain,Backlinks,IP,Country,First seen,Last seen\n"
                      "5,new.example,1,192.0.2.1,us,2023-01-01,2024-01-01\n");
    const Run refused = cli({QStringLiteral("import"), vtc(QStringLiteral("c")), report});
    // A refused import exits with code 1. Its error names the file and its holder, and the holder
    // is this test process's pid.
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.contains(vtc(QStringLiteral("c")))) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("(process ") + QString::number(QCoreApplication::applicationPid())))
        << refused.err.toStdString();
    EXPECT_EQ(hashOf(vtc(QStringLiteral("c"))), before);
    // info still succeeds on a held file and exits 0.
    EXPECT_EQ(cli({QStringLiteral("info"), vtc(QStringLiteral("c"))}).status, 0);

    main()->dxNewProjectClick(true);
    EXPECT_EQ(cli({QStringLiteral("import"), vtc(QStringLiteral("c")), report}).status, 0)
        << "a campaign the window has let go of is free again";
    EXPECT_EQ(recordsIn(vtc(QStringLiteral("c"))), 4);
}

TEST_F(Session, OpenAndSaveTellAFileTheCliIsChangingAndCopyNothing) {
    startUpQuietly();
    makeCampaign(vtc(QStringLiteral("busy")), 2);
    // The unsaved record makes opening another campaign ask whether to save first.
    addRecords(1, QStringLiteral("mine"));
    const QByteArray workingCopy = hashOf(path(QStringLiteral("temp1.db")));
    // A long import, stopped in the middle while it holds the file.
    QByteArray big = "Domain ascore,Domain,Backlinks,IP,Country,First seen,Last seen\n";
    // 100000 rows keep the import running long enough to be caught while it holds the file.
    for (int i = 0; i < 100000; ++i)
        big += "5,d" + QByteArray::number(i) + ".example,1,192.0.2.1,us,2023-01-01,2024-01-01\n";
    writeFile(path(QStringLiteral("big.csv")), big);
    QProcess import;
    import.start(QStringLiteral(VANTOREL_CLI), {QStringLiteral("--program-dir"), dir.path(), QStringLiteral("import"),
                                                vtc(QStringLiteral("busy")), path(QStringLiteral("big.csv"))});
    ASSERT_TRUE(import.waitForStarted());
    // Held once the lock names its holder (the file exists a moment before its content is written).
    ASSERT_TRUE(waitFor([&] {
        return !campaign::CampaignLock::holderOf(vtc(QStringLiteral("busy"))).isEmpty() ||
               import.state() == QProcess::NotRunning;
    }));
    // If the import finished before the lock was seen, the rest of the test would check nothing,
    // so it stops here.
    ASSERT_EQ(import.state(), QProcess::Running) << "the import ended before the window could meet it";
    ::kill(pid_t(import.processId()), SIGSTOP);
    const QString holder = QStringLiteral("vantorel-cli (process ") + QString::number(import.processId()) +
                           QLatin1Char(')');

    // From the recent list, as a user opens it; the unsaved record is not saved, as the user chose.
    ui.answer(platform::Answer::No);
    // Item 0 of the recent list, where busy.vtc stands after makeCampaign saved it.
    main()->dxBarApplicationMenu1ExtraPaneItemClick(0);
    QStringList told = ui.takeTexts();
    // Two messages: the save question, then the refusal that names the file and the frozen import
    // as holder.
    ASSERT_EQ(told.size(), 2);
    EXPECT_EQ(told.first(), QStringLiteral("Save Changes to Active Campaign?"));
    EXPECT_TRUE(told.last().contains(vtc(QStringLiteral("busy"))) && told.last().contains(holder))
        << told.last().toStdString();
    // The refused open leaves no campaign named, the working copy untouched, and the unsaved
    // record still pending.
    EXPECT_TRUE(main()->campaignFileName.isEmpty());
    EXPECT_EQ(hashOf(path(QStringLiteral("temp1.db"))), workingCopy) << "nothing was copied";
    EXPECT_TRUE(main()->isDirty());

    // Save As onto the held file is refused the same way and keeps the work unsaved.
    ui.nextFileName(vtc(QStringLiteral("busy")));
    main()->dxSaveProjectAsClick();
    told = ui.takeTexts();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().contains(holder)) << told.first().toStdString();
    EXPECT_TRUE(main()->isDirty());

    ::kill(pid_t(import.processId()), SIGCONT);
    // The resumed import gets up to 120 s to finish.
    ASSERT_TRUE(waitFor([&] { return import.state() == QProcess::NotRunning; }, 120000));
    EXPECT_EQ(import.exitCode(), 0) << import.readAllStandardError().toStdString();
    // 2 records from makeCampaign plus 100000 imported. The window's "mine" record never reached
    // the file.
    EXPECT_EQ(recordsIn(vtc(QStringLiteral("busy"))), 100002);
}

TEST_F(Session, SaveAsksBeforeWritingOverAFileChangedOnDisk) {
    startUpQuietly();
    makeCampaign(vtc(QStringLiteral("theirs")), 4);
    makeCampaign(vtc(QStringLiteral("c")), 1);
    open(vtc(QStringLiteral("c")), 1);
    addRecords(2, QStringLiteral("new"));
    // Someone else writes over the file while the window has it open.
    ASSERT_TRUE(QFile::remove(vtc(QStringLiteral("c"))));
    ASSERT_TRUE(QFile::copy(vtc(QStringLiteral("theirs")), vtc(QStringLiteral("c"))));
    const QByteArray theirs = hashOf(vtc(QStringLiteral("c")));

    // Answering no to the changed-on-disk question must leave their file and the window's dirty
    // state as they were.
    ui.answer(false);
    main()->dxSaveProjectClick();
    QStringList asked = ui.takeTexts();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.first().startsWith(vtc(QStringLiteral("c")) + QStringLiteral(" has been changed by another program")))
        << asked.first().toStdString();
    EXPECT_EQ(hashOf(vtc(QStringLiteral("c"))), theirs);
    EXPECT_TRUE(main()->isDirty());

    // Yes writes over their file with the window's campaign: 1 opened plus 2 added makes 3
    // records, and their 4 are gone.
    ui.answer(true);
    main()->dxSaveProjectClick();
    EXPECT_EQ(ui.takeTexts().last(), QStringLiteral("Campaign Saved!"));
    EXPECT_EQ(recordsIn(vtc(QStringLiteral("c"))), 3);
    // Unchanged since this save: the usual question only.
    addRecords(1, QStringLiteral("more"));
    // The save just made resets the on-disk check, so only the usual overwrite question comes
    // before the save message.
    ui.answer(true);
    main()->dxSaveProjectClick();
    EXPECT_EQ(ui.takeTexts(), (QStringList{QStringLiteral("Do you want to overwrite ") + vtc(QStringLiteral("c")) +
                                               QStringLiteral("?"),
                                           QStringLiteral("Campaign Saved!")}));
}

TEST_F(Session, TheMarkFollowsTheCampaignAndACleanExitRemovesIt) {
    startUpQuietly();
    // Starting up writes a mark that starts out not modified. Changes, and then a save that
    // records the file name, update it.
    campaign::SessionMark mark = campaign::SessionMark::read();
    ASSERT_TRUE(mark.found);
    EXPECT_FALSE(mark.modified);
    addRecords(1);
    EXPECT_TRUE(campaign::SessionMark::read().modified);
    saveAs(vtc(QStringLiteral("c")));
    mark = campaign::SessionMark::read();
    EXPECT_FALSE(mark.modified);
    EXPECT_EQ(mark.campaignFile, vtc(QStringLiteral("c")));
    // Closing the forms cleanly deletes the mark file. The forms are made again afterwards.
    destroyForms();
    EXPECT_FALSE(QFile::exists(campaign::SessionMark::path()));
    createForms();
}

// What a run killed with unsaved work leaves: its working copy and its mark.
class Recovery : public Session {
protected:
    void SetUp() override {
        Session::SetUp();
        {
            // The block ends the handle before startup. The working copy holds the three kept%1
            // links that recovery should bring back.
            auto db = TSQLiteDatabase::OpenDatabase(path(QStringLiteral("temp1.db")));
            db->RunStatement(campaign::linksTableStatement());
            for (int i = 0; i < 3; ++i)
                db->RunStatement(QStringLiteral("INSERT INTO links (SourceDomain, Category) VALUES (?, 1)"),
                                 {QStringLiteral("kept%1.example").arg(i)});
        }
        // client.vtc is left empty, so three recovered records can have come only from the working
        // copy.
        writeFile(vtc(QStringLiteral("client")), QByteArray());
        // A mark as a killed run with unsaved changes to client.vtc would leave it.
        campaign::SessionMark killed;
        killed.modified = true;
        killed.campaignFile = vtc(QStringLiteral("client"));
        ASSERT_TRUE(killed.write());
    }
    QString question() {
        return QStringLiteral("Vantorel did not close properly last time, and its working copy still holds changes to "
                              "the campaign ") +
               vtc(QStringLiteral("client")) + QStringLiteral(" that were not saved. Recover them?");
    }
};

TEST_F(Recovery, YesKeepsTheWorkAsTheOpenModifiedCampaignWithItsFileName) {
    ui.answer(true);
    startUpQuietly();
    EXPECT_EQ(ui.takeTexts(), QStringList{question()});
    EXPECT_EQ(main()->countRecords(), 3);
    EXPECT_TRUE(main()->isDirty());
    EXPECT_EQ(main()->campaignFileName, vtc(QStringLiteral("client")));
    EXPECT_EQ(main()->panFileName->text(), vtc(QStringLiteral("client")));
    ASSERT_NE(main()->campaignLock(), nullptr);
    // The recovered campaign holds its file's lock just as an opened one does.
    EXPECT_TRUE(main()->campaignLock()->isHeld());
    EXPECT_EQ(listedDomains().size(), 3);
    const campaign::SessionMark mark = campaign::SessionMark::read();
    EXPECT_TRUE(mark.modified && mark.campaignFile == vtc(QStringLiteral("client")))
        << "a second crash offers it again";
}

TEST_F(Recovery, NoStartsANewCampaignAsBefore) {
    ui.answer(false);
    startUpQuietly();
    EXPECT_EQ(ui.takeTexts(), QStringList{question()});
    // Answering no discards the working copy's three records and clears the mark's modified flag.
    EXPECT_EQ(main()->countRecords(), 0);
    EXPECT_FALSE(main()->isDirty());
    EXPECT_TRUE(main()->campaignFileName.isEmpty());
    EXPECT_FALSE(campaign::SessionMark::read().modified);
}

TEST_F(Recovery, AMarkOfSavedWorkAsksNothing) {
    // modified is not set here, so startup asks nothing and leaves the three working-copy records
    // unloaded.
    campaign::SessionMark saved;
    saved.campaignFile = vtc(QStringLiteral("client"));
    ASSERT_TRUE(saved.write());
    startUpQuietly();
    EXPECT_EQ(main()->countRecords(), 0);
}

TEST_F(Session, AFailedReadOfASiteOpensNoBrowserAndLeavesNoWindowBehind) {
    startUp();
    // With the clipboard and auto-launch boxes ticked, moving to the next site would normally open
    // a browser.
    main()->recordView->chkClipboard->setChecked(true);
    main()->recordView->chkAutoLaunch->setChecked(true);
    addLink(QStringLiteral("first.example"));
    addLink(QStringLiteral("second.example"));
    refresh();
    // The first browse opens one site. The list is then cleared, so anything it holds at the end
    // came from the failed step.
    main()->dxBrowseClick();
    ASSERT_EQ(ui.opened.size(), 1);
    ui.opened.clear();
    auto* clip = forms().frmClipboard;
    // The clipboard form is hidden so the final check shows the failure does not bring it back.
    clip->hide();
    // Renaming the table makes the next read of a site fail.
    campaign().RunStatement(QStringLiteral("ALTER TABLE links RENAME TO gone"));
    main()->cxNextClick();
    const QStringList told = ui.takeTexts();
    ASSERT_FALSE(told.isEmpty());
    EXPECT_TRUE(told.first().startsWith(QStringLiteral("Error reading from Database"))) << told.first().toStdString();
    EXPECT_TRUE(ui.opened.isEmpty()) << "the previous site went to the browser";
    // After the error, the main window and every other top-level widget are hidden.
    EXPECT_FALSE(main()->isVisible());
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString() << " is left on screen";
}

} // namespace
