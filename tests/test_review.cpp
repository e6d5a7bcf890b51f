// Site review: the filtered list, the record view and the review loop.
#include "review/Helpers.h"
#include "review/RecordWords.h"
#include "support/AppFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

// The helpers below set the category filter by ID, select a site as a click would, and read the
// record view's info text.
class Review : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        startUpQuietly();
    }
    // Ticks exactly the given category IDs, matching each row through lstCategoryIDs, then waits
    // for the site list to reload; an empty list unticks every category.
    void tick(const QStringList& ids) {
        for (int i = 0; i < main()->siteList->chkCategories->count(); ++i)
            main()->siteList->chkCategories->item(i)->setCheckState(
                ids.contains(main()->siteList->lstCategoryIDs[i]) ? Qt::Checked : Qt::Unchecked);
        // An ASSERT in a void helper only ends the helper; the calling test goes on.
        ASSERT_TRUE(waitForSites());
    }
    // The row of a category ID in the filter list; tests use the same row in the record view's
    // category list, which holds the categories in the same order.
    int row(const QString& categoryId) const { return int(main()->siteList->lstCategoryIDs.indexOf(categoryId)); }
    // Sets the site and then runs the list's click handler, as a user click would; it ignores
    // whether the list is enabled, so tests can move while editing.
    void select(int index) {
        main()->selectSite(index);
        main()->lstDomainsClick();
    }
    QString info() const { return main()->recordView->memInfo->toPlainText(); }
};

TEST_F(Review, FilterStatements) {
    // Names in the order of their IDs, so the ticked IDs come out as 1,3.
    main()->managementDb()->RunStatement(QStringLiteral("UPDATE categories SET Category = 'Verified live' WHERE ID = 3"));
    main()->PopulateFilterCategories();
    // At the start only Unreviewed, ID 1, is ticked, giving IN (1).
    EXPECT_EQ(main()->generateFilterSQL(), QStringLiteral("SELECT ID, SourceDomain FROM links  WHERE Category IN (1) "));
    tick({QStringLiteral("1"), QStringLiteral("3")});
    // Submittable adds FoundKeyText = 1 and the text adds a LIKE on SourceDomain, all joined with
    // AND after the category list.
    main()->siteList->chkSubmittable->setChecked(true);
    main()->siteList->txtFilter->setText(QStringLiteral("news"));
    EXPECT_EQ(main()->generateFilterSQL(), QStringLiteral("SELECT ID, SourceDomain FROM links  WHERE Category IN (1,3)  AND "
                                                          "FoundKeyText = 1 AND SourceDomain LIKE '%news%'"));
    // With nothing ticked the category clause is left out rather than written as an empty IN.
    tick({});
    // A single quote in the text is doubled for SQL, "o'neil" becoming 'o''neil'.
    main()->siteList->txtFilter->setText(QStringLiteral("o'neil"));
    EXPECT_EQ(main()->generateFilterSQL(), QStringLiteral("SELECT ID, SourceDomain FROM links  WHERE FoundKeyText = 1 AND "
                                                          "SourceDomain LIKE '%o''neil%'"));
    main()->siteList->chkSubmittable->setChecked(false);
    main()->siteList->txtFilter->clear();
    // All options clear: no WHERE at all, and the statement ends in a space.
    EXPECT_EQ(main()->generateFilterSQL(), QStringLiteral("SELECT ID, SourceDomain FROM links "));
    main()->siteList->txtFilter->setText(QStringLiteral("x"));
    EXPECT_EQ(main()->generateFilterSQL(), QStringLiteral("SELECT ID, SourceDomain FROM links  WHERE SourceDomain LIKE '%x%'"));
}

// Sites are listed by rank, lowest first with ties by domain, the two largest ranks (no rank, then
// not looked up) last; the count panel shows listed over total.
TEST_F(Review, ListIsOrderedByRankWithTheSentinelsLastAndCounted) {
    addLink(QStringLiteral("unchecked.example"), 1, 50000001);
    addLink(QStringLiteral("norank.example"), 1, 50000000);
    addLink(QStringLiteral("b.example"), 1, 20);
    addLink(QStringLiteral("a.example"), 1, 20);
    addLink(QStringLiteral("top.example"), 1, 3);
    // Filed under an ID no category has, so the default Unreviewed filter hides it.
    addLink(QStringLiteral("elsewhere.example"), 99, 1);
    refresh();
    EXPECT_EQ(listedDomains(), (QStringList{"top.example", "a.example", "b.example", "norank.example", "unchecked.example"}));
    // Five of six are listed; the hidden site still counts in the total.
    EXPECT_EQ(main()->siteList->panRecordCount->text(), QStringLiteral("5 / 6 Domains"));
    EXPECT_TRUE(main()->dxBrowse->isEnabled());
    EXPECT_TRUE(main()->dxAlexaRank->isEnabled());
    EXPECT_TRUE(main()->dxSubmittable->isEnabled());
    tick({}); // every category, the deleted ID 99 too
    EXPECT_EQ(listedDomains().size(), 6);
    EXPECT_EQ(main()->siteList->panRecordCount->text(), QStringLiteral("6 / 6 Domains"));
    // A filter matching nothing empties the list and disables the per-site commands, while the
    // total stays at 6.
    main()->siteList->txtFilter->setText(QStringLiteral("zzz"));
    ASSERT_TRUE(waitForSites());
    EXPECT_TRUE(listedDomains().isEmpty());
    EXPECT_EQ(main()->siteList->panRecordCount->text(), QStringLiteral("0 / 6 Domains"));
    EXPECT_FALSE(main()->dxBrowse->isEnabled());
    EXPECT_FALSE(main()->dxAlexaRank->isEnabled());
}

// With no category ticked the Submittable tick alone decides: only the site with found value 1 is
// listed.
TEST_F(Review, SubmittableTickListsOnlyFoundSites) {
    addLink(QStringLiteral("found.example"), 5, 50000001, 1);
    addLink(QStringLiteral("not.example"), 1, 50000001, 0);
    refresh();
    tick({});
    main()->siteList->chkSubmittable->setChecked(true);
    ASSERT_TRUE(waitForSites());
    EXPECT_EQ(listedDomains(), QStringList{QStringLiteral("found.example")});
}

// With auto-launch on, Browse shows the first site and opens its URL once; selecting the same site
// again opens nothing more, but selecting it after the view was hidden opens it again.
TEST_F(Review, SelectingShowsTheSiteAndLaunchesOnlyOnce) {
    addLink(QStringLiteral("one.example"));
    addLink(QStringLiteral("two.example"));
    refresh();
    main()->recordView->chkAutoLaunch->setChecked(true);
    main()->dxBrowse->trigger();
    EXPECT_TRUE(main()->recordView->panTop->isVisibleTo(main()));
    // The site label has two trailing spaces after the domain.
    EXPECT_EQ(main()->recordView->labSite->text(), QStringLiteral("one.example  "));
    EXPECT_EQ(ui.opened, QStringList{QStringLiteral("http://one.example/page")});
    select(0);
    EXPECT_EQ(ui.opened.size(), 1);
    // Hides the record view and returns to the list.
    main()->showFilteredRecords();
    EXPECT_FALSE(main()->recordView->panTop->isVisibleTo(main()));
    select(0);
    EXPECT_EQ(ui.opened.size(), 2);
    // Typing in the filter hides the view and clears the selection.
    main()->siteList->txtFilter->setText(QStringLiteral("two"));
    EXPECT_FALSE(main()->recordView->panTop->isVisibleTo(main()));
    EXPECT_EQ(main()->selectedSite(), -1);
}

TEST_F(Review, RankingBoxesAndWords) {
    // 50000001 means not checked and blanks every other box; 50000000 shows "-" for the rank but
    // groups backlinks as 1,234,567; an empty delta shows "-" and empty backlinks "0".
    const struct {
        const char *alexa, *backlinks, *reach, *delta;
        RankingBoxes shown;
    } cases[] = {
        {"50000001", "77", "5", "+1", {"Not Checked", "-", "-", "-"}},
        {"50000000", "1234567", "0.0012", "", {"-", "1,234,567", "0.0012", "-"}},
        {"4321", "", "12", "-3", {"4,321", "0", "12", "-3"}},
    };
    for (const auto& c : cases) {
        const RankingBoxes b = rankingBoxes(QString::fromUtf8(c.alexa), QString::fromUtf8(c.backlinks),
                                            QString::fromUtf8(c.reach), QString::fromUtf8(c.delta));
        EXPECT_EQ(b.alexa, c.shown.alexa);
        EXPECT_EQ(b.backlinks, c.shown.backlinks);
        EXPECT_EQ(b.reach, c.shown.reach);
        EXPECT_EQ(b.delta, c.shown.delta);
    }
    // Found values -2, -1, 0 and 1 map to words; any other value is shown as it is.
    const QStringList found[] = {{"-2", "ERROR"}, {"-1", "TBC"}, {"0", "NO"}, {"1", "YES"}, {"7", "7"}};
    for (const auto& f : found)
        EXPECT_EQ(submittableWord(f[0]), f[1]);
    // An empty flag gives "-", and anything else is upper-cased.
    const QStringList flags[] = {{"", "-"}, {"y", "YES"}, {"N", "NO"}, {"Maybe", "MAYBE"}};
    for (const auto& f : flags)
        EXPECT_EQ(flagWord(f[0]), f[1]);
    // FormatValue leaves non-numeric text alone, and an eleven-digit number comes back without
    // separators.
    EXPECT_EQ(FormatValue(QStringLiteral("abc")), QStringLiteral("abc"));
    EXPECT_EQ(FormatValue(QStringLiteral("99999999999")), QStringLiteral("99999999999"));
}

TEST_F(Review, RecordViewShowsInfoLines) {
    // Selecting shows the info lines in a fixed order, with -NONE- for an empty description and
    // live link, and neither starts editing nor changes the stored category.
    const qint64 id = addLink(QStringLiteral("shown.example"));
    refresh();
    select(0);
    EXPECT_EQ(info(), QStringLiteral("[URL] http://shown.example/page\n[Description] -NONE-\n[Anchor Text] anchor\n"
                                     "[Anchor URL] http://mine.example/\n[Submittable] TBC\n[Meta No Follow] NO\n"
                                     "[Meta No Index] YES\n[Rel No Follow] -\n[Ref No Referrer] MAYBE\n"
                                     "[Live Link] -NONE-"));
    EXPECT_EQ(main()->recordView->txtAlexa->text(), QStringLiteral("Not Checked"));
    EXPECT_EQ(main()->recordView->txtDateFound->text(), QStringLiteral("2012-01-01"));
    EXPECT_EQ(main()->recordView->lstSiteCategory->currentRow(), row(QStringLiteral("1")));
    EXPECT_FALSE(main()->isEditing());
    EXPECT_EQ(field(id, QStringLiteral("Category")), QStringLiteral("1"));
}

// While editing, the list, the filters and Prev/Next are disabled; Prev and Next also follow
// position, off at the first and last site.
TEST_F(Review, EditingStateDisablesNavigationAndFilter) {
    addLink(QStringLiteral("a.example"));
    addLink(QStringLiteral("b.example"));
    addLink(QStringLiteral("c.example"));
    refresh();
    select(1);
    EXPECT_TRUE(main()->recordView->cxPrev->isEnabled());
    EXPECT_TRUE(main()->recordView->cxNext->isEnabled());
    // Typing in the notes is what starts editing.
    main()->recordView->memNotes->setPlainText(QStringLiteral("typing"));
    EXPECT_TRUE(main()->isEditing());
    for (QWidget* w : {static_cast<QWidget*>(main()->siteList->lstDomains), static_cast<QWidget*>(main()->siteList->chkCategories),
                       static_cast<QWidget*>(main()->siteList->chkSubmittable), static_cast<QWidget*>(main()->siteList->txtFilter),
                       static_cast<QWidget*>(main()->recordView->cxPrev), static_cast<QWidget*>(main()->recordView->cxNext)})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // select moves without going through the disabled list, so the position rule can be checked
    // while editing.
    select(0);
    EXPECT_FALSE(main()->recordView->cxPrev->isEnabled());
    select(2);
    EXPECT_FALSE(main()->recordView->cxNext->isEnabled());
}

// Save asks about Unreviewed, and about Link is Live with no URL, only while cxWarn is ticked.
TEST_F(Review, SaveAsksBothQuestionsOnlyWithTheWarningOption) {
    const qint64 id = addLink(QStringLiteral("q.example"));
    addLink(QStringLiteral("r.example"));
    refresh();
    // With auto-next off, the same site stays selected after each Save.
    main()->recordView->chkAutoNext->setChecked(false);
    // Every category is ticked, so changing the category does not drop the site from the list.
    tick({});
    select(0);
    main()->recordView->lstSiteCategory->setCurrentRow(row(QStringLiteral("1")));
    main()->recordView->memNotes->setPlainText(QStringLiteral("n"));
    // No to the question: nothing is written, the stored notes stay empty and editing goes on.
    ui.answer(false);
    main()->cxSaveClick();
    EXPECT_EQ(ui.takeTexts(), QStringList{QStringLiteral("Category still says \"Unreviwed\" - are you sure you want to Save?")});
    EXPECT_TRUE(main()->isEditing());
    EXPECT_EQ(field(id, QStringLiteral("Notes")), QString());
    main()->recordView->lstSiteCategory->setCurrentRow(row(QStringLiteral("3")));
    // Yes saves despite the missing URL and marks the campaign as changed.
    ui.answer(true);
    main()->cxSaveClick();
    EXPECT_EQ(ui.takeTexts(), QStringList{QStringLiteral("Category says \"Link is Live\" but you have not specified a URL - are "
                                                         "you sure you want to Save?")});
    EXPECT_EQ(field(id, QStringLiteral("Category")), QStringLiteral("3"));
    EXPECT_TRUE(main()->isDirty());
    main()->recordView->txtLiveURL->setText(QStringLiteral("http://q.example/live"));
    main()->cxSaveClick(); // a live URL: no question
    // With the warning option off, even Unreviewed saves without a question.
    main()->recordView->cxWarn->setChecked(false);
    main()->recordView->lstSiteCategory->setCurrentRow(row(QStringLiteral("1")));
    main()->cxSaveClick(); // option clear: no question
    EXPECT_EQ(field(id, QStringLiteral("Category")), QStringLiteral("1"));
    EXPECT_FALSE(main()->isEditing());
}

// Notes with quotes, line breaks, a blank line and the word ID, and a live URL that reads "Notes",
// are stored and shown back exactly.
TEST_F(Review, NotesAndLiveUrlRoundTripExactly) {
    const qint64 id = addLink(QStringLiteral("n.example"));
    refresh();
    tick({});
    select(0);
    const QString notes = QStringLiteral("it's \"quoted\"\nsecond line\n\nID");
    // ID 5 is neither of the two categories that raise a question on Save.
    main()->recordView->lstSiteCategory->setCurrentRow(row(QStringLiteral("5")));
    main()->recordView->memNotes->setPlainText(notes);
    main()->recordView->txtLiveURL->setText(QStringLiteral("Notes"));
    main()->cxSaveClick();
    EXPECT_EQ(field(id, QStringLiteral("Notes")), notes);
    EXPECT_EQ(field(id, QStringLiteral("LiveURL")), QStringLiteral("Notes"));
    // Reselecting after the view was hidden must show the same notes.
    main()->showFilteredRecords();
    select(0);
    EXPECT_EQ(main()->recordView->memNotes->toPlainText(), notes);
}

// Under the default filter, saving a site into another category drops it from the list; the
// selection stays at the same index, which now holds the next site, and auto-launch opens it.
TEST_F(Review, SavingOutOfTheFilterMovesToTheFollowingSite) {
    for (const char* d : {"a.example", "b.example", "c.example"})
        addLink(QString::fromUtf8(d));
    refresh();
    main()->recordView->chkAutoLaunch->setChecked(true);
    select(1);
    ui.opened.clear();
    main()->recordView->lstSiteCategory->setCurrentRow(row(QStringLiteral("7")));
    main()->cxSaveClick();
    EXPECT_EQ(listedDomains(), (QStringList{"a.example", "c.example"}));
    EXPECT_EQ(main()->siteList->panRecordCount->text(), QStringLiteral("2 / 3 Domains"));
    EXPECT_EQ(main()->selectedSite(), 1);
    EXPECT_EQ(main()->recordView->labSite->text(), QStringLiteral("c.example  "));
    EXPECT_EQ(ui.opened, QStringList{QStringLiteral("http://c.example/page")});
    // The last site of the list leaves: nothing is selected and the view hides.
    main()->recordView->lstSiteCategory->setCurrentRow(row(QStringLiteral("7")));
    // The site at index 1 was the last one; once it leaves there is no site at that index, so the
    // selection becomes -1 and the view hides.
    main()->cxSaveClick();
    EXPECT_EQ(listedDomains(), QStringList{QStringLiteral("a.example")});
    EXPECT_EQ(main()->selectedSite(), -1);
    EXPECT_FALSE(main()->recordView->panTop->isVisibleTo(main()));
}

// With the warning off, each Save moves to the next site; at the last site Save stays put, ends
// editing and keeps the view shown.
TEST_F(Review, AutoNextMovesOnAndStopsAtTheEnd) {
    addLink(QStringLiteral("a.example"));
    addLink(QStringLiteral("b.example"));
    refresh();
    main()->recordView->cxWarn->setChecked(false);
    select(0);
    main()->recordView->memNotes->setPlainText(QStringLiteral("x"));
    main()->cxSaveClick();
    EXPECT_EQ(main()->selectedSite(), 1);
    main()->recordView->memNotes->setPlainText(QStringLiteral("y"));
    main()->cxSaveClick();
    EXPECT_EQ(main()->selectedSite(), 1);
    EXPECT_FALSE(main()->isEditing());
    EXPECT_TRUE(main()->recordView->panTop->isVisibleTo(main()));
}

// No to the cancel question keeps the draft; Yes puts back the stored notes (empty), ends editing,
// writes nothing and does not launch the site again.
TEST_F(Review, CancelYesRestoresNoKeeps) {
    const qint64 id = addLink(QStringLiteral("c.example"));
    refresh();
    main()->recordView->chkAutoLaunch->setChecked(true);
    select(0);
    main()->recordView->memNotes->setPlainText(QStringLiteral("draft"));
    ui.answer(false);
    main()->cxCancelClick();
    EXPECT_EQ(ui.takeTexts(), QStringList{QStringLiteral("Are you sure you want to cancel changes?")});
    EXPECT_TRUE(main()->isEditing());
    EXPECT_EQ(main()->recordView->memNotes->toPlainText(), QStringLiteral("draft"));
    ui.answer(true);
    main()->cxCancelClick();
    ui.take();
    EXPECT_FALSE(main()->isEditing());
    EXPECT_EQ(main()->recordView->memNotes->toPlainText(), QString());
    EXPECT_EQ(field(id, QStringLiteral("Notes")), QString());
    EXPECT_EQ(ui.opened.size(), 1); // not launched again
}

// A record filed under an ID no category has selects nothing in the category list, and Save asks
// for a category and writes nothing.
TEST_F(Review, RecordWhoseCategoryIsGoneShowsNoneAndSaveAsksForOne) {
    const qint64 id = addLink(QStringLiteral("orphan.example"), 42);
    refresh();
    tick({});
    select(0);
    EXPECT_TRUE(main()->recordView->lstSiteCategory->selectedItems().isEmpty());
    main()->recordView->memNotes->setPlainText(QStringLiteral("n"));
    main()->cxSaveClick();
    EXPECT_EQ(ui.takeTexts(), QStringList{QStringLiteral("Please choose a Site Category")});
    EXPECT_TRUE(main()->isEditing());
    EXPECT_EQ(field(id, QStringLiteral("Notes")), QString());
}

// Launch opens the source URL while the live URL box is empty, and the live URL exactly as typed,
// with no scheme added, once it is filled.
TEST_F(Review, LaunchOpensLiveUrlOrSourceUrl) {
    addLink(QStringLiteral("l.example"));
    refresh();
    select(0);
    main()->cxLaunchClick();
    main()->recordView->txtLiveURL->setText(QStringLiteral("l.example/where-it-lives"));
    main()->cxLaunchClick();
    EXPECT_EQ(ui.opened, (QStringList{"http://l.example/page", "l.example/where-it-lives"}));
}

// EscapeString doubles double quotes and leaves single quotes alone; LowerAscii lowers only A to
// Z, so Ä and Ö stay upper case.
TEST(Helpers, EscapeAndLowerCase) {
    EXPECT_EQ(EscapeString(QStringLiteral("a\"b'c")), QStringLiteral("a\"\"b'c"));
    EXPECT_EQ(LowerAscii(QStringLiteral("Hello WORLD ÄÖ")), QStringLiteral("hello world ÄÖ"));
}
