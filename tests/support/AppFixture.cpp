/*
 * Sets up and tears down the whole program for a test. Each test gets a temporary folder as the
 * program folder, the English (United States) locale, the scripted UI installed and every form
 * created. At the end, any message the test did not check and any scripted answer left over is
 * reported as a failure. The helpers drive the main form: startUp shows and activates it and
 * closes the splash through its timer handler. addLink inserts link rows straight into the
 * campaign database, and refresh and waitForSites start the site list's filtering and wait for its
 * answer.
 */
#include "AppFixture.h"

#include "app/TfrmSplash.h"
#include "platform/Platform.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

void AppFixture::SetUp() {
    ASSERT_TRUE(dir.isValid());
    // A fixed default locale keeps text formatted through QLocale the same on any machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    platform::setAppDir(dir.path());
    platform::Ui::install(&ui);
    createForms();
}

void AppFixture::TearDown() {
    for (const auto& s : ui.pending())
        ADD_FAILURE() << "message not checked by the test: " << s.text.toStdString();
    // Every question the test scripted an answer for must have been asked.
    EXPECT_EQ(ui.unansweredQuestions(), 0u) << "scripted answers left over";
    destroyForms();
    platform::Ui::install(nullptr);
}

void AppFixture::startUp() {
    main()->show();
    main()->FormActivate();
    // The splash closes when its five seconds are up; drive the timer instead of waiting.
    forms().frmSplash->timCloseTimer();
}

void AppFixture::startUpQuietly() {
    startUp();
    main()->recordView->chkAutoLaunch->setChecked(false);
    main()->recordView->chkClipboard->setChecked(false);
}

qint64 AppFixture::addLink(const QString& domain, int category, qint64 alexa, int found) {
    campaign().RunStatement(
        QStringLiteral("INSERT INTO links (DateLinkFound,SourceURL,SourceDomain,DestinationURL,AnchorText,LinkAge,"
                       "FlagMetaNoFollow,FlagMetaNoIndex,FlagRelNoFollow,FlagRefNoReferrer,Category,Notes,LiveURL,"
                       "Alexa,Backlinks,Reach,Delta,Description,FoundKeyText) VALUES "
                       "('2012-01-01',?,?,'http://mine.example/','anchor','10','n','y','','maybe',?,'','',?,-1,'','','',?)"),
        {QStringLiteral("http://") + domain + QStringLiteral("/page"), domain, category, alexa, found});
    // This is the ID of the row just inserted, as long as nothing else inserts on this connection
    // in between.
    return campaign().LastInsertRowId();
}

QString AppFixture::field(qint64 id, const QString& column) const {
    // The column text goes into the statement as written, so any expression over a links row can
    // be read back under the name v.
    auto t = campaign().RunQuery(QStringLiteral("SELECT ") + column + QStringLiteral(" AS v FROM links WHERE ID = ") +
                                 QString::number(id));
    return t->FieldText(QStringLiteral("v"));
}

void AppFixture::refresh() {
    // The total is stored before showFilteredRecords starts the listing.
    main()->siteList->TotalRecordCount = main()->countRecords();
    main()->showFilteredRecords();
}

bool AppFixture::waitForSites(int timeoutMs) {
    QElapsedTimer t;
    t.start();
    // The site list's answer arrives through the event loop, so events must be processed while
    // waiting.
    while (main()->siteList->isListing() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return !main()->siteList->isListing();
}

QStringList AppFixture::listedDomains() const { return main()->siteList->listedDomains(); }
