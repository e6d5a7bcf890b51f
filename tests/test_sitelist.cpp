// The site list while the user types and ticks: the list and its count end on the answer to the last
// key, a click on rows that are about to go opens nothing, a site saved out of the filter stays out
// whatever the text, and an answer overtaken by a newer list never lands.
#include "support/AppFixture.h"

#include "review/SiteListModel.h"

#include <QPushButton>
#include <QTableView>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

namespace {

class SiteList : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        startUpQuietly();
        main()->activateWindow();
        ASSERT_TRUE(waitFor([this] { return QApplication::activeWindow() == main()->window(); }));
    }
    review::SiteListView* list() const { return main()->siteList; }
    QRect rowRect(int row) const {
        return list()->lstDomains->visualRect(list()->domainsModel->index(row, 0));
    }
    void clickRow(int row) {
        const QRect r = rowRect(row);
        ASSERT_TRUE(r.isValid()) << "row " << row << " is not laid out";
        QTest::mouseClick(list()->lstDomains->viewport(), Qt::LeftButton, {}, r.center());
    }
    void typeFilter(const QString& keys) {
        QTest::mouseClick(list()->txtFilter, Qt::LeftButton);
        ASSERT_EQ(QApplication::focusWidget(), list()->txtFilter);
        QTest::keyClicks(list()->txtFilter, keys);
    }
    // The domains the list's own statement selects, with the text typed so far.
    QStringList selectedByStatement() {
        QStringList out;
        auto t = campaign().RunQuery(list()->generateFilterSQL() + QStringLiteral(" ORDER BY Alexa, SourceDomain "));
        for (int i = 0; i < t->RowCount(); ++i, t->NextRow())
            out << t->FieldText(QStringLiteral("SourceDomain"));
        return out;
    }
    QString shownDomain() const { return main()->recordView->labSite->text().trimmed(); }
    bool shown() const { return main()->recordView->panTop->isVisible(); }
};

TEST_F(SiteList, TypingEndsOnTheLastKeysAnswerAndAClickWaitsForIt) {
    campaign().BeginTransaction();
    for (int i = 0; i < 400; ++i)
        addLink(QStringLiteral("%1%2.example").arg(i % 2 ? "news" : "blog").arg(i), 1, i % 3 ? 50000001 : i);
    campaign().Commit();
    refresh();
    ASSERT_EQ(listedDomains().size(), 400);

    typeFilter(QStringLiteral("news1"));
    ASSERT_TRUE(list()->isListing());
    // The rows on screen are the answer before: a click on them opens no site.
    clickRow(0);
    EXPECT_EQ(main()->selectedSite(), -1);
    EXPECT_FALSE(shown());

    ASSERT_TRUE(waitForSites());
    const QStringList expected = selectedByStatement();
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(listedDomains(), expected);
    EXPECT_EQ(list()->panRecordCount->text(), QStringLiteral("%1 / 400 Domains").arg(expected.size()));
    EXPECT_TRUE(main()->dxBrowse->isEnabled());
    clickRow(0);
    EXPECT_TRUE(shown());
    EXPECT_EQ(shownDomain(), expected.first());

    // A key taken back widens the list again.
    QTest::keyClick(list()->txtFilter, Qt::Key_Backspace);
    EXPECT_FALSE(shown());
    ASSERT_TRUE(waitForSites());
    EXPECT_EQ(list()->txtFilter->text(), QStringLiteral("news"));
    EXPECT_EQ(listedDomains(), selectedByStatement());
    EXPECT_EQ(listedDomains().size(), 200);

    // A text nothing matches leaves nothing to browse.
    QTest::keyClicks(list()->txtFilter, QStringLiteral("zz"));
    ASSERT_TRUE(waitForSites());
    EXPECT_TRUE(listedDomains().isEmpty());
    EXPECT_EQ(list()->panRecordCount->text(), QStringLiteral("0 / 400 Domains"));
    EXPECT_FALSE(main()->dxBrowse->isEnabled());
}

TEST_F(SiteList, ASiteSavedOutOfTheFilterStaysOutWhateverTheText) {
    for (const char* d : {"one.test", "onetwo.test", "two.test"})
        addLink(QString::fromUtf8(d));
    refresh();
    clickRow(int(listedDomains().indexOf(QStringLiteral("onetwo.test"))));
    ASSERT_EQ(shownDomain(), QStringLiteral("onetwo.test"));
    main()->recordView->lstSiteCategory->setCurrentRow(int(list()->lstCategoryIDs.indexOf(QStringLiteral("7"))));
    QTest::mouseClick(main()->recordView->cxSave, Qt::LeftButton);
    ASSERT_EQ(listedDomains(), (QStringList{"one.test", "two.test"}));

    for (const char* text : {"one", "onetwo", "two", ""}) {
        list()->txtFilter->setText(QString::fromUtf8(text));
        ASSERT_TRUE(waitForSites());
        EXPECT_FALSE(listedDomains().contains(QStringLiteral("onetwo.test"))) << text;
        EXPECT_EQ(listedDomains(), selectedByStatement()) << text;
    }
    EXPECT_EQ(list()->panRecordCount->text(), QStringLiteral("2 / 3 Domains"));
}

TEST_F(SiteList, AnAnswerOvertakenByANewerListNeverLands) {
    campaign().BeginTransaction();
    for (int i = 0; i < 300; ++i)
        addLink(QStringLiteral("site%1.example").arg(i));
    campaign().Commit();
    refresh();
    typeFilter(QStringLiteral("1"));
    ASSERT_TRUE(list()->isListing());
    // Meanwhile the records go (as New Campaign or an import would change them) and the list is read
    // again at once.
    campaign().RunStatement(QStringLiteral("DELETE FROM links WHERE SourceDomain <> 'site1.example'"));
    refresh();
    EXPECT_FALSE(list()->isListing());
    EXPECT_EQ(listedDomains(), QStringList{QStringLiteral("site1.example")});
    QTest::qWait(300);
    EXPECT_EQ(listedDomains(), QStringList{QStringLiteral("site1.example")});
    EXPECT_EQ(list()->panRecordCount->text(), QStringLiteral("1 / 1 Domains"));
}

TEST_F(SiteList, AListingKeptWaitingByTheDiskSaysSoAndTheWindowGoesOn) {
    addLink(QStringLiteral("one.example"), 1);
    addLink(QStringLiteral("five.example"), 5);
    refresh();
    // Another program holds the working copy for writing: the listing waits for it.
    auto other = TSQLiteDatabase::OpenDatabase(campaign().path());
    other->RunStatement(QStringLiteral("BEGIN EXCLUSIVE"));
    list()->chkCategories->item(int(list()->lstCategoryIDs.indexOf(QStringLiteral("5"))))->setCheckState(Qt::Checked);
    QElapsedTimer t;
    t.start();
    QTest::qWait(600); // the window's loop runs meanwhile
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_TRUE(list()->isListing());
    EXPECT_EQ(list()->panRecordCount->text(), QStringLiteral("Listing sites…"));
    other->RunStatement(QStringLiteral("COMMIT"));
    ASSERT_TRUE(waitForSites());
    EXPECT_EQ(listedDomains().size(), 2);
    EXPECT_EQ(list()->panRecordCount->text(), QStringLiteral("2 / 2 Domains"));
}

TEST_F(SiteList, KeysTypedInTheListFindTheNextSiteBeginningWithThem) {
    const char* domains[] = {"alpha.test", "beta.test", "Bravo.test", "charlie.test", "bravo2.test"};
    for (int i = 0; i < 5; ++i)
        addLink(QString::fromUtf8(domains[i]), 1, i + 1);
    refresh();
    ASSERT_EQ(listedDomains().size(), 5);
    list()->lstDomains->setFocus();
    const struct {
        const char* keys;
        const char* shown; // the site shown afterwards
    } cases[] = {
        {"br", "Bravo.test"},     // case does not matter
        {"b", "bravo2.test"},     // a new search starts after the current row
        {"b", "beta.test"},       // and wraps round
        {"CH", "charlie.test"},
        {"zz", "charlie.test"},   // nothing begins so: nothing moves
    };
    for (const auto& c : cases) {
        QTest::qWait(QApplication::keyboardInputInterval() + 100);
        QTest::keyClicks(list()->lstDomains, QString::fromUtf8(c.keys));
        EXPECT_EQ(shownDomain(), QString::fromUtf8(c.shown)) << c.keys;
        EXPECT_EQ(listedDomains().value(main()->selectedSite()), QString::fromUtf8(c.shown)) << c.keys;
    }
}

TEST_F(SiteList, TickingCategoriesListsTheirSites) {
    addLink(QStringLiteral("one.example"), 1);
    addLink(QStringLiteral("five.example"), 5);
    addLink(QStringLiteral("seven.example"), 7);
    refresh();
    ASSERT_EQ(listedDomains(), QStringList{QStringLiteral("one.example")});
    const int five = int(list()->lstCategoryIDs.indexOf(QStringLiteral("5")));
    const int seven = int(list()->lstCategoryIDs.indexOf(QStringLiteral("7")));
    // Two ticks in a row by mouse, on each box's tick: the list ends on both.
    QListWidget* box = list()->chkCategories;
    for (int row : {five, seven}) {
        box->scrollToItem(box->item(row));
        QStyleOptionViewItem option;
        option.initFrom(box);
        option.rect = box->visualItemRect(box->item(row));
        option.features = QStyleOptionViewItem::HasCheckIndicator;
        const QRect tick = box->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, box);
        QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, tick.center());
        EXPECT_EQ(box->item(row)->checkState(), Qt::Checked) << row;
    }
    ASSERT_TRUE(waitForSites());
    EXPECT_EQ(listedDomains().size(), 3);
    EXPECT_EQ(list()->panRecordCount->text(), QStringLiteral("3 / 3 Domains"));
}

} // namespace
