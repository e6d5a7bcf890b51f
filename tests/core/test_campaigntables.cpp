// What belongs to one campaign, and what a campaign file may hold: New Campaign clears every
// campaign table and gives the room back; a file with program code in it is refused before
// anything is written to it, by the window's Open and by the command line alike.
#include "campaign/Campaign.h"
#include "campaign/CampaignSchema.h"
#include "campaign/WorkingCopy.h"
#include "checks/LinkChecks.h"
#include "checks/RankList.h"
#include "checks/RankListLookup.h"
#include "db/SQLiteTable.h"
#include "platform/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QSet<QString> tablesOf(TSQLiteDatabase& db) {
    QSet<QString> names;
    auto t = db.RunQuery(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
    for (int r = 0; r < t->RowCount(); ++r)
        names.insert(t->value(r, 0).toString());
    return names;
}

qint64 count(TSQLiteDatabase& db, const QString& sql) {
    return db.RunQuery(sql)->value(0, 0).toLongLong();
}

void addRecords(TSQLiteDatabase& db, int n, const QString& prefix, int noteSize = 0) {
    db.BeginTransaction();
    for (int i = 0; i < n; ++i)
        db.RunStatement(QStringLiteral("INSERT INTO links (SourceDomain, DestinationURL, LiveURL, Notes, Category, "
                                       "Alexa, Backlinks, FoundKeyText) VALUES (?, ?, ?, ?, 1, 50000001, -1, -1)"),
                        {QStringLiteral("%1%2.example").arg(prefix).arg(i), QStringLiteral("http://client.example/"),
                         QStringLiteral("http://%1%2.example/page").arg(prefix).arg(i),
                         QString(noteSize, QLatin1Char('n'))});
    db.Commit();
}

class CampaignTables : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        platform::setAppDir(dir.path());
    }
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    QTemporaryDir dir;
};

} // namespace

// The known fault: New kept the live-link history and the target site, which attached to the new
// records (their IDs restart at 1), and the file never shrank.
TEST_F(CampaignTables, NewCampaignKeepsOnlyTheClipboardAndIsTheSizeOfItsContent) {
    const QString workingCopy = campaign::workingCopyPath();
    campaign::Campaign c;
    ASSERT_EQ(c.open(workingCopy), QString());
    TSQLiteDatabase& db = *c.db();
    addRecords(db, 3000, QStringLiteral("old"), 300);
    // Every feature that keeps something per campaign leaves its tables.
    LinkChecks::ensureTable(&db);
    std::vector<LinkCheck> checks;
    for (qint64 id = 1; id <= 5; ++id) {
        LinkCheck k;
        k.linkId = id;
        k.checkedAt = QStringLiteral("2026-01-01T00:00:00Z");
        k.verdict = QStringLiteral("gone");
        checks.push_back(k);
    }
    LinkChecks::append(&db, checks);
    LinkChecks::storeTargetSite(&db, QStringLiteral("oldclient.example"));
    {
        QFile list(path("tranco.csv"));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write("1,old0.example\n2,old1.example\n");
    }
    ASSERT_EQ(ranklist::load(dir.path(), path("tranco.csv")).result, RankListLoad::Loaded);
    QString message;
    ASSERT_EQ(RankListLookup::run(&db, dir.path(), {}, {}, nullptr, &message), RankListLookup::Outcome::Finished)
        << message.toStdString();
    db.RunStatement(QStringLiteral(
        "CREATE TABLE clipboard ([ID] INTEGER PRIMARY KEY,[Title] VARCHAR (255),[Data] TEXT COLLATE NOCASE)"));
    db.RunStatement(QStringLiteral("INSERT INTO clipboard (Title, Data) VALUES ('greeting', 'Hello')"));

    // Every table a feature made is either a campaign table or the clipboard: a table that is in
    // neither would survive New, and this is where it shows.
    const QSet<QString> listed(campaign::campaignTables().cbegin(), campaign::campaignTables().cend());
    for (const QString& table : tablesOf(db))
        EXPECT_TRUE(listed.contains(table) || table == QLatin1String("clipboard")) << table.toStdString();
    for (const char* table : {"links", "linkChecks", "linkCheckSettings", "rankLists", "rankSources"})
        EXPECT_TRUE(tablesOf(db).contains(QString::fromLatin1(table))) << table;
    const qint64 largeSize = QFileInfo(workingCopy).size();
    ASSERT_GT(largeSize, 1000 * 1000);

    c.setModified(true);
    const auto made = c.startNew(workingCopy);
    ASSERT_EQ(made.result, campaign::Campaign::NewCampaign::Result::Created) << made.message.toStdString();
    TSQLiteDatabase& fresh = *c.db();
    EXPECT_EQ(tablesOf(fresh), (QSet<QString>{QStringLiteral("links"), QStringLiteral("clipboard")}));
    EXPECT_EQ(count(fresh, QStringLiteral("SELECT COUNT(*) FROM clipboard")), 1);
    EXPECT_EQ(LinkChecks::storedTargetSite(&fresh), QString());

    // Five never-checked sites: none is lost, and the target is theirs.
    addRecords(fresh, 5, QStringLiteral("new"));
    EXPECT_EQ(count(fresh, QStringLiteral("SELECT COUNT(*) FROM links WHERE ") + LinkChecks::lostCondition(&fresh)),
              0);
    EXPECT_EQ(LinkChecks::targetSite(&fresh), QStringLiteral("client.example"));
    const qint64 smallSize = QFileInfo(workingCopy).size();
    EXPECT_LT(smallSize, 64 * 1024) << "from " << largeSize;

    ASSERT_EQ(c.saveTo(path("small.vtc"), workingCopy), QString());
    EXPECT_EQ(QFileInfo(path("small.vtc")).size(), smallSize);
}

// Crafted files: a trigger that makes the counters claim records it throws away, one that wipes
// the notes, a view that answers for the records. Each is refused by Open and by the command
// line before anything changes, with a sentence that names the file and what it holds.
TEST_F(CampaignTables, ACampaignWithProgramCodeIsRefusedByOpenAndTheCommandLine) {
    const struct {
        const char* name;
        const char* statement;
        const char* named;
    } cases[] = {
        {"a trigger that fakes the counts",
         "CREATE TRIGGER swallow AFTER INSERT ON links BEGIN DELETE FROM links WHERE ID = NEW.ID; END",
         "a trigger named swallow"},
        {"a trigger that wipes the notes",
         "CREATE TRIGGER wipe AFTER UPDATE ON links BEGIN UPDATE links SET Notes = ''; END",
         "a trigger named wipe"},
        {"a view", "CREATE VIEW linkCount AS SELECT 3000 AS Num", "a view named linkCount"},
    };
    const QString workingCopy = campaign::workingCopyPath();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const QString file = path("crafted.vtc");
        QFile::remove(file);
        {
            campaign::Campaign maker;
            ASSERT_EQ(maker.open(file), QString());
            addRecords(*maker.db(), 2, QStringLiteral("crafted"));
            maker.db()->RunStatement(QString::fromLatin1(k.statement));
        }
        const QByteArray before = readAll(file);
        const QString sentence = QStringLiteral("The file ") + file + QStringLiteral(" is not opened: it holds ") +
                                 QString::fromLatin1(k.named) + QStringLiteral(", and a campaign file holds data only.");

        QFile::remove(workingCopy);
        campaign::Campaign c;
        ASSERT_EQ(c.open(workingCopy), QString());
        addRecords(*c.db(), 1, QStringLiteral("mine"));
        const auto opened = c.openFile(file, workingCopy);
        EXPECT_FALSE(opened.replaced);
        EXPECT_EQ(opened.message, QStringLiteral("Error Opening File - please try again.\r\n") + sentence);
        ASSERT_TRUE(c.db());
        EXPECT_EQ(count(*c.db(), QStringLiteral("SELECT COUNT(*) FROM links WHERE SourceDomain = 'mine0.example'")), 1)
            << "the campaign on screen is untouched";
        c.close();

        for (const QStringList& args :
             {QStringList{QStringLiteral("import"), file, QStringLiteral(VANTOREL_FIXTURES "/import/seo_profiler.csv")},
              QStringList{QStringLiteral("find"), file}, QStringList{QStringLiteral("info"), file}}) {
            QProcess p;
            p.start(QStringLiteral(VANTOREL_CLI), QStringList{QStringLiteral("--program-dir"), dir.path()} + args);
            ASSERT_TRUE(p.waitForFinished(30000));
            EXPECT_EQ(p.exitCode(), 1) << args.first().toStdString();
            EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(sentence)) << args.first().toStdString();
            EXPECT_TRUE(p.readAllStandardOutput().isEmpty()) << "no counters for a file that was not read";
        }
        EXPECT_EQ(readAll(file), before);
    }
}

TEST_F(CampaignTables, ConnectionsNeitherTrustTheSchemaNorLetStatementsWriteIt) {
    auto db = TSQLiteDatabase::OpenDatabase(path("c.vtc"));
    db->RunStatement(campaign::linksTableStatement());
    EXPECT_EQ(count(*db, QStringLiteral("PRAGMA trusted_schema")), 0);
    // Defensive mode: the schema cannot be edited as a table, which is how a crafted file is made.
    db->RunStatement(QStringLiteral("PRAGMA writable_schema = ON"));
    EXPECT_THROW(db->RunStatement(QStringLiteral("UPDATE sqlite_master SET sql = 'CREATE TABLE links (x)' "
                                                 "WHERE name = 'links'")),
                 ESQLiteException);
    EXPECT_TRUE(db->HasTable(QStringLiteral("links")));
}
