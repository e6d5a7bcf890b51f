// The site list's answers: the filter text applied in memory selects exactly what the statement with
// the text in it selects, and a listing on another thread announces only the newest request, giving
// up a stale statement at once.
#include "campaign/CampaignSchema.h"
#include "db/SQLiteTable.h"
#include "review/SiteFilter.h"
#include "review/SiteQuery.h"
#include "review/SiteRows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using review::RowList;
using review::SiteListing;
using review::SiteQuery;
using review::SiteRows;

namespace {

// The same order follows every statement in these tests, so the in-memory results and the
// statement's IDs come as ordered lists that can be compared directly.
const QString kOrder = QStringLiteral(" ORDER BY Alexa, SourceDomain ");

// Each test gets a fresh database file in a temporary folder, holding the links table and its
// indexes.
class SiteAnswers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The path is kept because SiteQuery::request is given the file, not db.
        file = dir.filePath(QStringLiteral("c.db"));
        db = TSQLiteDatabase::OpenDatabase(file);
        db->RunStatement(campaign::linksTableStatement());
        for (const QString& s : campaign::linksIndexStatements())
            db->RunStatement(s);
    }
    // Taking a QVariant lets a test store NULL or a number in SourceDomain, to check that the
    // in-memory filter treats those rows as the statement does.
    void add(const QVariant& domain, qint64 alexa = 50000001, int category = 1) {
        db->RunStatement(QStringLiteral("INSERT INTO links (SourceDomain, Alexa, Category) VALUES (?,?,?)"),
                         {domain, alexa, category});
    }
    // The IDs the statement with the text in it selects, in order.
    std::vector<qint64> selected(const QString& text, const QStringList& categories = {}) {
        review::SiteFilter f;
        f.text = text;
        f.categoryIds = categories;
        std::vector<qint64> ids;
        // This is the statement SiteQuery is also given in these tests, so its first column serves
        // as the reference answer.
        TSQLiteDatabase::Rows rows(*db, review::siteFilterStatement(f) + kOrder);
        while (rows.next())
            ids.push_back(rows.integer(0));
        return ids;
    }
    // Turns row positions in base into IDs, so the results of different SiteRows can be compared
    // with the statement's IDs.
    static std::vector<qint64> idsOf(const SiteRows& base, const RowList& rows) {
        std::vector<qint64> ids;
        for (quint32 r : rows)
            ids.push_back(base.id(r));
        return ids;
    }
    // An empty filter lists every row; rowsMatching then filters this one copy in memory for each
    // text.
    std::shared_ptr<const SiteRows> all() {
        return SiteRows::read(*db, review::siteFilterStatement({}) + kOrder);
    }
    // Runs the event loop until the query has answered its newest request.
    static bool settle(SiteQuery& q, int ms = 20000) {
        QElapsedTimer t;
        t.start();
        while (q.pending() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return !q.pending();
    }
    QTemporaryDir dir;
    QString file;
    std::unique_ptr<TSQLiteDatabase> db;
};

TEST_F(SiteAnswers, TheTextSelectsWhatTheStatementsLikeSelects) {
    for (const char* d : {"news.example", "NEWS.example", "MyNews.co.uk", "n\xc3\xa9ws.example", "N\xc3\x89WS.example",
                          "a_b.example", "axb.example", "a%b.example", "o'neil.example", "", "100%.example",
                          "\xc3\xbc" "ber.de", "\xc3\x9c" "BER.de", "tab\tin.example", "back\\slash.example"})
        add(QString::fromUtf8(d));
    add(QVariant());                   // no domain at all
    add(QVariant(qint64(12345)));     // a number where a domain belongs
    add(QStringLiteral("late.example"), 3);
    const auto base = all();
    // 18 is the 15 strings above plus the NULL row, the number and late.example; the empty filter
    // lists them all.
    ASSERT_EQ(base->size(), 18);
    // The texts mix case, the LIKE wildcards _ and %, a quote, a tab, a backslash, digits that
    // occur only in the numeric domain, UTF-8 sequences, and a text no row contains. Whatever the
    // statement makes of each, the in-memory filter must select the same rows in the same order.
    for (const char* text : {"news", "NEWS", "nEwS", "\xc3\xa9", "\xc3\x89", "_", "a_b", "%", "a%b", "o'neil", "'",
                             "234", "s.e", "\xc3\xbc", "\xc3\x9c", "\t", "\\", "%.", "_e_", "zzz", "late"}) {
        const QString t = QString::fromUtf8(text);
        EXPECT_EQ(idsOf(*base, review::rowsMatching(*base, t)), selected(t)) << text;
    }
}

TEST_F(SiteAnswers, AGrownTextLooksOnlyAtTheRowsOfTheShorterOne) {
    for (int i = 0; i < 300; ++i)
        add(QStringLiteral("%1%2.example").arg(i % 3 ? "news" : "blog").arg(i), i % 7 ? 50000001 : i);
    const auto base = all();
    const struct {
        const char* shorter;
        const char* longer;
    } cases[] = {{"n", "ne"}, {"ne", "news"}, {"", "news1"}, {"s1", "news1"}, {"_", "s_1"}, {"%", "%1%"}};
    for (const auto& c : cases) {
        const RowList narrow = review::rowsMatching(*base, QString::fromUtf8(c.shorter));
        const RowList grown = review::rowsMatching(*base, QString::fromUtf8(c.longer), &narrow);
        EXPECT_EQ(idsOf(*base, grown), selected(QString::fromUtf8(c.longer))) << c.shorter << " -> " << c.longer;
    }
}

TEST_F(SiteAnswers, ASiteTakenOutStaysOutOfEveryText) {
    for (const char* d : {"a.example", "b.example", "ab.example"})
        add(QString::fromUtf8(d));
    const auto base = all();
    // The IDs count up from 1 in insertion order, so ID 3 is ab.example.
    const auto less = base->without(base->rowOf(3)); // ab.example
    EXPECT_EQ(base->size(), 3);
    EXPECT_EQ(less->size(), 2);
    // rowOf gives -1 for an ID that is not in the list.
    EXPECT_EQ(less->rowOf(3), -1);
    for (const char* text : {"", "a", "b", "ab"}) {
        for (quint32 r : review::rowsMatching(*less, QString::fromUtf8(text)))
            EXPECT_NE(less->domain(r), QStringLiteral("ab.example")) << text;
    }
    // The rows left after the removal still map their IDs to the right domains.
    EXPECT_EQ(less->domain(less->rowOf(2)), QStringLiteral("b.example"));
}

TEST_F(SiteAnswers, OnlyTheNewestRequestIsAnnounced) {
    db->BeginTransaction();
    for (int i = 0; i < 20000; ++i)
        add(QStringLiteral("site%1.%2").arg(i).arg(i % 2 ? "news" : "blog"), i % 5 ? 50000001 : i, 1 + i % 3);
    db->Commit();
    SiteQuery q;
    std::vector<std::shared_ptr<const SiteListing>> heard;
    QObject::connect(&q, &SiteQuery::listed, [&heard](std::shared_ptr<const SiteListing> l) { heard.push_back(l); });
    review::SiteFilter f;
    const QStringList texts{QStringLiteral("n"), QStringLiteral("ne"), QString(), QStringLiteral("blog"),
                            QStringLiteral("site1")};
    quint64 last = 0;
    for (int i = 0; i < texts.size(); ++i) {
        // Every other request asks for other categories, so a statement is running when the next comes.
        f.categoryIds = i % 2 ? QStringList{QStringLiteral("1"), QStringLiteral("2")} : QStringList{};
        // request returns the request's generation; the one from the final request is kept to
        // compare with the listing that gets announced.
        last = q.request(file, review::siteFilterStatement(f) + kOrder, nullptr, texts[i]);
    }
    ASSERT_TRUE(settle(q));
    // One more pass delivers anything still queued, so a second, stale announcement would also
    // land in heard.
    QCoreApplication::processEvents();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0]->generation, last);
    EXPECT_TRUE(heard[0]->error.isEmpty());
    // The last request has text site1 and no categories, since 4 % 2 is 0.
    EXPECT_EQ(idsOf(*heard[0]->base, *heard[0]->rows), selected(QStringLiteral("site1")));

    // An answer already on its way when a newer request comes is dropped on arrival.
    heard.clear();
    q.request(file, review::siteFilterStatement({}) + kOrder, nullptr, QStringLiteral("news"));
    QThread::msleep(500); // answered, and waiting for the event loop
    last = q.request(file, review::siteFilterStatement({}) + kOrder, nullptr, QStringLiteral("blog"));
    ASSERT_TRUE(settle(q));
    QCoreApplication::processEvents();
    ASSERT_EQ(heard.size(), 1u);
    // The listing's text shows which of the two requests was announced.
    EXPECT_EQ(heard[0]->text, QStringLiteral("blog"));
    EXPECT_EQ(idsOf(*heard[0]->base, *heard[0]->rows), selected(QStringLiteral("blog")));
}

TEST_F(SiteAnswers, AStaleStatementGivesUpAtOnce) {
    add(QStringLiteral("only.example"));
    SiteQuery q;
    std::vector<std::shared_ptr<const SiteListing>> heard;
    QObject::connect(&q, &SiteQuery::listed, [&heard](std::shared_ptr<const SiteListing> l) { heard.push_back(l); });
    // Sorting a hundred million numbers takes SQLite minutes before the first row: only an
    // interruption ends it early.
    const QString endless = QStringLiteral(
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100000000) "
        "SELECT x AS ID, 'n' AS SourceDomain FROM c ORDER BY x DESC");
    // The endless statement returns an ID and a SourceDomain column, like the site filter's
    // statement.
    q.request(file, endless, nullptr, QString());
    QElapsedTimer t;
    t.start();
    QCoreApplication::processEvents();
    QThread::msleep(200); // the statement is running now
    q.request(file, review::siteFilterStatement({}) + kOrder, nullptr, QString());
    ASSERT_TRUE(settle(q, 15000));
    // The newer request must be answered without waiting for the sort to finish.
    EXPECT_LT(t.elapsed(), 15000);
    ASSERT_EQ(heard.size(), 1u);
    ASSERT_EQ(heard[0]->rows->size(), 1u);
    EXPECT_EQ(heard[0]->base->domain(0), QStringLiteral("only.example"));
    // A window that closes while such a statement runs is not kept waiting for it.
    auto closing = std::make_unique<SiteQuery>();
    closing->request(file, endless, nullptr, QString());
    QThread::msleep(200);
    t.restart();
    closing.reset();
    // Destroying the query must return within five seconds while the statement is still running.
    EXPECT_LT(t.elapsed(), 5000);
}

TEST_F(SiteAnswers, AFailedStatementIsAnnouncedAsSuch) {
    SiteQuery q;
    std::vector<std::shared_ptr<const SiteListing>> heard;
    QObject::connect(&q, &SiteQuery::listed, [&heard](std::shared_ptr<const SiteListing> l) { heard.push_back(l); });
    q.request(file, QStringLiteral("SELECT ID, SourceDomain FROM nosuchtable"), nullptr, QString());
    ASSERT_TRUE(settle(q));
    ASSERT_EQ(heard.size(), 1u);
    // The failed listing carries SQLite's error text, which names the missing table, and it has no
    // rows.
    EXPECT_TRUE(heard[0]->error.contains(QStringLiteral("nosuchtable"))) << heard[0]->error.toStdString();
    EXPECT_FALSE(heard[0]->base);
}

} // namespace
