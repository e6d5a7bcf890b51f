// A day's work at the main window: the clipboard manager beside the list, the Info box whole, the
// application menu by keys, no edit lost to a refresh, the recent list and the dialogs' folders,
// the status bar's path and the start panel. Run offscreen in the suite, and under openbox at
// 1366 x 768 by the x11_daywork test.
#include "app/StartPanel.h"
#include "import/TfrmImport.h"
#include "platform/Ribbon.h"
#include "reference/TfrmClipboard.h"
#include "support/AppFixture.h"
#include "review/SiteListModel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QTableView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace {

QRect globalRect(const QWidget* w) {
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

} // namespace

class DayWork : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        startUp();
    }
    // The window as the desktop gives it: maximized where a window manager runs, the given size
    // otherwise.
    void showAt(const QSize& size) {
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            main()->showMaximized();
            waitFor(
                [this] {
                    return main()->frameGeometry().size() ==
                           QGuiApplication::primaryScreen()->availableGeometry().size();
                },
                3000);
        } else {
            main()->showNormal();
            main()->resize(size);
        }
        main()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main()));
        QApplication::processEvents();
    }
    // A mouse click on the site at row, as the user picks it.
    void clickSite(int row) {
        QAbstractItemView* list = main()->siteList->lstDomains;
        const QRect r = list->visualRect(main()->siteList->domainsModel->index(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        QApplication::processEvents();
    }
    void typeNote(const QString& text) {
        main()->recordView->memNotes->setFocus();
        QTest::keyClicks(main()->recordView->memNotes, text);
    }
    QWidget* focused() const { return QApplication::focusWidget(); }
    QAction* focusedCommand() const {
        auto* b = qobject_cast<QToolButton*>(focused());
        return b ? b->defaultAction() : nullptr;
    }
    void key(int k, Qt::KeyboardModifiers m = {}) {
        QWidget* to = focused() ? focused() : main();
        QTest::keyClick(to, Qt::Key(k), m);
        QApplication::processEvents();
    }
    QString vtc(const QString& name) const { return path(name + QStringLiteral(".vtc")); }
    void saveAs(const QString& file) {
        main()->SetDirty();
        ui.nextFileName(file);
        main()->dxSaveProjectAsClick();
        EXPECT_EQ(ui.takeTexts(), QStringList{QStringLiteral("Campaign Saved!")});
    }
};

TEST_F(DayWork, ClipboardManagerStandsBesideTheListAndSaysWhatItIsFor) {
    showAt(QSize(1366, 738));
    for (const char* d : {"a.example", "b.example", "c.example"})
        addLink(QString::fromLatin1(d));
    refresh();
    // Auto Launch and Clipboard are ticked by default: picking a site brings the manager up.
    clickSite(0);
    TfrmClipboard* mgr = forms().frmClipboard;
    ASSERT_TRUE(waitFor([mgr] { return mgr->isVisible(); }));
    QApplication::processEvents();
    const QRect manager = mgr->frameGeometry();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(qAbs(manager.right() - available.right()), 8) << "at the right edge of the available area";
    EXPECT_FALSE(manager.intersects(globalRect(main()->siteList)));
    EXPECT_FALSE(manager.intersects(globalRect(main()->siteList->panFilter)));
    // The ribbon's left end: the application button and the quick-access bar.
    QRect leftEnd = globalRect(main()->ribbon->applicationButton());
    for (QToolButton* b : main()->ribbon->findChildren<QToolButton*>())
        if (b->defaultAction() == main()->dxSaveProject && b->parentWidget() == main()->ribbon)
            leftEnd = leftEnd.united(globalRect(b));
    EXPECT_FALSE(manager.intersects(leftEnd));
    // Nor the record: a window that fills the screen keeps its record and its buttons clear of the
    // manager. (The offscreen screen is smaller than the window, so this is seen under openbox.)
    if (available.contains(main()->frameGeometry())) {
        EXPECT_GT(main()->roomKeptClear(), 0);
        EXPECT_FALSE(manager.intersects(globalRect(main()->recordView)));
        EXPECT_FALSE(manager.intersects(globalRect(main()->recordView->cxSave)));
        // The narrower bar keeps its buttons off the tick boxes' captions.
        review::RecordView* r = main()->recordView;
        for (QWidget* button : std::initializer_list<QWidget*>{r->cxPrev, r->cxLaunch, r->cxNext, r->cxSave})
            for (QWidget* tick : std::initializer_list<QWidget*>{r->chkClipboard, r->cxWarn})
                EXPECT_FALSE(button->geometry().intersects(tick->geometry()))
                    << button->objectName().toStdString() << " over " << tick->objectName().toStdString();
    }

    // The next click on the list reaches the list, not the manager.
    const QRect second = main()->siteList->lstDomains->visualRect(main()->siteList->domainsModel->index(1));
    const QPoint at = main()->siteList->lstDomains->viewport()->mapToGlobal(second.center());
    EXPECT_EQ(QApplication::widgetAt(at), main()->siteList->lstDomains->viewport());
    clickSite(1);
    EXPECT_EQ(main()->selectedSite(), 1);
    EXPECT_EQ(ui.opened.size(), 2);

    // Empty, the manager says what it is for and how to add a snippet; with an entry it does not.
    EXPECT_TRUE(mgr->labHint->isVisible());
    EXPECT_TRUE(mgr->labHint->text().contains(QStringLiteral("Add")));
    campaign().RunStatement(
        QStringLiteral("INSERT INTO clipboard (Title,Data) VALUES ('Hello','Hello there')"));
    mgr->reloadList();
    EXPECT_FALSE(mgr->labHint->isVisible());
    // Closed, the manager gives its room back.
    mgr->hide();
    QApplication::processEvents();
    EXPECT_EQ(main()->roomKeptClear(), 0);
}

TEST_F(DayWork, InfoBoxShowsEveryLineWithoutScrolling) {
    for (const QSize& size : {QSize(1366, 738), QSize(1600, 970)}) {
        SCOPED_TRACE(size.width());
        main()->recordView->chkAutoLaunch->setChecked(false);
        showAt(size);
        // A source URL wider than the box: its sideways scroll bar must not take the last line's place.
        const qint64 id = addLink(QStringLiteral("info%1.example").arg(size.width()));
        campaign().RunStatement(QStringLiteral("UPDATE links SET SourceURL = ? WHERE ID = ?"),
                                {QStringLiteral("http://info.example/") + QString(400, QLatin1Char('p')), QVariant(id)});
        refresh();
        clickSite(0);
        QPlainTextEdit* info = main()->recordView->memInfo;
        ASSERT_TRUE(info->isVisible());
        EXPECT_GE(info->document()->blockCount(), 10);
        EXPECT_EQ(info->verticalScrollBar()->maximum(), 0) << info->toPlainText().toStdString();
        // The notes keep room to type in.
        EXPECT_GE(main()->recordView->memNotes->height(), 60);
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            break; // the desktop gives one size
    }
}

TEST_F(DayWork, ApplicationMenuWorksByKeysAlsoWhileASiteIsEdited) {
    showAt(QSize(1366, 738));
    main()->recordView->chkAutoLaunch->setChecked(false);
    main()->recordView->chkClipboard->setChecked(false);
    addLink(QStringLiteral("menu.example"));
    saveAs(vtc(QStringLiteral("first")));
    refresh();
    clickSite(0);
    typeNote(QStringLiteral("half"));
    ASSERT_TRUE(main()->isEditing());
    platform::ApplicationMenu* menu = main()->ribbon->applicationMenu();

    for (int opener : {int(Qt::Key_F), int(Qt::Key_F10)}) {
        SCOPED_TRACE(opener == Qt::Key_F ? "Alt+F" : "F10");
        key(opener, opener == Qt::Key_F ? Qt::AltModifier : Qt::NoModifier);
        ASSERT_TRUE(menu->isVisible());
        EXPECT_EQ(focusedCommand(), main()->dxNewProject);
        key(Qt::Key_Down);
        EXPECT_EQ(focusedCommand(), main()->dxOpenProject);
        key(Qt::Key_Down); // Save and Save As are disabled: a clean campaign
        EXPECT_EQ(focusedCommand(), main()->dxClearRecent);
        key(Qt::Key_Up);
        EXPECT_EQ(focusedCommand(), main()->dxOpenProject);
        // Escape closes the menu and leaves the edit alone (no question is asked).
        key(Qt::Key_Escape);
        EXPECT_FALSE(menu->isVisible());
        EXPECT_TRUE(main()->isEditing());
    }

    // Right goes to the recent campaigns, Return opens the current one.
    key(Qt::Key_F10);
    ASSERT_TRUE(menu->isVisible());
    key(Qt::Key_Right);
    EXPECT_EQ(focused(), menu->recentPane());
    ui.answer(platform::Answer::No); // "Save changes to menu.example?"
    key(Qt::Key_Return);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(ui.threeWayQuestions.value(0), QStringLiteral("Save changes to menu.example?"));
    EXPECT_EQ(ui.takeTexts(),
              (QStringList{QStringLiteral("Save changes to menu.example?"),
                           QStringLiteral("Campaign Opened - Contains information on 1 Domain")}));
    EXPECT_EQ(main()->campaignFileName, vtc(QStringLiteral("first")));
    EXPECT_FALSE(main()->isEditing());

    // Return on a command runs it.
    key(Qt::Key_F, Qt::AltModifier);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    ASSERT_EQ(focusedCommand(), main()->dxClearRecent);
    ui.answer(true);
    key(Qt::Key_Return);
    EXPECT_EQ(ui.takeTexts(), QStringList{QStringLiteral("Clear the Recent List?")});
    EXPECT_TRUE(main()->lbMRU.isEmpty());
    EXPECT_TRUE(menu->recentItems().isEmpty());
    EXPECT_EQ(readFile(path(QStringLiteral("mru.txt"))), QByteArray());
}

TEST_F(DayWork, CommandsThatRefreshTheListAskAboutAnOpenEditFirst) {
    main()->recordView->chkAutoLaunch->setChecked(false);
    main()->recordView->chkClipboard->setChecked(false);
    main()->recordView->cxWarn->setChecked(false);
    const qint64 id = addLink(QStringLiteral("edit.example"));
    refresh();
    const QString question = QStringLiteral("Save changes to edit.example?");
    auto edit = [this](const QString& text) {
        main()->selectSite(0);
        main()->lstDomainsClick();
        typeNote(text);
        ASSERT_TRUE(main()->isEditing());
    };
    // Cancel: no window opens and the typing stays.
    for (QAction* command :
         {main()->dxImportBacklinks, main()->dxAlexaRank, main()->dxSubmittable, main()->dxVerifyLinks}) {
        SCOPED_TRACE(command->objectName().toStdString());
        edit(QStringLiteral("typed"));
        ui.answer(platform::Answer::Cancel);
        command->trigger();
        EXPECT_EQ(ui.takeTexts(), QStringList{question});
        EXPECT_TRUE(ui.modals.isEmpty());
        EXPECT_TRUE(main()->isEditing());
        EXPECT_EQ(main()->recordView->memNotes->toPlainText(), QStringLiteral("typed"));
        main()->recordView->memNotes->clear();
        main()->lstDomainsClick();
    }
    // No: the typing is dropped and the import runs (its file dialog is left unanswered).
    edit(QStringLiteral("dropped"));
    ui.answer(platform::Answer::No);
    ui.nextFileName(QString());
    main()->dxImportBacklinks->trigger();
    EXPECT_EQ(ui.takeTexts(), QStringList{question});
    EXPECT_EQ(ui.modals, QStringList{forms().frmImport->objectName()});
    EXPECT_EQ(field(id, QStringLiteral("Notes")), QString());
    // Yes: the notes are saved first.
    edit(QStringLiteral("kept"));
    ui.answer(platform::Answer::Yes);
    ui.nextFileName(QString());
    main()->dxImportBacklinks->trigger();
    EXPECT_EQ(ui.takeTexts(), QStringList{question});
    EXPECT_EQ(field(id, QStringLiteral("Notes")), QStringLiteral("kept"));
    EXPECT_TRUE(main()->isDirty());
}

TEST_F(DayWork, FileDialogsStartInTheFolderLastUsedForTheirKindAndSaveAsProposesTheName) {
    QDir(dir.path()).mkpath(QStringLiteral("campaigns"));
    QDir(dir.path()).mkpath(QStringLiteral("exports"));
    const QString campaigns = path(QStringLiteral("campaigns"));
    addLink(QStringLiteral("dialog.example"));
    EXPECT_EQ(main()->recordView->isEditing(), false);
    // A first Save As starts where the desktop chooses; the name chosen sets the campaigns' folder.
    main()->SetDirty();
    ui.nextFileName(campaigns + QStringLiteral("/one.vtc"));
    main()->dxSaveProjectAsClick();
    EXPECT_EQ(ui.takeTexts(), QStringList{QStringLiteral("Campaign Saved!")});
    EXPECT_EQ(ui.fileStarts.last(), QString());
    // Save As proposes the current name.
    main()->SetDirty();
    ui.nextFileName(campaigns + QStringLiteral("/two.vtc"));
    main()->dxSaveProjectAsClick();
    EXPECT_EQ(ui.takeTexts(), QStringList{QStringLiteral("Campaign Saved!")});
    EXPECT_EQ(ui.fileStarts.last(), campaigns + QStringLiteral("/one.vtc"));
    // Open starts in the campaigns' folder, also after a restart; CSV files keep a folder of their own.
    destroyForms();
    createForms();
    startUp();
    ui.nextFileName(QString());
    main()->dxOpenProjectClick();
    EXPECT_EQ(QFileInfo(ui.fileStarts.last()).canonicalFilePath(), QFileInfo(campaigns).canonicalFilePath());
    ui.nextFileName(QString());
    main()->dxImportBacklinksClick();
    EXPECT_EQ(ui.fileStarts.last(), QString());
    // settings.txt keeps its own lines: five options, four numbers, the ticked categories.
    main()->close();
    const QStringList settings =
        QString::fromUtf8(readFile(path(QStringLiteral("settings.txt")))).split(QStringLiteral("\r\n"));
    EXPECT_EQ(settings.size(), 11) << "9 lines, one category, and the empty rest after the last CR LF";
}

TEST_F(DayWork, LongPathInTheStatusBarKeepsItsFileName) {
    const QString longPath = QStringLiteral("/home/someone/") + QString(200, QLatin1Char('d')) +
                             QStringLiteral("/campaigns/winter-sale.vtc");
    main()->ShowFileName(longPath);
    const QString shown = main()->panFileName->text();
    EXPECT_NE(shown, longPath);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("/home/")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("winter-sale.vtc")));
    EXPECT_LE(main()->panFileName->fontMetrics().horizontalAdvance(shown), main()->panFileName->width());
    EXPECT_EQ(main()->panFileName->toolTip(), longPath);
    const QString shortPath = QStringLiteral("/tmp/a.vtc");
    main()->ShowFileName(shortPath);
    EXPECT_EQ(main()->panFileName->text(), shortPath);
}

TEST_F(DayWork, StartPanelOffersTheFirstStepsWhileNoSiteIsShown) {
    showAt(QSize(1366, 738));
    main()->recordView->chkAutoLaunch->setChecked(false);
    main()->recordView->chkClipboard->setChecked(false);
    StartPanel* start = main()->panStart;
    EXPECT_TRUE(start->isVisible());
    EXPECT_TRUE(start->findChildren<QToolButton*>(QStringLiteral("startRecent")).isEmpty());
    addLink(QStringLiteral("start.example"));
    saveAs(vtc(QStringLiteral("older")));
    saveAs(vtc(QStringLiteral("newer")));
    const auto recent = start->findChildren<QToolButton*>(QStringLiteral("startRecent"));
    ASSERT_EQ(recent.size(), 2);
    EXPECT_EQ(recent[0]->text(), QStringLiteral("newer.vtc"));
    EXPECT_EQ(recent[1]->toolTip(), vtc(QStringLiteral("older")));

    // "Open Campaign" by a click opens the dialog.
    auto* open = start->findChild<QToolButton*>(QStringLiteral("start_dxOpenProject"));
    ASSERT_NE(open, nullptr);
    ui.nextFileName(QString());
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_EQ(ui.fileTitles.last(), QStringLiteral("Open Campaign"));
    // A recent campaign by a click opens it.
    QTest::mouseClick(recent[1], Qt::LeftButton);
    EXPECT_EQ(ui.takeTexts(),
              QStringList{QStringLiteral("Campaign Opened - Contains information on 1 Domain")});
    EXPECT_EQ(main()->campaignFileName, vtc(QStringLiteral("older")));
    // A site shown takes the place of the panel; none shown brings it back.
    clickSite(0);
    EXPECT_FALSE(start->isVisible());
    EXPECT_TRUE(main()->recordView->panTop->isVisible());
    main()->showFilteredRecords();
    EXPECT_TRUE(start->isVisible());
}
