// The review loop driven as a person drives it: mouse clicks on rows and buttons, keys to the
// focused widget, Escape to windows. Each test fails when the input does not reach the behaviour.
#include "app/TfrmSplash.h"
#include "campaign/CampaignSchema.h"
#include "import/TfrmImport.h"
#include "platform/Icons.h"
#include "platform/Platform.h"
#include "platform/Ribbon.h"
#include "reference/TfrmCategories.h"
#include "reference/TfrmClipboard.h"
#include "support/AppFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Clicks the centre of the row's first-column cell, which visualRect gives in viewport
// coordinates, so the click lands where a person would click. A row that is hidden or out of range
// gives an invalid rectangle. The assertion then returns from this helper only, not from the test,
// so no click is sent and the test's later checks report the miss.
void clickRow(QAbstractItemView* view, int row) {
    const QRect r = view->visualRect(view->model()->index(row, 0));
    ASSERT_TRUE(r.isValid()) << "row " << row << " is not laid out";
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
}

// Works like clickRow but for a QListWidget item. A row with no item, such as the -1 that
// categoryRow returns for an unknown id, gives no rectangle and fails here before any click is
// sent.
void clickItem(QListWidget* list, int row) {
    const QRect r = list->visualItemRect(list->item(row));
    ASSERT_TRUE(r.isValid()) << "item " << row << " is not laid out";
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

// The large ribbon button of a command, for a click.
QToolButton* ribbonButton(QWidget* ribbon, QAction* action) {
    // Finds the button by object name, the action's object name plus "Button". It returns null
    // when the ribbon has no such child, so callers assert on the result before clicking.
    return ribbon->findChild<QToolButton*>(action->objectName() + QStringLiteral("Button"));
}

// Keys go where the keyboard is, as they would for a person.
void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    // The key goes to whatever widget has focus, not to a chosen target. A test whose focus is not
    // where it expects therefore fails on the next check instead of passing by accident.
    QWidget* w = QApplication::focusWidget();
    ASSERT_NE(w, nullptr) << "nothing has the keyboard";
    QTest::keyClick(w, Qt::Key(k), m);
}

} // namespace

// Each test starts with the application started up quietly and the main window active, so
// focus-dependent keys reach it.
class Input : public AppFixture {
protected:
    // Order matters: the base fixture builds the application first, start-up then runs, and only
    // after that is the main window activated for keyboard input.
    void SetUp() override {
        AppFixture::SetUp();
        startUpQuietly();
        activate(main());
    }
    // activateWindow is only a request that the window system may carry out later, so this polls
    // until the active window is w's top-level window. Comparing against w->window() lets a child
    // widget or a dialog be passed.
    void activate(QWidget* w) {
        w->activateWindow();
        ASSERT_TRUE(waitFor([w] { return QApplication::activeWindow() == w->window(); }))
            << w->objectName().toStdString() << " did not become the active window";
    }
    // Gives the list row of a category id, taking the rows of lstSiteCategory to follow the order
    // of lstCategoryIDs. It returns -1 when the id is absent.
    int categoryRow(const QString& id) const { return int(main()->siteList->lstCategoryIDs.indexOf(id)); }
    // Ticks every category filter box and then waits for the site list to settle, so row clicks
    // after this hit the filtered list.
    void tickAll() {
        for (int i = 0; i < main()->siteList->chkCategories->count(); ++i)
            main()->siteList->chkCategories->item(i)->setCheckState(Qt::Checked);
        ASSERT_TRUE(waitForSites());
    }
    // The label carries trailing spaces after the domain (two of them, as the huge-fields test
    // shows), so it is trimmed before comparing.
    QString shownDomain() const { return main()->recordView->labSite->text().trimmed(); }
    bool shown() const { return main()->recordView->panTop->isVisible(); }
    // Adds every link first and refreshes once, so the list is reloaded a single time.
    void addSites(const QStringList& domains) {
        for (const QString& d : domains)
            addLink(d);
        refresh();
    }
};

TEST_F(Input, MouseClickShowsTheSiteAndAutoLaunchOpensItOnce) {
    addSites({"a.example", "b.example", "c.example"});
    main()->recordView->chkAutoLaunch->setChecked(true);
    clickRow(main()->siteList->lstDomains, 1);
    EXPECT_TRUE(shown());
    EXPECT_EQ(shownDomain(), QStringLiteral("b.example"));
    EXPECT_EQ(ui.opened, QStringList{"http://b.example/page"});
    clickRow(main()->siteList->lstDomains, 1); // the site already shown is not launched again
    EXPECT_EQ(ui.opened.size(), 1);
    clickRow(main()->siteList->lstDomains, 2);
    EXPECT_EQ(shownDomain(), QStringLiteral("c.example"));
    EXPECT_EQ(ui.opened, (QStringList{"http://b.example/page", "http://c.example/page"}));
    // Arrow keys in the list move through the sites as the mouse does.
    main()->siteList->lstDomains->setFocus();
    // From c.example at row 2, Up moves to b.example. That counts as a new site, so b.example is
    // launched a second time and the opened list grows to three.
    key(Qt::Key_Up);
    EXPECT_EQ(shownDomain(), QStringLiteral("b.example"));
    EXPECT_EQ(ui.opened.size(), 3);
}

// The Tab order runs category list, notes, Live URL, Launch, Next. Buttons that are hidden or
// disabled are passed over, and the read-only boxes never take Tab focus.
TEST_F(Input, TabWalksTheReviewLoopAndSkipsTheReadOnlyBoxes) {
    addSites({"a.example", "b.example"});
    clickRow(main()->siteList->lstDomains, 0);
    main()->recordView->lstSiteCategory->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), main()->recordView->memNotes);
    key(Qt::Key_Tab); // moves on; it types no tab and starts no edit
    EXPECT_EQ(QApplication::focusWidget(), main()->recordView->txtLiveURL);
    EXPECT_EQ(main()->recordView->memNotes->toPlainText(), QString());
    EXPECT_FALSE(main()->isEditing());
    key(Qt::Key_Tab); // not editing: Save and Cancel are hidden, Prev is off at the first site
    EXPECT_EQ(QApplication::focusWidget(), main()->recordView->cxLaunch);
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), main()->recordView->cxNext);

    // While editing, Save and Cancel follow the Live URL.
    main()->recordView->txtLiveURL->setFocus(Qt::TabFocusReason);
    // Typing a single character into the Live URL is enough to enter editing, which makes Save and
    // Cancel visible and so reachable by Tab.
    QTest::keyClicks(main()->recordView->txtLiveURL, QStringLiteral("x"));
    EXPECT_TRUE(main()->isEditing());
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), main()->recordView->cxSave);
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), main()->recordView->cxCancel);
    // Bitwise test of the policy: StrongFocus includes TabFocus, so only policies without that bit
    // pass.
    for (QWidget* w : {static_cast<QWidget*>(main()->recordView->txtAlexa), static_cast<QWidget*>(main()->recordView->memInfo)})
        EXPECT_FALSE(w->focusPolicy() & Qt::TabFocus) << w->objectName().toStdString();
}

// Ctrl+Return saves, Escape cancels after a question, Alt+Right and Alt+Left step through the
// sites, Ctrl+L launches, and Ctrl+F moves focus to the filter.
TEST_F(Input, ShortcutsSaveCancelMoveLaunchAndFind) {
    addSites({"a.example", "b.example", "c.example"});
    tickAll();
    // Read after tickAll so that row 0 holds a site. The id is kept so the stored Notes can be
    // read back after the save.
    const qint64 first = main()->siteList->siteId(0).toLongLong();
    clickRow(main()->siteList->lstDomains, 0);
    main()->recordView->chkAutoNext->setChecked(false);

    main()->recordView->memNotes->setFocus();
    QTest::keyClicks(main()->recordView->memNotes, QStringLiteral("called them"));
    EXPECT_TRUE(main()->isEditing());
    ui.answer(true); // still "Unreviewed"
    key(Qt::Key_Return, Qt::ControlModifier);
    // Clears what the save asked, so the following takeTexts sees only the cancel question.
    ui.take();
    EXPECT_EQ(field(first, QStringLiteral("Notes")), QStringLiteral("called them"));
    EXPECT_FALSE(main()->isEditing());

    main()->recordView->memNotes->setFocus();
    QTest::keyClicks(main()->recordView->memNotes, QStringLiteral(" twice"));
    // Answering No to the cancel question keeps the edit, so editing stays on. The later Yes drops
    // the typed " twice" and the notes go back to the saved "called them".
    ui.answer(false);
    key(Qt::Key_Escape);
    EXPECT_EQ(ui.takeTexts(), QStringList{"Are you sure you want to cancel changes?"});
    EXPECT_TRUE(main()->isEditing());
    ui.answer(true);
    key(Qt::Key_Escape);
    ui.take();
    EXPECT_FALSE(main()->isEditing());
    EXPECT_EQ(main()->recordView->memNotes->toPlainText(), QStringLiteral("called them"));

    main()->siteList->lstDomains->setFocus();
    key(Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(shownDomain(), QStringLiteral("b.example"));
    key(Qt::Key_Right, Qt::AltModifier);
    key(Qt::Key_Right, Qt::AltModifier); // at the end: nothing happens
    EXPECT_EQ(shownDomain(), QStringLiteral("c.example"));
    key(Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(shownDomain(), QStringLiteral("b.example"));
    // No auto-launch is set in this test, so the opened list holds only this launch of the shown
    // site, b.example.
    key(Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(ui.opened, QStringList{"http://b.example/page"});
    key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), main()->siteList->txtFilter);
    // Typing "c.ex" matches only c.example. The list is waited on before it is read.
    QTest::keyClicks(main()->siteList->txtFilter, QStringLiteral("c.ex"));
    ASSERT_TRUE(waitForSites());
    EXPECT_EQ(listedDomains(), QStringList{"c.example"});
    // Each of the five buttons must name its shortcut in its tooltip. Only the presence of an
    // opening parenthesis is checked.
    for (QPushButton* b :
         {main()->recordView->cxSave, main()->recordView->cxCancel, main()->recordView->cxPrev, main()->recordView->cxNext, main()->recordView->cxLaunch})
        EXPECT_TRUE(b->toolTip().contains(QLatin1Char('(')))
            << b->objectName().toStdString() << " names no key";
}

// Values written behind the UI must be stored again unchanged when another field is saved: the
// CRLF line end, the non-breaking space and a 320-character URL (20 characters of prefix plus
// 300).
TEST_F(Input, StoredTextComesBackByteIdenticalUnlessEdited) {
    const QString longUrl = QStringLiteral("http://live.example/") + QString(300, QLatin1Char('x'));
    const QString notes = QStringLiteral("line one\r\nline\u00a0two");
    const qint64 id = addLink(QStringLiteral("a.example"));
    campaign().RunStatement(QStringLiteral("UPDATE links SET Notes = ?, LiveURL = ? WHERE ID = ?"),
                            {notes, longUrl, id});
    refresh();
    tickAll();
    clickRow(main()->siteList->lstDomains, 0);
    // Picking a category is the edit. Saving it must write only Category and leave Notes and
    // LiveURL exactly as read.
    clickItem(main()->recordView->lstSiteCategory, categoryRow(QStringLiteral("5")));
    EXPECT_TRUE(main()->isEditing());
    QTest::mouseClick(main()->recordView->cxSave, Qt::LeftButton);
    EXPECT_EQ(field(id, QStringLiteral("Category")), QStringLiteral("5"));
    EXPECT_EQ(field(id, QStringLiteral("Notes")), notes);
    EXPECT_EQ(field(id, QStringLiteral("LiveURL")), longUrl);

    // Typing keeps the line ends and the non-breaking space of what was stored.
    main()->recordView->memNotes->setFocus();
    main()->recordView->memNotes->moveCursor(QTextCursor::End);
    // Return typed at the end of notes that use CRLF must store "\r\n", so the new text reads
    // notes + "\r\nthree" and not a lone line feed.
    QTest::keyClick(main()->recordView->memNotes, Qt::Key_Return);
    QTest::keyClicks(main()->recordView->memNotes, QStringLiteral("three"));
    QTest::mouseClick(main()->recordView->cxSave, Qt::LeftButton);
    EXPECT_EQ(field(id, QStringLiteral("Notes")), notes + QStringLiteral("\r\nthree"));
    EXPECT_EQ(field(id, QStringLiteral("LiveURL")), longUrl);
    // Typing is still limited in a new live URL.
    main()->recordView->txtLiveURL->clear();
    main()->recordView->txtLiveURL->setFocus();
    // 300 characters are fewer than the 320 stored, so every one typed is kept and the field ends
    // at 300.
    QTest::keyClicks(main()->recordView->txtLiveURL, QString(300, QLatin1Char('y')));
    EXPECT_EQ(main()->recordView->txtLiveURL->text().size(), 300); // the stored value's length bounds typing
}

// The site's category is set to 5 in the table before the row is clicked, so the record view shows
// 5. It must still show 5, without entering editing, after the category window reloads the list.
TEST_F(Input, CategoryEditorKeepsTheShownSitesCategoryAndHidesTheLockedBarForANewOne) {
    addSites({"a.example"});
    tickAll();
    const qint64 id = main()->siteList->siteId(0).toLongLong();
    campaign().RunStatement(QStringLiteral("UPDATE links SET Category = 5 WHERE ID = ?"), {id});
    clickRow(main()->siteList->lstDomains, 0);
    // This handler runs while the category window is open modally, so the main-window checks after
    // the ribbon click see the state left once it has closed.
    ui.onModal(QStringLiteral("frmCategories"), [this](QDialog* d) {
        auto* w = forms().frmCategories;
        activate(d);
        clickItem(w->lstCategories,
                  int(w->lstIDs.indexOf(QStringLiteral("1")))); // protected: the red bar shows
        EXPECT_TRUE(w->panCannotBeModified->isVisible());
        // Add New hides the protected-category bar left from selecting category 1, since a new
        // entry is not locked.
        QTest::mouseClick(w->cxAddNew, Qt::LeftButton);
        EXPECT_FALSE(w->panCannotBeModified->isVisible());
        QTest::keyClicks(w->txtCategory, QStringLiteral("Guest post"));
        QTest::keyClick(w->txtCategory, Qt::Key_Return); // Enter saves
        EXPECT_FALSE(w->panNew->isVisible());
        QTest::mouseClick(w->cxAddNew, Qt::LeftButton);
        // The window is activated again so that key(), which follows focus, reaches txtCategory
        // inside it.
        activate(d);
        ASSERT_EQ(QApplication::focusWidget(), w->txtCategory);
        ui.answer(true);
        // The first Escape, answered Yes, only ends the new-entry edit and the window stays open.
        // The second Escape, with nothing being edited, closes it.
        key(Qt::Key_Escape); // Escape is Cancel, with its question
        EXPECT_EQ(ui.takeTexts(), QStringList{"Are you sure you want to cancel any changes?"});
        EXPECT_TRUE(d->isVisible());
        key(Qt::Key_Escape); // not editing: Escape closes
    });
    QToolButton* command = ribbonButton(main()->ribbon, main()->dxSiteCategoryManagement);
    ASSERT_NE(command, nullptr);
    QTest::mouseClick(command, Qt::LeftButton);
    EXPECT_TRUE(main()->siteList->lstCategoryIDs.size() > 0);
    ASSERT_EQ(main()->recordView->lstSiteCategory->currentRow(), categoryRow(QStringLiteral("5")));
    EXPECT_FALSE(main()->recordView->lstSiteCategory->selectedItems().isEmpty());
    EXPECT_FALSE(main()->isEditing());
    activate(main());
    main()->recordView->memNotes->setFocus();
    QTest::keyClicks(main()->recordView->memNotes, QStringLiteral("n"));
    key(Qt::Key_Return, Qt::ControlModifier);
    // Google Test builds the failure message only when the check fails, so front() is reached only
    // when pending() is non-empty.
    EXPECT_TRUE(ui.pending().empty()) << "Save complained: " << ui.pending().front().text.toStdString();
    EXPECT_EQ(field(id, QStringLiteral("Notes")), QStringLiteral("n"));
}

// The snippet editor opens three times. Enter saves the title "Bio", giving one row. Escape drops
// "Dropped", so there is still one row. An edit of the title alone leaves the stored Data, with
// its CRLF and non-breaking spaces, exactly as written.
TEST_F(Input, SnippetEditorEnterSavesEscapeCancelsAndAnUnchangedTextStaysExact) {
    auto* mgr = forms().frmClipboard;
    mgr->showManager(true);
    auto* editor = forms().frmClipboardUpdate;
    ui.onModal(QStringLiteral("frmClipboardUpdate"), [&](QDialog* d) {
        activate(d);
        QTest::keyClicks(editor->txtTitle, QStringLiteral("Bio"));
        QTest::keyClick(editor->txtTitle, Qt::Key_Return);
    });
    QTest::mouseClick(mgr->cxAdd, Qt::LeftButton);
    ASSERT_EQ(mgr->lstClipboard->count(), 1);
    ui.onModal(QStringLiteral("frmClipboardUpdate"), [&](QDialog* d) {
        activate(d);
        QTest::keyClicks(editor->txtTitle, QStringLiteral("Dropped"));
        QTest::keyClick(editor->txtTitle, Qt::Key_Escape);
    });
    QTest::mouseClick(mgr->cxAdd, Qt::LeftButton);
    EXPECT_EQ(mgr->lstClipboard->count(), 1);

    const QString data = QStringLiteral("Dear editor,\r\n\u00a0\u00a0Regards");
    campaign().RunStatement(QStringLiteral("UPDATE clipboard SET Data = ?"), {data});
    clickItem(mgr->lstClipboard, 0);
    ui.onModal(QStringLiteral("frmClipboardUpdate"), [&](QDialog* d) {
        activate(d);
        editor->txtTitle->setFocus();
        // end(false) puts the cursor after "Bio" without selecting, so " v2" appends rather than
        // replacing the title.
        editor->txtTitle->end(false);
        QTest::keyClicks(editor->txtTitle, QStringLiteral(" v2"));
        QTest::keyClick(editor->txtTitle, Qt::Key_Return);
    });
    QTest::mouseClick(mgr->cxEdit, Qt::LeftButton);
    auto t = campaign().RunQuery(QStringLiteral("SELECT Title, Data FROM clipboard"));
    EXPECT_EQ(t->FieldText(QStringLiteral("Title")), QStringLiteral("Bio v2"));
    EXPECT_EQ(t->FieldText(QStringLiteral("Data")), data);
}

// Auto-launch with the clipboard option shows the manager window, yet the main window must stay
// active and the list must keep focus, so Down still moves to the next site.
TEST_F(Input, ALaunchShowsTheClipboardManagerWithoutTakingTheKeyboard) {
    addSites({"a.example", "b.example"});
    main()->recordView->chkAutoLaunch->setChecked(true);
    main()->recordView->chkClipboard->setChecked(true);
    main()->siteList->lstDomains->setFocus();
    clickRow(main()->siteList->lstDomains, 0);
    auto* mgr = forms().frmClipboard;
    EXPECT_TRUE(mgr->isVisible());
    EXPECT_TRUE(waitFor([] { return QApplication::activeWindow() != nullptr; }));
    // The short wait gives a late activation of the manager time to happen before active window
    // and focus are checked.
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activeWindow(), main());
    EXPECT_EQ(QApplication::focusWidget(), main()->siteList->lstDomains);
    key(Qt::Key_Down);
    EXPECT_EQ(shownDomain(), QStringLiteral("b.example"));
    // First showing: the right edge of the available area, 48 short of the screen's full height.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(mgr->frameGeometry().topRight(), available.topRight());
    // Worked example: a 1080-pixel screen with a 1040-pixel available area gives min(1080 − 48,
    // 1040) = 1032.
    EXPECT_EQ(mgr->frameGeometry().height(), qMin(screen.height() - 48, available.height()));
}

// Forms are rebuilt without the fixture's quiet start-up, so the splash shows and the ribbon stays
// disabled while it does.
TEST_F(Input, EscapeOnTheSplashAfterStartUpTakesTheClosingPath) {
    destroyForms();
    createForms();
    main()->show();
    main()->FormActivate(); // start-up done; the splash waits for its five seconds or a click
    auto* splash = forms().frmSplash;
    ASSERT_TRUE(splash->isVisible());
    EXPECT_FALSE(main()->ribbon->isEnabled());
    // A link added here must be gone after Escape: countRecords of 0 shows that the closing path
    // reset the campaign.
    addLink(QStringLiteral("last-run.example"));
    activate(splash);
    QTest::keyClick(splash, Qt::Key_Escape);
    EXPECT_FALSE(splash->isVisible());
    EXPECT_TRUE(main()->ribbon->isEnabled());
    EXPECT_EQ(main()->countRecords(), 0); // the second New Campaign ran
}

TEST_F(Input, EscapeOnAHaltedImportLeavesStopWorkingForTheNext) {
    // The trigger refuses any insert whose source domain is news.example.com, which makes the
    // import report an error and halt.
    campaign().RunStatement(
        QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON links WHEN NEW.SourceDomain = "
                       "'news.example.com' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    auto* win = forms().frmImport;
    const QString report = QStringLiteral(VANTOREL_FIXTURES "/import/seo_profiler.csv");
    // The import's file choice is given the fixture report.
    ui.nextFileName(report);
    ui.onModal(QStringLiteral("frmImport"), [&](QDialog*) {
        // The handler waits for the error message and for Stop to be disabled, the halted state,
        // before pressing Escape.
        ASSERT_TRUE(waitFor([&] { return !ui.pending().empty(); }));
        ASSERT_TRUE(waitFor([&] { return !win->cxSTOP->isEnabled(); })); // halted
        QTest::keyClick(win, Qt::Key_Escape);
    });
    main()->dxImportBacklinksClick();
    // The import's error is cleared from the queue. The window must then be hidden with Stop
    // enabled again, ready for the next import.
    ui.take();
    EXPECT_FALSE(win->isVisible());
    EXPECT_TRUE(win->cxSTOP->isEnabled());
}

// Same set-up as Input, grouped under its own suite name.
class UnsavedWork : public Input {};

TEST_F(UnsavedWork, CancelOrEscapeAbandonsTheCommandWithNothingChanged) {
    addSites({"a.example", "b.example"});
    // The campaign is marked unsaved so that each command asks the three-way question.
    main()->SetDirty();
    using platform::Answer;
    // New, Open, a recent entry and closing the program each stop at Cancel.
    ui.answer(Answer::Cancel);
    main()->dxNewProject->trigger();
    ui.answer(Answer::Cancel);
    main()->dxOpenProject->trigger();
    ui.answer(Answer::Cancel);
    main()->close();
    // All three commands asked the same question. Cancel on each left the window open, the
    // campaign unsaved, and both records stored and listed.
    EXPECT_EQ(ui.threeWayQuestions, QStringList(3, QStringLiteral("Save Changes to Active Campaign?")));
    ui.take();
    EXPECT_TRUE(main()->isVisible());
    EXPECT_TRUE(main()->isDirty());
    EXPECT_EQ(main()->countRecords(), 2);
    EXPECT_EQ(listedDomains().size(), 2);
}

TEST_F(UnsavedWork, ARecordBeingEditedIsOfferedBeforeTheCampaignCommands) {
    addSites({"a.example", "b.example"});
    tickAll();
    const qint64 id = main()->siteList->siteId(0).toLongLong();
    // Marked clean so that closing asks only about the record being edited, not about the
    // campaign.
    main()->SetClean();
    clickRow(main()->siteList->lstDomains, 0);
    clickItem(main()->recordView->lstSiteCategory, categoryRow(QStringLiteral("5")));
    main()->recordView->memNotes->setFocus();
    QTest::keyClicks(main()->recordView->memNotes, QStringLiteral("half typed"));
    using platform::Answer;
    ui.answer(Answer::Cancel);
    main()->close();
    // Cancel on the record question stops the close. The record stays in editing and the window
    // stays shown.
    EXPECT_EQ(ui.takeTexts(), QStringList{"Save changes to a.example?"});
    EXPECT_TRUE(main()->isVisible());
    EXPECT_TRUE(main()->isEditing());

    // Yes saves the record as Save does; the campaign question follows.
    ui.answer(Answer::Yes);
    ui.answer(Answer::Cancel);
    main()->dxNewProject->trigger();
    EXPECT_EQ(ui.takeTexts(),
              (QStringList{"Save changes to a.example?", "Save Changes to Active Campaign?"}));
    // Yes stored both the typed notes and category 5, as Save does.
    EXPECT_EQ(field(id, QStringLiteral("Notes")), QStringLiteral("half typed"));
    EXPECT_EQ(field(id, QStringLiteral("Category")), QStringLiteral("5"));
    EXPECT_FALSE(main()->isEditing());

    // No drops the edit; Save Campaign then goes on (here to its name dialog, which is cancelled).
    main()->recordView->memNotes->setFocus();
    QTest::keyClicks(main()->recordView->memNotes, QStringLiteral(" more"));
    ui.answer(Answer::No);
    // An empty name cancels the save dialog that Save Campaign goes on to open.
    ui.nextFileName(QString());
    main()->dxSaveProject->trigger();
    EXPECT_EQ(ui.takeTexts(), QStringList{"Save changes to a.example?"});
    EXPECT_EQ(field(id, QStringLiteral("Notes")), QStringLiteral("half typed"));
    // No drops " more" and the notes box goes back to the stored "half typed".
    EXPECT_EQ(main()->recordView->memNotes->toPlainText(), QStringLiteral("half typed"));
    EXPECT_FALSE(main()->isEditing());
}

// The desktop's own boxes and dialogs, driven through their keys.
class DesktopDialogs : public ::testing::Test {
protected:
    // The ask call blocks in the dialog's own event loop, so fn is queued with a zero timer and
    // runs inside that loop once a modal widget exists. fn is captured by value because the queued
    // lambda outlives this call. An assertion inside it returns only from the lambda.
    template <typename Fn> void whenModalShows(Fn fn) {
        QTimer::singleShot(0, [fn] {
            ASSERT_TRUE(waitFor([] { return QApplication::activeModalWidget() != nullptr; }));
            fn(QApplication::activeModalWidget());
        });
    }
    platform::DesktopUi ui;
};

TEST_F(DesktopDialogs, EscapeOnTheSaveQuestionIsCancel) {
    // Escape on the three-way box must give Cancel, and a click on its No button must give No.
    whenModalShows([](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_EQ(ui.askYesNoCancel(QStringLiteral("Save Changes to Active Campaign?")),
              platform::Answer::Cancel);
    whenModalShows([](QWidget* box) {
        auto* b = qobject_cast<QMessageBox*>(box);
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b->button(QMessageBox::No), Qt::LeftButton);
    });
    EXPECT_EQ(ui.askYesNoCancel(QStringLiteral("Save Changes to Active Campaign?")), platform::Answer::No);
}

// Typing "camp" with no extension must give the path of camp.vtc, in both the open dialog and the
// save dialog. The file exists so that the open dialog accepts it.
TEST_F(DesktopDialogs, ANameTypedWithoutExtensionOpensTheCampaign) {
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("camp.vtc")), "x");
    for (const bool save : {false, true}) {
        whenModalShows([&dir](QWidget* w) {
            auto* d = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(d, nullptr);
            d->setDirectory(dir.path());
            // fileNameEdit is the name box of Qt's own file dialog; the assertion fails if that
            // child is absent.
            auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setFocus();
            QTest::keyClicks(name, QStringLiteral("camp"));
            QTest::keyClick(name, Qt::Key_Return);
        });
        const QString chosen =
            save ? ui.saveFileName(nullptr, QStringLiteral("Save Campaign"),
                                   QStringLiteral("Vantorel Campaigns|*.vtc"), QStringLiteral("vtc"))
                 : ui.openFileName(nullptr, QStringLiteral("Open Campaign"),
                                   QStringLiteral("Vantorel Campaigns|*.vtc"), QStringLiteral("vtc"));
        // cleanPath removes differences in separators and redundant parts before the paths are
        // compared.
        EXPECT_EQ(QDir::cleanPath(chosen), QDir::cleanPath(dir.filePath(QStringLiteral("camp.vtc"))))
            << (save ? "save" : "open");
    }
}

// The domain is 1 + 5000 + 8 = 5009 characters. The list, the site label and the read-only
// 40000-character notes show the first 2000 characters and an ellipsis. A save must still store
// the full notes.
TEST_F(Input, HugeFieldsShowInPartAndAreKeptWhole) {
    const QString domain = QStringLiteral("d") + QString(5000, QLatin1Char('x')) + QStringLiteral(".example");
    const QString hugeNotes = QString(40000, QLatin1Char('n'));
    const QString longNotes = QString(5000, QLatin1Char('m'));
    const qint64 huge = addLink(domain);
    const qint64 editable = addLink(QStringLiteral("b.example"));
    campaign().RunStatement(QStringLiteral("UPDATE links SET Notes = ? WHERE ID = ?"), {hugeNotes, huge});
    campaign().RunStatement(QStringLiteral("UPDATE links SET Notes = ?, Description = ? WHERE ID = ?"),
                            {longNotes, QString(3000, QLatin1Char('z')), editable});
    refresh();
    tickAll();
    // The list sorts b.example before the long d… domain, so the elided domain is at row 1.
    const QString elided = domain.left(2000) + QChar(0x2026);
    ASSERT_EQ(listedDomains().size(), 2);
    EXPECT_EQ(listedDomains()[0], QStringLiteral("b.example"));
    EXPECT_EQ(listedDomains()[1], elided);
    clickRow(main()->siteList->lstDomains, 1);
    EXPECT_EQ(main()->recordView->labSite->text(), elided + QStringLiteral("  "));
    EXPECT_TRUE(main()->recordView->memInfo->toPlainText().contains(QStringLiteral("[URL] http://") + domain.left(1993) +
                                                        QChar(0x2026)));
    EXPECT_TRUE(main()->recordView->memNotes->isReadOnly());
    EXPECT_EQ(main()->recordView->memNotes->toPlainText(), hugeNotes.left(2000) + QChar(0x2026));
    clickItem(main()->recordView->lstSiteCategory, categoryRow(QStringLiteral("5")));
    QTest::mouseClick(main()->recordView->cxSave, Qt::LeftButton);
    EXPECT_EQ(field(huge, QStringLiteral("Category")), QStringLiteral("5"));
    EXPECT_EQ(field(huge, QStringLiteral("Notes")), hugeNotes);

    // A long value a person could still edit is held whole; the Info line is not.
    clickRow(main()->siteList->lstDomains, 0);
    EXPECT_FALSE(main()->recordView->memNotes->isReadOnly());
    EXPECT_EQ(main()->recordView->memNotes->toPlainText(), longNotes);
    EXPECT_TRUE(main()->recordView->memInfo->toPlainText().contains(QStringLiteral("[Description] ") +
                                                        QString(2000, QLatin1Char('z')) + QChar(0x2026)));
}

// The table's ID column takes any text. Rows whose ID is "1 OR 1=1" or NULL must be neither listed
// nor changed by a save to another row.
TEST_F(Input, RecordIdsFromAFileNeverBecomeSql) {
    {
        // The inner block closes this handle before the program opens the same file.
        auto other = TSQLiteDatabase::OpenDatabase(path(QStringLiteral("crafted.vtc")));
        // The program's own table, but with an ID column that takes any text.
        other->RunStatement(campaign::linksTableStatement().replace(
            QStringLiteral("[ID] INTEGER PRIMARY KEY"), QStringLiteral("[ID] TEXT")));
        // A null first entry becomes an empty QVariant, which is stored as SQL NULL.
        const char* rows[][2] = {{"1 OR 1=1", "evil.example"},
                                 {nullptr, "null.example"},
                                 {"7", "good.example"},
                                 {"8", "other.example"}};
        for (const auto& r : rows)
            other->RunStatement(
                QStringLiteral("INSERT INTO links (ID, SourceDomain, Category, Notes, Alexa) "
                               "VALUES (?, ?, 1, 'untouched', 50000001)"),
                {r[0] ? QVariant(QString::fromUtf8(r[0])) : QVariant(), QString::fromUtf8(r[1])});
    }
    main()->OpenProjectFile(path(QStringLiteral("crafted.vtc")));
    ui.take();
    EXPECT_EQ(listedDomains(), (QStringList{"good.example", "other.example"}));
    // Two rows are listed out of the four stored.
    EXPECT_EQ(main()->siteList->panRecordCount->text(), QStringLiteral("2 / 4 Domains"));
    clickRow(main()->siteList->lstDomains, 0);
    EXPECT_EQ(shownDomain(), QStringLiteral("good.example"));
    clickItem(main()->recordView->lstSiteCategory, categoryRow(QStringLiteral("5")));
    QTest::mouseClick(main()->recordView->cxSave, Qt::LeftButton);
    auto t =
        campaign().RunQuery(QStringLiteral("SELECT SourceDomain, Category FROM links ORDER BY SourceDomain"));
    QStringList categories;
    for (int i = 0; i < t->RowCount(); ++i, t->NextRow())
        categories << t->FieldText(QStringLiteral("SourceDomain")) + QLatin1Char('=') +
                          t->FieldText(QStringLiteral("Category"));
    // Ordered by domain. Only good.example took category 5, and evil.example keeps 1, so the text
    // ID did not widen the update.
    EXPECT_EQ(categories,
              (QStringList{"evil.example=1", "good.example=5", "null.example=1", "other.example=1"}));
}

// Each message kind must show the 48-pixel picture of the named icon from the program's family,
// compared pixel for pixel.
TEST_F(DesktopDialogs, MessageBoxesShowThePicturesOfTheProgramsIconFamily) {
    const struct {
        // Pointer to a member of platform::Ui. It is called on the DesktopUi object, so one
        // function body covers all four kinds.
        void (platform::Ui::*show)(const QString&);
        const char* picture;
    } cases[] = {
        {&platform::Ui::warning, "dialog-warning"},
        {&platform::Ui::information, "dialog-information"},
        {&platform::Ui::confirmation, "dialog-question"},
        {&platform::Ui::error, "dialog-error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        const QIcon family = platform::messageIcon(QString::fromLatin1(c.picture));
        ASSERT_FALSE(family.isNull()) << "not compiled into the program";
        QImage shown;
        whenModalShows([&shown](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            // The picture is copied before Return closes the box.
            shown = box->iconPixmap().toImage();
            QTest::keyClick(box, Qt::Key_Return);
        });
        (ui.*c.show)(QStringLiteral("text"));
        // The expected pixmap is rendered at the shown image's device pixel ratio, so the
        // comparison holds on high-density screens.
        const QImage expected = family.pixmap(QSize(48, 48), shown.devicePixelRatio()).toImage();
        EXPECT_FALSE(shown.isNull());
        EXPECT_EQ(shown, expected);
    }
}
