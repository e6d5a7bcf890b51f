// The contacts the finder found, where the user works: the record view's Info lines open with a click,
// Launch can take the submission page, the site list can keep only sites with a contact.
#include "app/Settings.h"
#include "checks/ContactStore.h"
#include "support/AppFixture.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

using namespace contactfinder;

class ContactsView : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        startUpQuietly();
    }
    void select(int index) {
        main()->selectSite(index);
        main()->lstDomainsClick();
    }
    // A mouse click on the Info box at the text's first occurrence, a few characters in.
    void clickInfoAt(const QString& text) {
        QPlainTextEdit* box = main()->recordView->memInfo;
        main()->show();
        const int at = int(box->toPlainText().indexOf(text));
        ASSERT_GE(at, 0) << text.toStdString();
        QTextCursor cursor(box->document());
        cursor.setPosition(at + 2);
        box->setTextCursor(cursor);
        box->ensureCursorVisible();
        QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, box->cursorRect(cursor).center());
    }
};

TEST_F(ContactsView, InfoShowsTheContactsAndAClickOpensThem) {
    const qint64 id = addLink(QStringLiteral("c.example"));
    addLink(QStringLiteral("d.example"));
    contactstore::ensureTable(&campaign());
    contactstore::replace(&campaign(), id,
                          {{kindSubmit(), QStringLiteral("http://c.example/add"), QStringLiteral("http://c.example/")},
                           {kindEmail(), QStringLiteral("ed@c.example"), QStringLiteral("http://c.example/")},
                           {kindForm(), QStringLiteral("http://c.example/contact"), QStringLiteral("http://c.example/contact")},
                           {kindSocial(), QStringLiteral("https://x.com/cexample"), QStringLiteral("http://c.example/")}});
    refresh();
    main()->recordView->chkAutoLaunch->setChecked(false);
    const int c = main()->siteList->listedDomains().indexOf(QStringLiteral("c.example"));
    ASSERT_GE(c, 0);
    select(c);
    const QString info = main()->recordView->memInfo->toPlainText();
    EXPECT_TRUE(info.contains(QStringLiteral("\n[Submit Page] http://c.example/add\n"))) << info.toStdString();
    EXPECT_TRUE(info.endsWith(
        QStringLiteral("\n[Contact] ed@c.example  http://c.example/contact  https://x.com/cexample")))
        << info.toStdString();

    ui.opened.clear();
    clickInfoAt(QStringLiteral("ed@c.example"));
    clickInfoAt(QStringLiteral("http://c.example/add"));
    clickInfoAt(QStringLiteral("http://c.example/contact"));
    clickInfoAt(QStringLiteral("[URL]")); // no address of these lines: nothing opens
    EXPECT_EQ(ui.opened, (QStringList{QStringLiteral("mailto:ed@c.example"), QStringLiteral("http://c.example/add"),
                                      QStringLiteral("http://c.example/contact")}));

    // Launch takes the submission page once the option is ticked.
    ui.opened.clear();
    main()->cxLaunchClick();
    QTest::mouseClick(main()->recordView->chkLaunchSubmit, Qt::LeftButton);
    ASSERT_TRUE(main()->recordView->chkLaunchSubmit->isChecked());
    main()->cxLaunchClick();
    EXPECT_EQ(ui.opened, (QStringList{QStringLiteral("http://c.example/page"), QStringLiteral("http://c.example/add")}));

    // A site without contacts says so, and launches its own page.
    select(1 - c);
    EXPECT_TRUE(main()->recordView->memInfo->toPlainText().endsWith(
        QStringLiteral("\n[Submit Page] -NONE-\n[Contact] -NONE-")));
    ui.opened.clear();
    main()->cxLaunchClick();
    EXPECT_EQ(ui.opened, QStringList{QStringLiteral("http://d.example/page")});

    // The filter keeps only the site with a contact.
    main()->siteList->chkContacts->setChecked(true);
    ASSERT_TRUE(waitForSites());
    EXPECT_EQ(main()->siteList->listedDomains(), QStringList{QStringLiteral("c.example")});
}

TEST(ContactOptions, TheNewTicksAreAppendedAndReadBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.txt"));
    Options o;
    o.categories = {QStringLiteral("1"), QStringLiteral("3")};
    const QStringList plain = optionLines(o);
    o.launchSubmitPage = true;
    o.onlyWithContacts = true;
    const QStringList lines = optionLines(o);
    EXPECT_EQ(lines.mid(0, plain.size()), plain); // the old layout is untouched
    ASSERT_TRUE(writeOptions(path, o));
    Options back;
    readOptions(path, back);
    EXPECT_TRUE(back.launchSubmitPage);
    EXPECT_TRUE(back.onlyWithContacts);
    EXPECT_EQ(back.categories, o.categories);
}
