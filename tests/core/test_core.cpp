// The core's rules, used as the command line uses them: a campaign file, a program folder, no window.
#include "campaign/Campaign.h"
#include "campaign/CampaignSchema.h"
#include "campaign/WorkingCopy.h"
#include "db/ManagementDb.h"
#include "db/SQLiteTable.h"
#include "export/Exporter.h"
#include "import/DomainSet.h"
#include "import/Importer.h"
#include "platform/Paths.h"
#include "reference/Categories.h"
#include "review/SiteFilter.h"

#include <QFile>
#include <QFileDevice>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// An unreadable or missing file gives empty bytes, so such a file compares equal to an empty one.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ASSERT here only returns from this helper; the calling test carries on after a failed open.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Builds a path from the fixtures folder compiled into the test, plus "/import/" and the name.
QString fixture(const char* name) {
    return QStringLiteral(VANTOREL_FIXTURES "/import/") + QString::fromUtf8(name);
}

// Each test gets its own temporary folder as the program folder and a management database there.
// openOrCreate returns an empty string on success.
class Core : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        platform::setAppDir(dir.path());
        ASSERT_EQ(management::openOrCreate(management, management::databasePath()), QString());
    }
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    // The count is read through the alias n given in the query.
    qint64 count(campaign::Campaign& c) const {
        return c.db()
            ->RunQuery(QStringLiteral("SELECT COUNT(*) AS n FROM links"))
            ->FieldInteger(QStringLiteral("n"));
    }
    // Imports a report with the configuration its header names, as the import window does.
    importing::Counts import(campaign::Campaign& c, const QString& report) {
        // The steps run in this order: the known domains are loaded, the report is opened so its
        // header can be read, the import configuration is looked up by that header in the
        // management database, and then the import runs. The counts of that run are returned.
        importing::Importer importer(*c.db());
        importer.loadKnownDomains();
        QString header;
        EXPECT_EQ(importer.open(report, &header), importing::Importer::Opened::Ok);
        ImportConfig config;
        EXPECT_TRUE(importing::lookupType(*management, header, &config)) << header.toStdString();
        EXPECT_EQ(importer.run(config), importing::Importer::Outcome::Done);
        return importer.counts();
    }
    QTemporaryDir dir;
    std::unique_ptr<TSQLiteDatabase> management;
};

TEST_F(Core, ACampaignFileIsCreatedWithItsTableAndTracksChanges) {
    campaign::Campaign c;
    ASSERT_EQ(c.open(path("new.vtc")), QString());
    EXPECT_TRUE(c.db()->HasTable(QStringLiteral("links")));
    // The spy records every modifiedChanged emission with its bool argument.
    QSignalSpy spy(&c, &campaign::Campaign::modifiedChanged);
    c.setModified(true);
    c.setModified(true);
    c.setModified(false);
    // Setting true twice emits once, and going back to false emits again: two emissions in all.
    ASSERT_EQ(spy.count(), 2); // a change is told once
    EXPECT_EQ(spy[0][0].toBool(), true);
    EXPECT_EQ(spy[1][0].toBool(), false);
}

TEST_F(Core, NewOpenAndSaveKeepEveryFileThatIsNotTheirs) {
    const QString workingCopy = path("temp1.db");
    campaign::Campaign c;
    // startNew creates an empty campaign in the working copy, and the fixture adds two rows. The
    // modified flag is then set so that later checks can show that a refused open leaves it as it
    // was.
    ASSERT_EQ(c.startNew(workingCopy).result, campaign::Campaign::NewCampaign::Result::Created);
    EXPECT_EQ(import(c, fixture("seo_profiler.csv")).added, 2);
    c.setModified(true);

    // Saving onto a read-only file is refused and leaves it byte for byte.
    writeAll(path("locked.vtc"), "old bytes");
    // With the owner's write permission removed, saveTo returns its error text and leaves the file
    // untouched. An empty string means success, as in the save to saved.vtc that follows.
    QFile::setPermissions(path("locked.vtc"), QFileDevice::ReadOwner);
    const QString refused = c.saveTo(path("locked.vtc"), workingCopy);
    EXPECT_TRUE(refused.startsWith(QStringLiteral("Error Saving File - please try again.\r\n")))
        << refused.toStdString();
    EXPECT_EQ(readAll(path("locked.vtc")), QByteArray("old bytes"));
    ASSERT_EQ(c.saveTo(path("saved.vtc"), workingCopy), QString());

    // A file that is no campaign is refused before it replaces the working copy.
    writeAll(path("junk.vtc"), QByteArray(4096, 'x'));
    const auto junk = c.openFile(path("junk.vtc"), workingCopy);
    EXPECT_FALSE(junk.replaced);
    EXPECT_TRUE(junk.message.startsWith(QStringLiteral("Error Opening File - please try again.\r\n")));
    EXPECT_EQ(count(c), 2);
    EXPECT_TRUE(c.isModified());

    // New empties the working copy; opening the saved file brings its records back, unmodified.
    ASSERT_EQ(c.startNew(workingCopy).result, campaign::Campaign::NewCampaign::Result::Created);
    EXPECT_EQ(count(c), 0);
    const auto opened = c.openFile(path("saved.vtc"), workingCopy);
    EXPECT_TRUE(opened.replaced);
    EXPECT_EQ(opened.message, QString());
    EXPECT_EQ(count(c), 2);
    EXPECT_FALSE(c.isModified());
}

TEST_F(Core, ADamagedWorkingCopyIsSetAsideByNew) {
    const QString workingCopy = path("temp1.db");
    // The working copy holds plain text, not a database.
    writeAll(workingCopy, "this is text, not a database");
    campaign::Campaign c;
    const auto made = c.startNew(workingCopy);
    EXPECT_EQ(made.result, campaign::Campaign::NewCampaign::Result::Created);
    EXPECT_TRUE(made.setAside);
    // startNew moves the damaged file, bytes unchanged, to damagedWorkingCopyPath, reports
    // setAside, and creates a fresh working copy with a links table.
    EXPECT_EQ(readAll(campaign::damagedWorkingCopyPath()), QByteArray("this is text, not a database"));
    EXPECT_TRUE(c.db()->HasTable(QStringLiteral("links")));
}

TEST_F(Core, FilterStatementsOfTheSiteListAndTheExport) {
    using review::SiteFilter;
    // The expected statements are compared character for character, double spaces included. An
    // empty filter gives no WHERE clause, only a trailing space. Category ids become "IN (…)"; the
    // flag adds "FoundKeyText = 1"; the text becomes a LIKE with its quote doubled, so o'neil
    // gives '%o''neil%'. The last two fields are appended as they are, joined with AND.
    const struct {
        SiteFilter filter;
        const char* sql;
    } sites[] = {
        {{{}, false, {}, {}, {}}, "SELECT ID, SourceDomain FROM links "},
        {{{"1", "3"}, true, "news", {}, {}},
         "SELECT ID, SourceDomain FROM links  WHERE Category IN (1,3)  AND FoundKeyText = 1 AND SourceDomain "
         "LIKE "
         "'%news%'"},
        {{{}, true, "o'neil", {}, {}},
         "SELECT ID, SourceDomain FROM links  WHERE FoundKeyText = 1 AND SourceDomain LIKE '%o''neil%'"},
        {{{}, false, "x", {}, {}}, "SELECT ID, SourceDomain FROM links  WHERE SourceDomain LIKE '%x%'"},
        {{{"2"}, false, {}, "ID IN (7)", {}},
         "SELECT ID, SourceDomain FROM links  WHERE Category IN (2)  AND ID IN (7)"},
        {{{}, false, {}, "ID IN (7)", {}}, "SELECT ID, SourceDomain FROM links  WHERE ID IN (7)"},
        {{{}, false, {}, {}, "ID IN (SELECT LinkID FROM contacts)"},
         "SELECT ID, SourceDomain FROM links  WHERE ID IN (SELECT LinkID FROM contacts)"},
        {{{"2"}, false, {}, "ID IN (7)", "ID IN (SELECT LinkID FROM contacts)"},
         "SELECT ID, SourceDomain FROM links  WHERE Category IN (2)  AND ID IN (7) AND ID IN (SELECT LinkID FROM "
         "contacts)"},
    };
    for (const auto& c : sites)
        EXPECT_EQ(review::siteFilterStatement(c.filter), QString::fromUtf8(c.sql));
    // exportStatement returns "COUNT(*) AS Num" when its second argument is true and "SELECT *"
    // when it is false. The WHERE clause is built as in the site list.
    EXPECT_EQ(
        exporting::exportStatement({{"1"}, true}, true),
        QStringLiteral("SELECT COUNT(*) AS Num FROM links  WHERE Category IN (1)  AND FoundKeyText = 1"));
    EXPECT_EQ(exporting::exportStatement({{}, true}, false),
              QStringLiteral("SELECT * FROM links  WHERE FoundKeyText = 1"));
}

TEST_F(Core, AnExportIsReadBackAsTheSameRecords) {
    campaign::Campaign c;
    ASSERT_EQ(c.open(path("a.vtc")), QString());
    import(c, fixture("seo_profiler.csv"));
    import(c, fixture("majestic_bom.csv"));
    // A note holding a quote, a comma and a CRLF tests that the export quotes fields so that the
    // import reads them back.
    c.db()->RunStatement(QStringLiteral("UPDATE links SET Notes = ? WHERE ID = 1"),
                         {QStringLiteral("say \"hi\",\r\nthen go")});
    const exporting::Result r = exporting::exportRecords(*c.db(), {}, path("out.csv"));
    ASSERT_EQ(r.status, exporting::Result::Status::Written) << r.message.toStdString();
    const QByteArray written = readAll(path("out.csv"));
    EXPECT_TRUE(written.startsWith(exporting::headerLine().toUtf8() + "\r\n"));

    campaign::Campaign back;
    ASSERT_EQ(back.open(path("b.vtc")), QString());
    // The exported file is imported like any report: its header line must name a known import
    // configuration. Exactly as many records must be added as were written.
    const importing::Counts counts = import(back, path("out.csv"));
    EXPECT_EQ(counts.added, r.records);
    // The two campaigns are compared by their sorted SourceDomain lists.
    auto domains = [](campaign::Campaign& x) {
        QStringList out;
        auto t = x.db()->RunQuery(QStringLiteral("SELECT SourceDomain FROM links ORDER BY SourceDomain"));
        for (int i = 0; i < t->RowCount(); ++i, t->NextRow())
            out << t->FieldText(QStringLiteral("SourceDomain"));
        return out;
    };
    EXPECT_EQ(domains(back), domains(c));

    // A target the system refuses keeps its bytes, and the message says why.
    writeAll(path("locked.csv"), "keep");
    // With the owner's write permission removed, the export reports WriteFailed and the file keeps
    // its four bytes.
    QFile::setPermissions(path("locked.csv"), QFileDevice::ReadOwner);
    const exporting::Result refused = exporting::exportRecords(*c.db(), {}, path("locked.csv"));
    EXPECT_EQ(refused.status, exporting::Result::Status::WriteFailed);
    EXPECT_TRUE(refused.message.startsWith(
        QStringLiteral("Unable to Write to File - please check File Permissions.\r\n")));
    EXPECT_EQ(readAll(path("locked.csv")), QByteArray("keep"));
}

// The export writes each value as the program has always written it, whatever SQLite holds: reals,
// blobs, bytes that are no UTF-8, a NUL inside a text, and values the two columns translate.
TEST_F(Core, AnExportWritesEveryKindOfValueAsText) {
    campaign::Campaign c;
    ASSERT_EQ(c.open(path("kinds.vtc")), QString());
    // The first row stores values of several SQLite types: NULL, text with an accented letter and
    // quotes, a blob containing the byte FF, text holding a NUL, a lone byte C3 cast to text, the
    // real 1.5, text with a comma, quotes and a CRLF, the real 1e20, and the real -2.0. The second
    // row holds a real in Alexa and the text 'other' in FoundKeyText.
    c.db()->RunStatement(QStringLiteral(
        "INSERT INTO links (DateLinkFound, SourceURL, SourceDomain, DestinationURL, AnchorText, LinkAge, Category, "
        "Notes, LiveURL, Alexa, Backlinks, Description, FoundKeyText) VALUES (NULL, 'http://\u00e9.example/\"q\"', "
        "x'41FF42', CAST(x'610062' AS TEXT), CAST(x'C3' AS TEXT), '', 1.5, NULL, 'a,''b''\r\nc', '50000000', 1e20, "
        "'\"\"', -2.0)"));
    c.db()->RunStatement(QStringLiteral(
        "INSERT INTO links (SourceDomain, Category, Alexa, Backlinks, FoundKeyText) VALUES ('x', 2, 50000001.0, "
        "-1, 'other')"));
    const exporting::Result r = exporting::exportRecords(*c.db(), {}, path("kinds.csv"));
    ASSERT_EQ(r.status, exporting::Result::Status::Written) << r.message.toStdString();
    EXPECT_EQ(r.records, 2);
    // The length 127 is given because the literal holds a NUL, which would otherwise end it early.
    // Bytes that are not UTF-8 become EF BF BD, and the NUL of "a\0b" is kept. 1.5 stays 1.5, 1e20
    // is written "1e+20", and -2.0 in FoundKeyText becomes "Unable to View". Alexa '50000000' is
    // written "0" and 50000001.0 is written "Not Checked". 'other' is written as it is.
    const QByteArray expected =
        exporting::headerLine().toUtf8() + "\r\n" +
        QByteArray("\"\",\"http://\xC3\xA9.example/\"\"q\"\"\",\"A\xEF\xBF\xBD" "B\",\"a\0b\",\"\xEF\xBF\xBD\",\"\","
                   "\"\",\"\",\"\",\"\",\"1.5\",\"\",\"a,'b'\r\nc\",\"0\",\"1e+20\",\"\",\"\",\"\"\"\"\"\","
                   "\"Unable to View\"\r\n",
                   127) +
        "\"\",\"\",\"x\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"2\",\"\",\"\",\"Not Checked\",\"-1\",\"\",\"\",\"\","
        "\"other\"\r\n";
    EXPECT_EQ(readAll(path("kinds.csv")), expected);
}

// The import's set of known domains: exact membership through growth, removal and reuse, for keys
// that differ only in one byte, in their length, or are not ASCII.
TEST(DomainSet, HoldsExactlyWhatWasInsertedAndNotRemoved) {
    importing::DomainSet set;
    // 200000 keys force the set's table to grow many times while they are inserted.
    const int n = 200000; // the table grows many times on the way
    for (int i = 0; i < n; ++i)
        set.insert(QStringLiteral("www.site%1.example.com").arg(i));
    // A key inserted a second time must not raise the size.
    set.insert(QStringLiteral("www.site1.example.com")); // once only
    EXPECT_EQ(set.size(), n);
    int missing = 0, extra = 0;
    for (int i = 0; i < n; ++i) {
        missing += !set.contains(QStringLiteral("www.site%1.example.com").arg(i));
        extra += set.contains(QStringLiteral("www.site%1.example.co").arg(i)) +
                 set.contains(QStringLiteral("www.site%1.example.comm").arg(i)) +
                 set.contains(QStringLiteral("site%1.example.com").arg(i));
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(extra, 0);

    // The extra keys are the empty string, a non-ASCII name next to its ASCII look-alike, and a
    // key of 70000 characters, longer than 65535. Each is checked against a neighbour that must
    // stay absent.
    const QString umlaut = QStringLiteral("b\u00fccher.example"), longest = QString(70000, QLatin1Char('a'));
    const struct {
        QString key;
        QString neighbour; // not in the set
    } cases[] = {
        {QString(), QStringLiteral(" ")},
        {umlaut, QStringLiteral("bucher.example")},
        {longest, QString(70000, QLatin1Char('a')) + QLatin1Char('b')},
    };
    for (const auto& c : cases) {
        set.insert(c.key);
        EXPECT_TRUE(set.contains(c.key)) << c.key.left(20).toStdString();
        EXPECT_FALSE(set.contains(c.neighbour)) << c.neighbour.left(20).toStdString();
    }
    // remove reports true only for the first removal of a key.
    EXPECT_TRUE(set.remove(umlaut));
    EXPECT_FALSE(set.remove(umlaut));
    EXPECT_FALSE(set.contains(umlaut));
    EXPECT_TRUE(set.contains(QStringLiteral("www.site77.example.com")));
    set.insert(umlaut); // in again after its removal
    EXPECT_TRUE(set.contains(umlaut));
    // n plus the empty key, the reinserted umlaut key and the long key.
    EXPECT_EQ(set.size(), n + 3);
    // clear leaves the set empty, with no member and a size of 0.
    set.clear();
    EXPECT_FALSE(set.contains(QStringLiteral("www.site1.example.com")));
    EXPECT_EQ(set.size(), 0);
}

TEST_F(Core, CategoriesComeInNameOrderWithoutUnusableIds) {
    // A hand-made table whose IDs are text: a row that cannot be addressed is left out.
    auto db = TSQLiteDatabase::OpenDatabase(path("hand-made.db"));
    // The IDs are stored as text, so rows like '1 OR 1=1' or NULL can occur.
    db->RunStatement(QStringLiteral("CREATE TABLE categories (ID TEXT, Category TEXT)"));
    db->RunStatement(
        QStringLiteral("INSERT INTO categories VALUES ('5','Beta'),('1 OR 1=1','Alpha'),('1','charlie'),"
                       "(NULL,'Delta')"));
    // Only rows whose ID reads as a plain integer are kept, so 'Alpha' and 'Delta' drop out. The
    // rest come in name order: Beta (5), then charlie (1).
    const auto list = reference::readCategories(*db);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].id, 5);
    EXPECT_EQ(list[0].name, QStringLiteral("Beta"));
    EXPECT_EQ(list[1].id, 1);
    EXPECT_EQ(list[1].name, QStringLiteral("charlie"));
    // Category 4 is protected; category 5 is not.
    EXPECT_TRUE(reference::isProtectedCategory(4));
    EXPECT_FALSE(reference::isProtectedCategory(5));
}

} // namespace
