// Where to submit and whom to ask: what the finder reads from a site's pages besides its verdict,
// where it keeps it, and how it comes out again.
#include "campaign/CampaignSchema.h"
#include "checks/ContactFinder.h"
#include "checks/ContactStore.h"
#include "checks/Finder.h"
#include "db/SQLiteTable.h"
#include "support/HttpServer.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

using namespace contactfinder;

namespace {

const QString kPage = QStringLiteral("http://site.localhost/");

// Scans one HTML fragment with the built-in key phrases and keeps only the list of addresses, so a
// case compares that list alone with its expectation, order and duplicates included.
QStringList emailsOf(const char* html) {
    return scanPage(QString::fromUtf8(html), kPage, builtInKeyPhrases()).emails;
}

} // namespace

// Each case pairs a fragment with the exact list it must give. Addresses come out lower-cased.
// Mailto parameters after "?" are dropped, and a comma inside a mailto gives two addresses.
// Written-out "at" and "dot" in square, round or curly brackets are joined into an address, and an
// address split over two tags is read as one. The same address in text and in a mailto gives one
// entry. The last group gives an empty list: image names with @2x, version-like numbers,
// root@localhost, a handle written "@alice@…", text inside a script, and protected hex that is not
// hex.
TEST(ContactScan, EmailsAreFoundInEveryDisguiseAndEachOnceInLowerCase) {
    const struct {
        const char* html;
        QStringList want;
    } cases[] = {
        {"<p>Write to Info@Example.org today.</p>", {QStringLiteral("info@example.org")}},
        {"<a href=\"mailto:Ed@Example.org?subject=Link%20request\">mail</a>",
         {QStringLiteral("ed@example.org")}},
        {"<a href=\"mailto:a@x.org,b@x.org\">both</a>",
         {QStringLiteral("a@x.org"), QStringLiteral("b@x.org")}},
        {"<p>jane [at] example [dot] co [dot] uk</p>", {QStringLiteral("jane@example.co.uk")}},
        {"<p>jane(at)example(dot)com</p>", {QStringLiteral("jane@example.com")}},
        {"<p>jane {AT} example {DOT} net</p>", {QStringLiteral("jane@example.net")}},
        {"<p>split over <b>bob@</b><i>example.com</i></p>", {QStringLiteral("bob@example.com")}},
        // Cloudflare's protected address: key 0x42, then "a@b.io" XORed with it.
        {"<a href=\"/cdn-cgi/l/email-protection#422302206c2b2d\">[email&#160;protected]</a>",
         {QStringLiteral("a@b.io")}},
        {"<span class=\"__cf_email__\" data-cfemail=\"422302206c2b2d\">[email protected]</span>",
         {QStringLiteral("a@b.io")}},
        {"<p>x@example.org</p><a href=\"mailto:X@EXAMPLE.ORG\">again</a>", {QStringLiteral("x@example.org")}},
        // None of these is an address.
        {"<img src=\"logo@2x.png\"><p>banner@3x.jpg and icon@2x.webp</p>", {}},
        {"<p>requires lib 1.2@3.4 or v2@4.5.6</p>", {}},
        {"<p>root@localhost</p>", {}},
        {"<p>follow @alice@mastodon.social</p>", {}},
        {"<script>var a = 'hidden@example.org';</script>", {}},
        {"<a href=\"/cdn-cgi/l/email-protection#zz\">bad hex</a>", {}},
    };
    // The fragment is streamed after the check, so a failing case names its own HTML.
    for (const auto& c : cases)
        EXPECT_EQ(emailsOf(c.html), c.want) << c.html;
}

// Each href is wrapped in a single anchor, and a profile must give exactly one social entry while
// anything else gives none. Profile paths on several networks give one, including a
// mastodon.social "@" handle. Intent, share and sharer paths, a video watch page, a bare
// twitter.com root, and an "@" path on example.org all give zero.
TEST(ContactScan, SocialProfilesAreKeptAndShareLinksAreNot) {
    const struct {
        const char* href;
        bool profile;
    } cases[] = {
        {"https://twitter.com/somesite", true},
        {"https://x.com/somesite", true},
        {"https://www.facebook.com/somesite/", true},
        {"https://www.linkedin.com/company/somesite", true},
        {"https://instagram.com/somesite", true},
        {"https://www.youtube.com/@somesite", true},
        {"https://mastodon.social/@somesite", true},
        {"https://twitter.com/intent/tweet?url=http%3A%2F%2Fsite", false},
        {"https://twitter.com/share?url=x", false},
        {"https://www.facebook.com/sharer/sharer.php?u=x", false},
        {"https://www.linkedin.com/shareArticle?mini=true&url=x", false},
        {"https://www.youtube.com/watch?v=abc", false},
        {"https://twitter.com/", false},
        {"https://example.org/@not/a/profile", false},
    };
    for (const auto& c : cases) {
        // arg() puts the href into the anchor's %1 placeholder.
        const QString html = QStringLiteral("<a href=\"%1\">us</a>").arg(QString::fromUtf8(c.href));
        const PageScan scan = scanPage(html, kPage, builtInKeyPhrases());
        EXPECT_EQ(scan.socials.size(), c.profile ? 1 : 0) << c.href;
    }
}

// One scan is checked for three things together: the submission page, the contact page, and
// whether a contact form is present. An empty string means no page is expected.
TEST(ContactScan, TheSubmissionLinkTheContactLinkAndTheForm) {
    const struct {
        const char* html;
        QString submit, contact;
        bool form;
    } cases[] = {
        {"<a href=\"/about\">About</a><a href=\"add.php\">Add your Site</a><a href=\"/submit\">Submit "
         "URL</a>",
         QStringLiteral("http://site.localhost/add.php"),
         {},
         false},
        {"<base href=\"http://site.localhost/dir/\"><a href=\"x/Submit\">go</a>",
         QStringLiteral("http://site.localhost/dir/x/Submit"),
         {},
         false},
        {"<a href=\"/kontakt\">Schreiben Sie uns</a><a href=\"/contact\">Contact</a>",
         {},
         QStringLiteral("http://site.localhost/kontakt"),
         false},
        {"<a href=\"http://other.localhost/contact\">Contact</a><a href=\"mailto:contact@x.org\">m</a>",
         {},
         {},
         false},
        {"<a href=\"/legal\">Impressum</a>", {}, QStringLiteral("http://site.localhost/legal"), false},
        {"<form><input type=\"text\" name=\"q\"><input type=\"submit\"></form>", {}, {}, false},
        {"<form><textarea name=\"m\"></textarea></form>", {}, {}, true},
        {"<form><input type=\"EMAIL\" name=\"e\"></form>", {}, {}, true},
    };
    // The cases show the following. Of two submission links, the earlier one ("add.php") is kept.
    // A base element changes how the link resolves, to "/dir/x/Submit". Of "/kontakt" and
    // "/contact", the earlier is kept. A contact link to another host or a mailto gives no contact
    // page, and "Impressum" counts as a contact link. A form with only a text and a submit input
    // is no contact form; a textarea or an email input, whose type is matched regardless of case,
    // is one.
    for (const auto& c : cases) {
        const PageScan scan = scanPage(QString::fromUtf8(c.html), kPage, builtInKeyPhrases());
        EXPECT_EQ(scan.submitPage, c.submit) << c.html;
        EXPECT_EQ(scan.contactPage, c.contact) << c.html;
        EXPECT_EQ(scan.contactForm, c.form) << c.html;
    }
}

namespace {

// The server thread reads version in answer() while the test thread changes it between runs, which
// is why it is atomic. Version 1 serves the full site a; version 2 serves a home page with a
// single new address.
struct Site {
    std::atomic<int> version{1};
};

// A small site per path: /a has a home page, a contact page and a submission page; /b only a
// home page whose contact link leaves the site.
HttpServer::Reply answer(const QByteArray& line, const Site& site) {
    // Each request line is matched by its start, including the space after the path, so "GET /a "
    // does not also take "GET /a/kontakt ". Any path not listed gets a 404 status with a body.
    if (line.startsWith("GET /a "))
        return HttpServer::ok(
            site.version == 1 ? "<p>Webmaster: webmaster [at] a-site [dot] org</p><img src=\"/logo@2x.png\">"
                                "<a href=\"/a/kontakt\">Kontakt</a><a href=\"/a/add\">Submit Site</a>"
                                "<a href=\"https://twitter.com/asite\">X</a>"
                                "<a href=\"https://twitter.com/intent/tweet?url=a\">share</a>"
                              : "<p>New owner: owner@a-site.org</p>");
    if (line.startsWith("GET /a/kontakt "))
        return HttpServer::ok("<a href=\"mailto:Editor@A-Site.org?subject=Hello\">Editor</a>"
                              "<a href=\"/a/more-contact\">more contact</a>"
                              "<form method=post><textarea name=m></textarea></form>");
    if (line.startsWith("GET /a/add "))
        return HttpServer::ok("<form><input type=email name=e><input type=url name=u></form>");
    if (line.startsWith("GET /b "))
        return HttpServer::ok(
            "<p>Nothing to submit.</p><a href=\"http://elsewhere.localhost/contact\">Contact</a>");
    return HttpServer::ok("<p>not here</p>", "404 Not Found");
}

// Returns the stored contacts of one links ID, in the order contactstore::forLink gives them.
std::vector<Contact> rows(TSQLiteDatabase* db, qint64 id) {
    return contactstore::forLink(db, id);
}

} // namespace

TEST(ContactFinderRun, TheHomePageTheContactPageAndTheSubmissionPageAreReadAndKeptPerSite) {
    QTemporaryDir dir;
    Site site;
    HttpServer server([&](const QByteArray& line) { return answer(line, site); });
    // The campaign file sits in the temporary directory and gets the links table before any row is
    // inserted.
    auto db = TSQLiteDatabase::OpenDatabase(dir.filePath(QStringLiteral("c.vtc")));
    db->RunStatement(campaign::linksTableStatement());
    // The rows get IDs 1 and 2 in insertion order: /a first, then /b. Their SourceDomain is the
    // server's address plus the path, and FoundKeyText starts at -1; after the run it holds 1 or
    // 0.
    for (const char* p : {"/a", "/b"})
        db->RunStatement(
            QStringLiteral("INSERT INTO links (SourceDomain,Category,Alexa,Backlinks,FoundKeyText) "
                           "VALUES (?,1,50000001,-1,-1)"),
            {server.address() + QString::fromLatin1(p)});
    const QString base = QStringLiteral("http://") + server.address();
    // This is an ASSERT because none of the later checks mean anything if the run did not finish.
    ASSERT_EQ(Finder::run(db.get(), builtInKeyPhrases(), FetchSettings()), Finder::Outcome::Finished);

    // Each Contact is a kind, a value and the page it was found on. The home page gives the
    // submission link, the written-out address and the twitter profile. The contact page gives the
    // mailto address, lower-cased and without its subject. Each page with a form records a form
    // whose value is that page: the contact page through its textarea, the submission page through
    // its email input. The logo@2x image and the share link add nothing.
    const std::vector<Contact> want{
        {kindSubmit(), base + QStringLiteral("/a/add"), base + QStringLiteral("/a")},
        {kindEmail(), QStringLiteral("webmaster@a-site.org"), base + QStringLiteral("/a")},
        {kindEmail(), QStringLiteral("editor@a-site.org"), base + QStringLiteral("/a/kontakt")},
        {kindForm(), base + QStringLiteral("/a/kontakt"), base + QStringLiteral("/a/kontakt")},
        {kindForm(), base + QStringLiteral("/a/add"), base + QStringLiteral("/a/add")},
        {kindSocial(), QStringLiteral("https://twitter.com/asite"), base + QStringLiteral("/a")},
    };
    EXPECT_EQ(rows(db.get(), 1), want);
    // Site b's only contact link leads to another host, so nothing is stored for it.
    EXPECT_TRUE(rows(db.get(), 2).empty());
    // The verdict is still the home page's own.
    auto verdicts = db->RunQuery(QStringLiteral("SELECT FoundKeyText FROM links ORDER BY ID"));
    // Each verdict comes from the home page only: 1 for a, whose home page links "Submit Site",
    // and 0 for b.
    EXPECT_EQ(verdicts->value(0, 0).toInt(), 1);
    EXPECT_EQ(verdicts->value(1, 0).toInt(), 0);
    // Two more pages of site a and none further; nothing of the other site's host.
    QList<QByteArray> asked;
    // Each request line is cut before " HTTP/" so that only the method and path remain. Sorting
    // makes the comparison independent of the order of the fetches. "/a/more-contact" must not
    // appear, although the contact page links it.
    for (const QByteArray& r : server.requests())
        asked << r.left(r.indexOf(" HTTP/"));
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (QList<QByteArray>{"GET /a", "GET /a/add", "GET /a/kontakt", "GET /b"}));

    // A new run on the site replaces its rows.
    site.version = 2;
    // Setting FoundKeyText back to -1 makes the second run check site a again.
    db->RunStatement(QStringLiteral("UPDATE links SET FoundKeyText=-1 WHERE ID=1"));
    ASSERT_EQ(Finder::run(db.get(), builtInKeyPhrases(), FetchSettings()), Finder::Outcome::Finished);
    // Version 2 offers one address and no links, so the earlier six rows are gone rather than
    // added to.
    EXPECT_EQ(rows(db.get(), 1), (std::vector<Contact>{{kindEmail(), QStringLiteral("owner@a-site.org"),
                                                        base + QStringLiteral("/a")}}));

    // Reset clears them, and a new campaign drops the table with the others.
    Finder finder(db.get());
    finder.countRecords();
    // The reset empties the site's contacts but keeps the table, as the next two checks show.
    finder.resetRecords();
    EXPECT_TRUE(rows(db.get(), 1).empty());
    EXPECT_TRUE(db->HasTable(contactstore::table()));
    EXPECT_TRUE(campaign::campaignTables().contains(contactstore::table()));
    // The contact table is listed among the campaign tables, so dropping them removes it too.
    campaign::dropCampaignTables(*db);
    EXPECT_FALSE(db->HasTable(contactstore::table()));
}

TEST(ContactFinderRun, ASiteThatCannotBeReachedLosesItsOldContacts) {
    QTemporaryDir dir;
    auto db = TSQLiteDatabase::OpenDatabase(dir.filePath(QStringLiteral("c.vtc")));
    db->RunStatement(campaign::linksTableStatement());
    // A server is started and destroyed inside the inner block only to get a port that nothing
    // listens on any longer.
    quint16 closedPort = 0;
    {
        HttpServer gone([](const QByteArray&) { return HttpServer::ok("x"); });
        closedPort = quint16(gone.port());
    }
    db->RunStatement(QStringLiteral("INSERT INTO links (SourceDomain,Category,Alexa,Backlinks,FoundKeyText) "
                                    "VALUES (?,1,50000001,-1,-1)"),
                     {QStringLiteral("127.0.0.1:%1").arg(closedPort)});
    // The table is created first so that the old contact row has somewhere to go.
    contactstore::ensureTable(db.get());
    contactstore::replace(db.get(), 1,
                          {{kindEmail(), QStringLiteral("old@x.org"), QStringLiteral("http://x/")}});
    ASSERT_EQ(Finder::run(db.get(), builtInKeyPhrases(), FetchSettings()), Finder::Outcome::Finished);
    // The run leaves -2 for the site that could not be reached, and it removes the contact stored
    // before the run instead of keeping it.
    EXPECT_EQ(db->RunQuery(QStringLiteral("SELECT FoundKeyText FROM links"))->value(0, 0).toInt(), -2);
    EXPECT_TRUE(rows(db.get(), 1).empty());
}

TEST(ContactsCli, WritesOneLinePerContactWithDomainAndCategoryName) {
    QTemporaryDir dir;
    const QString campaignPath = dir.filePath(QStringLiteral("c.vtc"));
    {
        auto db = TSQLiteDatabase::OpenDatabase(campaignPath);
        db->RunStatement(campaign::linksTableStatement());
        // The IDs are explicit so that the replace calls below attach to 1 and 2. Site 3 has no
        // contacts and so gives no line.
        db->RunStatement(QStringLiteral("INSERT INTO links (ID,SourceDomain,Category,FoundKeyText) VALUES "
                                        "(1,'a.example',1,1),(2,'b.example',2,0),(3,'c.example',1,0)"));
        contactstore::ensureTable(db.get());
        contactstore::replace(
            db.get(), 1,
            {{kindSubmit(), QStringLiteral("http://a.example/add?x=\"1\""),
              QStringLiteral("http://a.example/")},
             {kindEmail(), QStringLiteral("ed@a.example"), QStringLiteral("http://a.example/")}});
        contactstore::replace(
            db.get(), 2,
            {{kindSocial(), QStringLiteral("https://x.com/b"), QStringLiteral("http://b.example/")}});
    }
    // Starts the command-line program with its program folder in the temporary directory, the
    // "contacts" command, the campaign and the extra arguments. It returns the exit code together
    // with stdout and stderr joined, and allows the process 60 seconds.
    auto run = [&](const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral(VANTOREL_CLI), QStringList{QStringLiteral("--program-dir"), dir.path(),
                                                          QStringLiteral("contacts"), campaignPath} +
                                                  args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return std::make_pair(p.exitCode(),
                              QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()));
    };
    auto read = [&](const char* name) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QString::fromUtf8(f.readAll());
    };
    // With no filter all three contacts are written after the header. Every field is quoted, an
    // embedded quote is doubled, lines end in CRLF, and Category is written as its name: 1 gives
    // "Unreviewed", 2 gives "Submitted".
    const auto all = run({dir.filePath(QStringLiteral("all.csv"))});
    ASSERT_EQ(all.first, 0) << all.second.toStdString();
    EXPECT_EQ(all.second.trimmed(), QStringLiteral("3 contacts exported to file."));
    EXPECT_EQ(read("all.csv"),
              QStringLiteral(
                  "\"Domain\",\"Category\",\"Kind\",\"Value\",\"FoundOn\"\r\n"
                  "\"a.example\",\"Unreviewed\",\"submit\",\"http://a.example/add?x=\"\"1\"\"\","
                  "\"http://a.example/\"\r\n"
                  "\"a.example\",\"Unreviewed\",\"email\",\"ed@a.example\",\"http://a.example/\"\r\n"
                  "\"b.example\",\"Submitted\",\"social\",\"https://x.com/b\",\"http://b.example/\"\r\n"));
    // "--category 2" keeps only b.example's single contact, so the file has the header line plus
    // one line: two CRLFs.
    const auto two =
        run({dir.filePath(QStringLiteral("two.csv")), QStringLiteral("--category"), QStringLiteral("2")});
    ASSERT_EQ(two.first, 0) << two.second.toStdString();
    EXPECT_EQ(read("two.csv").count(QStringLiteral("\r\n")), 2);
    // A category that is not a number ends the process with exit code 2 rather than 0.
    EXPECT_EQ(
        run({dir.filePath(QStringLiteral("x.csv")), QStringLiteral("--category"), QStringLiteral("x")}).first,
        2);
}
