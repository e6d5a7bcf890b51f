// The finder's verdicts reach the campaign in batches; a batch that cannot be written as a whole
// does not take the verdicts of the sites that can be written down with it.
#include "campaign/CampaignSchema.h"
#include "checks/Finder.h"
#include "db/SQLiteTable.h"
#include "support/HttpServer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

TEST(FinderWrites, ASiteThatCannotBeWrittenCostsNoOtherSiteItsVerdict) {
    QTemporaryDir dir;
    auto db = TSQLiteDatabase::OpenDatabase(dir.filePath(QStringLiteral("c.vtc")));
    // The campaign refuses the verdict of one site only (a rule of its own on the table), so the
    // batch that holds it fails while each other site of it could be written.
    QString table = campaign::linksTableStatement();
    table.chop(1);
    db->RunStatement(table + QStringLiteral(", CHECK (FoundKeyText <> 1 OR SourceDomain NOT LIKE '%/bad'))"));
    // Every answer waits until all sites have asked, so that the verdicts arrive together and
    // go to the campaign as one batch.
    const int sites = 6;
    std::mutex mutex;
    std::condition_variable all;
    int asked = 0;
    HttpServer server([&](const QByteArray&) {
        std::unique_lock<std::mutex> lock(mutex);
        ++asked;
        all.notify_all();
        all.wait_for(lock, std::chrono::seconds(5), [&] { return asked >= sites; });
        return HttpServer::ok("<a href=\"/submit\">Submit URL</a>");
    });
    for (int i = 0; i < sites; ++i)
        db->RunStatement(QStringLiteral("INSERT INTO links (SourceDomain, Category, Alexa, Backlinks, FoundKeyText) "
                                        "VALUES (?, 1, 50000001, -1, -1)"),
                         {QStringLiteral("site%1.localhost:%2/%3")
                              .arg(i)
                              .arg(server.port())
                              .arg(i == 2 ? QStringLiteral("bad") : QStringLiteral("page"))});
    // Each site a host of its own (libcurl takes *.localhost to the loopback itself), so that
    // all are asked at once.
    FetchSettings settings;
    settings.connections = sites;
    settings.perHost = sites;
    FinderCounts counts;
    QString message;
    EXPECT_EQ(Finder::run(db.get(), builtInKeyPhrases(), settings, {}, &counts, &message),
              Finder::Outcome::WriteFailed);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Error writing to Database - please contact tech support.\r\n")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("CHECK constraint failed"))) << message.toStdString();
    auto found = db->RunQuery(QStringLiteral("SELECT SourceDomain, FoundKeyText FROM links ORDER BY ID"));
    for (int r = 0; r < found->RowCount(); ++r) {
        const QString domain = found->value(r, 0).toString();
        EXPECT_EQ(found->value(r, 1).toLongLong(), domain.endsWith(QLatin1String("/bad")) ? -1 : 1)
            << domain.toStdString();
    }
    EXPECT_EQ(counts.found, sites - 1);
    EXPECT_EQ(counts.toBeChecked, 1);
}
