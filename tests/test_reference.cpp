// Category management and the clipboard manager.
#include "reference/TfrmCategories.h"
#include "reference/TfrmClipboard.h"
#include "support/AppFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

// Each test starts with the main window ready, then opens the category editor from its menu as a
// user would.
class Categories : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        startUp();
    }
    TfrmCategories* win() const { return forms().frmCategories; }
    // Returns the row of the first item whose text equals name exactly, or -1 when none does; the
    // deletion checks rely on that -1.
    int rowOf(const QString& name) const {
        for (int i = 0; i < win()->lstCategories->count(); ++i)
            if (win()->lstCategories->item(i)->text() == name)
                return i;
        return -1;
    }
    // The script runs while the editor dialog is open, and the dialog is then closed so control
    // comes back to the test; the handler is registered before the menu click because the click is
    // what opens the dialog.
    void edit(const std::function<void()>& script) {
        ui.onModal(QStringLiteral("frmCategories"), [this, script](QDialog*) {
            script();
            win()->close();
        });
        main()->dxSiteCategoryManagementClick();
    }
    // isVisibleTo asks whether the widget would be visible once the editor is, so these checks do
    // not depend on the dialog window itself being on screen.
    bool shown(QWidget* w) const { return w->isVisibleTo(win()); }
    // Collects, in list order, the names of the ticked items in the main window's category filter,
    // so a test can see which ticks survived the editor.
    QStringList mainFilterTicks() const {
        QStringList names;
        for (int i = 0; i < main()->siteList->chkCategories->count(); ++i)
            if (main()->siteList->chkCategories->item(i)->checkState() == Qt::Checked)
                names << main()->siteList->chkCategories->item(i)->text();
        return names;
    }
};

// "Unreviewed" is locked: the editor shows the cannot-be-modified panel and hides Edit and Delete
// for it.
TEST_F(Categories, ProtectedCategoriesCannotBeTouched) {
    edit([this] {
        win()->lstCategories->setCurrentRow(rowOf(QStringLiteral("Unreviewed")));
        EXPECT_TRUE(shown(win()->panCannotBeModified));
        EXPECT_FALSE(shown(win()->cxEdit));
        EXPECT_FALSE(shown(win()->cxDelete));
        // The handler is called directly although its button is hidden, and still no edit panel
        // opens, so the lock does not rest only on the hidden button.
        win()->cxEditClick();
        EXPECT_FALSE(shown(win()->panNew));
        // Moving to an ordinary category brings the normal controls back, so the panel follows the
        // current row.
        win()->lstCategories->setCurrentRow(rowOf(QStringLiteral("Spammy")));
        EXPECT_FALSE(shown(win()->panCannotBeModified));
        EXPECT_TRUE(shown(win()->cxEdit));
    });
}

// Walks one editor session through add, edit and delete, checking the exact text of each message
// and question.
TEST_F(Categories, AddEditDeleteWithTheirQuestions) {
    edit([this] {
        win()->cxAddNewClick();
        // Saving an empty name gives one message and leaves the new-category panel open for
        // another try.
        win()->cxSaveClick();
        EXPECT_EQ(ui.takeTexts(), QStringList{"Category Name cannot be blank!"});
        EXPECT_TRUE(shown(win()->panNew));
        // A name with double quotes goes in as typed; the delete question later shows it unescaped
        // inside its own quotes.
        win()->txtCategory->setText(QStringLiteral("A \"quoted\" ID"));
        win()->cxSaveClick();
        EXPECT_FALSE(shown(win()->panNew));
        EXPECT_EQ(win()->lstCategories->item(win()->lstCategories->count() - 1)->text(), QStringLiteral("A \"quoted\" ID"));
        // The new category takes ID 15, one more than the highest starting ID.
        EXPECT_EQ(win()->lstIDs.last(), QStringLiteral("15"));
        // Edit in place.
        win()->lstCategories->setCurrentRow(rowOf(QStringLiteral("Spammy")));
        win()->cxEditClick();
        // While a category is being edited the list is disabled, so the current row cannot change
        // under the edit.
        EXPECT_FALSE(win()->lstCategories->isEnabled());
        win()->txtCategory->setText(QStringLiteral("Very Spammy"));
        // No to the cancel question keeps the edit going, so the following Save still stores the
        // new name.
        ui.answer(false);
        win()->cxCancelClick();
        EXPECT_EQ(ui.takeTexts(), QStringList{"Are you sure you want to cancel any changes?"});
        win()->cxSaveClick();
        EXPECT_GE(rowOf(QStringLiteral("Very Spammy")), 0);
        // Delete the largest ID: the next one added gets it again.
        win()->lstCategories->setCurrentRow(rowOf(QStringLiteral("A \"quoted\" ID")));
        ui.answer(true);
        // Yes confirms the delete; afterwards no row is current, so Edit is hidden.
        win()->cxDeleteClick();
        EXPECT_EQ(ui.takeTexts(), QStringList{"Are you sure that you want to delete \"A \"quoted\" ID\" category?"});
        EXPECT_EQ(rowOf(QStringLiteral("A \"quoted\" ID")), -1);
        EXPECT_FALSE(shown(win()->cxEdit));
        win()->cxAddNewClick();
        // A name of only spaces gets past the blank-name check that stopped the empty one, and the
        // saved category takes ID 15 again.
        win()->txtCategory->setText(QStringLiteral("   "));
        win()->cxSaveClick();
        EXPECT_EQ(win()->lstIDs.last(), QStringLiteral("15"));
    });
    // Read after the editor has closed: the rename of ID 7, "Spammy", reached the management
    // database and is not only in the list.
    auto t = main()->managementDb()->RunQuery(QStringLiteral("SELECT Category FROM categories WHERE ID = 7"));
    EXPECT_EQ(t->FieldText(QStringLiteral("Category")), QStringLiteral("Very Spammy"));
}

// The main filter's ticks are kept by category ID: a renamed category stays ticked under its new
// name, a deleted one drops out, and with nothing ticked the editor leaves "Unreviewed" ticked.
TEST_F(Categories, MainFilterKeepsTicksAcrossRenamesAndLosesDeletedOnes) {
    // One record filed under ID 8, the category deleted below as "Unrelated".
    const qint64 link = addLink(QStringLiteral("kept.example"), 8);
    // Ticks IDs 7 and 8 by looking up each row's ID in lstCategoryIDs, which runs parallel to the
    // list's items.
    for (int i = 0; i < main()->siteList->chkCategories->count(); ++i) {
        const QString id = main()->siteList->lstCategoryIDs[i];
        main()->siteList->chkCategories->item(i)->setCheckState(id == "7" || id == "8" ? Qt::Checked : Qt::Unchecked);
    }
    edit([this] {
        win()->lstCategories->setCurrentRow(rowOf(QStringLiteral("Spammy")));
        win()->cxEditClick();
        win()->txtCategory->setText(QStringLiteral("Junk"));
        win()->cxSaveClick();
        win()->lstCategories->setCurrentRow(rowOf(QStringLiteral("Unrelated")));
        ui.answer(true);
        win()->cxDeleteClick();
        ui.take();
    });
    // Only "Junk" remains: the tick on ID 7 followed the rename, and ID 8 left with its category.
    EXPECT_EQ(mainFilterTicks(), QStringList{"Junk"});
    EXPECT_EQ(field(link, QStringLiteral("Category")), QStringLiteral("8")); // records keep the deleted ID
    // Unticking everything brings "Unreviewed" back after the editor.
    for (int i = 0; i < main()->siteList->chkCategories->count(); ++i)
        main()->siteList->chkCategories->item(i)->setCheckState(Qt::Unchecked);
    // Opening and closing the editor with no changes is enough to restore the default tick.
    edit([] {});
    EXPECT_EQ(mainFilterTicks(), QStringList{"Unreviewed"});
}

// Drives the clipboard manager and its entry editor; entries are stored in a clipboard table of
// the campaign database.
class Clipboard : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        startUp();
    }
    TfrmClipboard* mgr() const { return forms().frmClipboard; }
    TfrmClipboardUpdate* editor() const { return forms().frmClipboardUpdate; }
    // Adds an entry through the editor.
    void add(const QString& title, const QString& text) {
        ui.onModal(QStringLiteral("frmClipboardUpdate"), [this, title, text](QDialog*) {
            editor()->txtTitle->setText(title);
            editor()->memText->setPlainText(text);
            editor()->cxSaveClick();
        });
        mgr()->cxAddClick();
    }
    // The same exact-text lookup as the category fixture, on the manager's list; -1 when the title
    // is not listed.
    int rowOf(const QString& title) const {
        for (int i = 0; i < mgr()->lstClipboard->count(); ++i)
            if (mgr()->lstClipboard->item(i)->text() == title)
                return i;
        return -1;
    }
    // Counts rows straight from the campaign database, so tests see what was stored rather than
    // what the list shows.
    qint64 entries() { return campaign().RunQuery(QStringLiteral("SELECT COUNT(*) AS n FROM clipboard"))->FieldInteger(QStringLiteral("n")); }
};

// A stored rectangle is kept only when it is usable: with every value -1, or 73 wide, the manager
// falls back to 290 by 952 at the origin of the 1600 by 1000 screen, while 300 by 600 at 100,50 is
// kept unchanged.
TEST_F(Clipboard, GeometryRulesAndBottomStrip) {
    const QRect screen(0, 0, 1600, 1000);
    const int unset[4] = {-1, -1, -1, -1};
    const int small[4] = {10, 10, 73, 500};
    const int stored[4] = {100, 50, 300, 600};
    EXPECT_EQ(clipboardManagerGeometry(unset, screen), QRect(0, 0, 290, 952));
    EXPECT_EQ(clipboardManagerGeometry(small, screen), QRect(0, 0, 290, 952));
    EXPECT_EQ(clipboardManagerGeometry(stored, screen), QRect(100, 50, 300, 600));
    // For a 290-wide manager the three bottom buttons take 91, 92 and 91, 274 in all, with Edit
    // starting at 99 and Delete at 195.
    const ClipboardButtons b = clipboardButtons(290);
    EXPECT_EQ(b.addWidth, 91);
    EXPECT_EQ(b.deleteWidth, 91);
    EXPECT_EQ(b.editWidth, 92);
    EXPECT_EQ(b.editLeft, 99);
    EXPECT_EQ(b.deleteLeft, 195);
}

// The clipboard table does not exist until the manager is first shown, and creating it does not
// mark the campaign as changed.
TEST_F(Clipboard, TableIsCreatedLazilyAndSelectingCopies) {
    EXPECT_FALSE(campaign().HasTable(QStringLiteral("clipboard")));
    mgr()->showManager(true);
    EXPECT_TRUE(campaign().HasTable(QStringLiteral("clipboard")));
    EXPECT_FALSE(main()->isDirty());
    const QString text = QStringLiteral("it's \"quoted\"\nsecond line");
    // Text with an apostrophe, double quotes and a line break checks that entry text is stored and
    // read back verbatim.
    add(QStringLiteral("Data"), text);
    add(QStringLiteral("alpha"), QStringLiteral("first"));
    // "alpha" sorts before "Data", so the list order ignores letter case.
    EXPECT_EQ(mgr()->lstClipboard->item(0)->text(), QStringLiteral("alpha"));
    // Adding an entry, unlike creating the table, marks the campaign as changed.
    EXPECT_TRUE(main()->isDirty());
    // Selecting an entry copies its text to the clipboard, shows it in the preview and enables
    // Edit.
    mgr()->selectIndex(rowOf(QStringLiteral("Data")));
    EXPECT_EQ(ui.clipboard, text);
    EXPECT_EQ(mgr()->labPreview->text(), text);
    EXPECT_TRUE(mgr()->cxEdit->isEnabled());
    // Index -1 clears the selection: the clipboard is emptied and Delete is disabled.
    mgr()->selectIndex(-1);
    EXPECT_EQ(ui.clipboard, QString());
    EXPECT_FALSE(mgr()->cxDelete->isEnabled());
}

// A title equal to an existing one apart from case ("BIO" against "Bio") raises a question; No
// leaves the editor open, and Yes writes the new title and text over the original instead of
// adding a second entry.
TEST_F(Clipboard, DuplicateTitleOffersToEditTheOriginal) {
    mgr()->showManager(true);
    add(QStringLiteral("Bio"), QStringLiteral("old"));
    ui.answer(false);
    ui.onModal(QStringLiteral("frmClipboardUpdate"), [this](QDialog*) {
        editor()->txtTitle->setText(QStringLiteral("BIO"));
        editor()->memText->setPlainText(QStringLiteral("new"));
        editor()->cxSaveClick();
        EXPECT_TRUE(editor()->isVisible()); // No: the editor stays open
        ui.answer(true);
        editor()->cxSaveClick();
    });
    mgr()->cxAddClick();
    // The question comes once per Save and shows the title as typed.
    EXPECT_EQ(ui.takeTexts(), (QStringList{"BIO already exists - edit original record?", "BIO already exists - edit original record?"}));
    // Still one row, now holding the new title and text.
    EXPECT_EQ(entries(), 1);
    auto t = campaign().RunQuery(QStringLiteral("SELECT Title, Data FROM clipboard"));
    EXPECT_EQ(t->FieldText(QStringLiteral("Title")), QStringLiteral("BIO"));
    EXPECT_EQ(t->FieldText(QStringLiteral("Data")), QStringLiteral("new"));
}

TEST_F(Clipboard, EmptyTitleEditAndDeleteKeepsTheSystemClipboard) {
    mgr()->showManager(true);
    // Saving with no title gives one message; Cancel then closes the editor without storing
    // anything.
    ui.onModal(QStringLiteral("frmClipboardUpdate"), [this](QDialog*) {
        editor()->cxSaveClick();
        EXPECT_EQ(ui.takeTexts(), QStringList{"Please enter a title"});
        editor()->cxCancelClick();
    });
    mgr()->cxAddClick();
    EXPECT_EQ(entries(), 0);
    // The editor's title field caps titles at 75 characters.
    EXPECT_EQ(editor()->txtTitle->maxLength(), 75);
    add(QStringLiteral("Sig"), QStringLiteral("one"));
    mgr()->selectIndex(0);
    ui.onModal(QStringLiteral("frmClipboardUpdate"), [this](QDialog*) {
        // The editor opens filled with the selected entry's text.
        EXPECT_EQ(editor()->memText->toPlainText(), QStringLiteral("one"));
        editor()->memText->setPlainText(QStringLiteral("two"));
        editor()->cxSaveClick();
    });
    mgr()->cxEditClick();
    EXPECT_EQ(mgr()->labPreview->text(), QStringLiteral("two"));
    // Editing updates the preview at once, but the clipboard keeps the old text until the entry is
    // selected again.
    EXPECT_EQ(ui.clipboard, QStringLiteral("one")); // until selected again
    // Selecting again copies "two"; deleting the entry afterwards leaves the clipboard holding it.
    mgr()->selectIndex(0);
    ui.answer(true);
    mgr()->cxDeleteClick();
    EXPECT_EQ(ui.takeTexts(), QStringList{"Are you sure that you wish to delete [Sig]?"});
    EXPECT_EQ(mgr()->lstClipboard->count(), 0);
    EXPECT_EQ(ui.clipboard, QStringLiteral("two"));
}

// A new campaign keeps the manager's entries, another opened campaign file shows its own (here
// none), and the manager's rectangle is saved when the main window closes.
TEST_F(Clipboard, EntriesFollowTheOpenedCampaignAndGeometryIsKept) {
    mgr()->showManager(true);
    add(QStringLiteral("Mine"), QStringLiteral("x"));
    // Marked clean first, so starting the new campaign has no unsaved changes to ask about.
    main()->SetClean();
    main()->dxNewProjectClick(true);
    mgr()->FormActivate();
    EXPECT_EQ(rowOf(QStringLiteral("Mine")), 0); // a new campaign keeps them
    {
        // A campaign file holding only a links table, so it has no clipboard table and the manager
        // must list nothing.
        auto other = TSQLiteDatabase::OpenDatabase(path(QStringLiteral("other.vtc")));
        other->RunStatement(QStringLiteral("CREATE TABLE links (ID INTEGER PRIMARY KEY, SourceDomain, Alexa)"));
    }
    main()->OpenProjectFile(path(QStringLiteral("other.vtc")));
    ui.take();
    mgr()->FormActivate();
    EXPECT_EQ(mgr()->lstClipboard->count(), 0);
    mgr()->setGeometry(40, 60, 250, 400);
    main()->close();
    // The settings are split on CRLF; elements 5 to 8 hold the manager's left, top, width and
    // height.
    const QStringList lines = QString::fromUtf8(readFile(path(QStringLiteral("settings.txt")))).split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.mid(5, 4), (QStringList{"40", "60", "250", "400"}));
}

// With the clipboard option ticked, Browse opens the one listed site and also shows the manager.
TEST_F(Clipboard, LaunchWithClipboardTickedShowsTheManager) {
    addLink(QStringLiteral("l.example"));
    refresh();
    main()->recordView->chkClipboard->setChecked(true);
    main()->dxBrowseClick();
    EXPECT_TRUE(mgr()->isVisible());
    EXPECT_EQ(ui.opened.size(), 1);
    // The manager stays on top and has no parent widget, so it is its own window and not a child
    // of the main window.
    EXPECT_EQ(mgr()->windowFlags() & Qt::WindowStaysOnTopHint, Qt::WindowStaysOnTopHint);
    EXPECT_EQ(mgr()->parentWidget(), nullptr);
}
