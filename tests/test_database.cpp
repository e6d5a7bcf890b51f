// The database layer and the management database.
#include "db/ManagementDbView.h"
#include "db/SQLiteTable.h"
#include "support/AppFixture.h"

#include <QTemporaryDir>

namespace {

// Each test gets a fresh temporary folder with its own t.db. `dir` is declared before `db`, so the
// folder exists when OpenDatabase runs. Members are destroyed in reverse order, so the database is
// closed before the folder is removed.
struct Db : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<TSQLiteDatabase> db = TSQLiteDatabase::OpenDatabase(dir.filePath(QStringLiteral("t.db")));
};

// Runs fn and returns the message of the ESQLiteException it throws. If nothing is thrown it
// returns "(no error)", so a call that should have failed shows up as a mismatch in EXPECT_EQ.
// Exceptions of any other type are not caught here.
QString errorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const ESQLiteException& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

} // namespace

// Each value goes in through a ? parameter and is read back from the row last_insert_rowid()
// points at. Text that spells a column name, contains both kinds of quotes or holds CR LF must
// come back exactly as typed. The lowercase "notes" also shows that field lookup ignores case.
TEST_F(Db, BoundValuesThatSpellColumnNamesAreStoredAsTyped) {
    db->RunStatement(QStringLiteral("CREATE TABLE links (ID INTEGER PRIMARY KEY, Notes TEXT)"));
    for (const QString& v : {QStringLiteral("ID"), QStringLiteral("Notes"), QStringLiteral("say \"hi\" 'x'"),
                             QStringLiteral("line1\r\nline2")}) {
        db->RunStatement(QStringLiteral("INSERT INTO links (Notes) VALUES (?)"), {v});
        auto t = db->RunQuery(QStringLiteral("SELECT Notes FROM links WHERE ID = last_insert_rowid()"));
        EXPECT_EQ(t->FieldText(QStringLiteral("notes")), v);
    }
}

// A NULL reads as an empty QString from FieldText and as 0 from FieldInteger. An integer read as
// text gives its decimal digits. "B" and "num" find columns named b and Num, because lookups
// ignore case.
TEST_F(Db, ResultsReadNullsAndIntegersAsCallersExpect) {
    auto t = db->RunQuery(QStringLiteral("SELECT NULL AS a, 50000001 AS b, COUNT(*) AS Num"));
    EXPECT_EQ(t->FieldText(QStringLiteral("a")), QString());
    EXPECT_EQ(t->FieldText(QStringLiteral("B")), QStringLiteral("50000001"));
    EXPECT_EQ(t->FieldInteger(QStringLiteral("a")), 0);
    EXPECT_EQ(t->FieldInteger(QStringLiteral("num")), 1);
}

// Each case must throw with exactly this message. A message from executing SQL joins four parts
// with CR: the layer's own line, the SQLite result code with its text, the statement in quotes,
// and SQLite's detail. `empty` has no rows and `one` has a single row. The order of the cases
// matters: the missing-field case on `one` must run while it still sits on its row, before the
// last case's NextRow moves it past the end.
TEST_F(Db, FailuresCarryTheLayersMessages) {
    db->RunStatement(QStringLiteral("CREATE TABLE t (x UNIQUE)"));
    db->RunStatement(QStringLiteral("INSERT INTO t VALUES (1)"));
    auto empty = db->RunQuery(QStringLiteral("SELECT x FROM t WHERE x = 2"));
    auto one = db->RunQuery(QStringLiteral("SELECT x FROM t"));
    const struct {
        std::function<void()> run;
        QString expected;
    } cases[] = {
        {[&] { db->RunQuery(QStringLiteral("SELEC nonsense")); },
         QStringLiteral("Error executing SQL.\rError [1]: SQL error or missing database.\r\"SELEC nonsense\": near "
                        "\"SELEC\": syntax error")},
        {[&] { db->RunStatement(QStringLiteral("INSERT INTO t VALUES (1)")); },
         QStringLiteral("Error executing SQL statement.\rError [19]: Abort due to contraint violation.\r\"INSERT INTO t "
                        "VALUES (1)\": UNIQUE constraint failed: t.x")},
        {[&] { db->RunStatement(QStringLiteral("  ")); }, QStringLiteral("Could not prepare SQL statement")},
        {[&] { empty->FieldText(QStringLiteral("x")); }, QStringLiteral("Field x Not found. Empty dataset")},
        {[&] { one->FieldText(QStringLiteral("y")); }, QStringLiteral("Field not found in dataset: y")},
        {[&] { one->NextRow(); one->FieldText(QStringLiteral("x")); }, QStringLiteral("Table is at End of File")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf(c.run), c.expected);
    // A text value such as 'abc' is rejected by FieldInteger rather than read as 0.
    auto text = db->RunQuery(QStringLiteral("SELECT 'abc' AS v"));
    EXPECT_EQ(errorOf([&] { text->FieldInteger(QStringLiteral("v")); }), QStringLiteral("Not an integer or numeric field"));
}

// "categories" finds the table created as Categories; a table that was never created gives false.
TEST_F(Db, HasTableIgnoresCase) {
    db->RunStatement(QStringLiteral("CREATE TABLE Categories (x)"));
    EXPECT_TRUE(db->HasTable(QStringLiteral("categories")));
    EXPECT_FALSE(db->HasTable(QStringLiteral("links")));
}

// Opening a folder path throws. The message starts with the quoted path and " : ", followed by the
// reason.
TEST_F(Db, OpeningAFolderFailsWithTheOpenMessage) {
    const QString msg = errorOf([&] { TSQLiteDatabase::OpenDatabase(dir.path()); });
    EXPECT_TRUE(msg.startsWith(QStringLiteral("Failed to open database \"") + dir.path() + QStringLiteral("\" : ")))
        << msg.toStdString();
}

class Management : public AppFixture {};

// A first call creates and seeds both tables: four import configurations with IDs 1 to 4 and
// fourteen categories. Each row of cols holds the expected Col1 to Col10 values for the
// configuration at that index, in ID order. Only rows 0 and 3 also have their Identifier text
// checked.
TEST_F(Management, FirstStartSeedsConfigurationsAndCategoriesInOrder) {
    std::unique_ptr<TSQLiteDatabase> db;
    ASSERT_TRUE(OpenOrCreateManagementDB(db));
    auto c = db->RunQuery(QStringLiteral("SELECT * FROM importConfigs ORDER BY ID"));
    ASSERT_EQ(c->RowCount(), 4);
    const QStringList names = {QStringLiteral("SEO Profiler"), QStringLiteral("SEO Profiler - Opportunities"),
                               QStringLiteral("Majestic SEO"), QStringLiteral("Vantorel")};
    const int cols[4][10] = {{0, 1, 2, 4, 6, 10, 15, 16, 18, 19},
                             {0, 1, 2, 4, 5, -1, 10, 11, 12, -1},
                             {5, 2, -1, 0, -1, -1, 6, -1, -1, -1},
                             {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}};
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(c->FieldInteger(QStringLiteral("ID")), r + 1);
        EXPECT_EQ(c->FieldText(QStringLiteral("Name")), names[r]);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(c->FieldInteger(QStringLiteral("Col%1").arg(i + 1)), cols[r][i]) << r << " col " << i;
        if (r == 0) {
            EXPECT_TRUE(c->FieldText(QStringLiteral("Identifier"))
                            .startsWith(QStringLiteral("\"found_date\",\"source_url\",\"source_domain\"")));
            EXPECT_TRUE(c->FieldText(QStringLiteral("Identifier")).endsWith(QStringLiteral("\"flag_within_noscript\"")));
        }
        if (r == 3) {
            EXPECT_EQ(c->FieldText(QStringLiteral("Identifier")),
                      QStringLiteral("\"DateLinkFound\",\"SourceURL\",\"SourceDomain\",\"DestinationURL\",\"AnchorText\","
                                     "\"LinkAge\",\"FlagMetaNoFollow\",\"FlagMetaNoIndex\",\"FlagRelNoFollow\","
                                     "\"FlagRefNoReferrer\",\"Category\",\"Notes\",\"LiveURL\",\"Alexa\",\"Backlinks\","
                                     "\"Reach\",\"Delta\",\"Description\",\"FoundKeyText\""));
        }
        c->NextRow();
    }
    auto cats = db->RunQuery(QStringLiteral("SELECT * FROM categories ORDER BY ID"));
    ASSERT_EQ(cats->RowCount(), 14);
    EXPECT_EQ(cats->FieldText(QStringLiteral("Category")), QStringLiteral("Unreviewed"));
    // Thirteen steps from the first row land on the fourteenth and last, which must be ID 14.
    for (int i = 0; i < 13; ++i)
        cats->NextRow();
    EXPECT_EQ(cats->FieldInteger(QStringLiteral("ID")), 14);
    EXPECT_EQ(cats->FieldText(QStringLiteral("Category")), QStringLiteral("Skip Site"));
}

// The inner block creates an empty importConfigs table and closes its handle at the closing brace,
// releasing the file before OpenOrCreateManagementDB opens it. The table that already exists keeps
// its zero rows. The missing categories table is created and gets all 14 seeded rows.
TEST_F(Management, ExistingTablesAreNeverReseededAndMissingOnesAreAdded) {
    {
        auto db = TSQLiteDatabase::OpenDatabase(path(QStringLiteral("management.db")));
        db->RunStatement(QStringLiteral("CREATE TABLE importConfigs ([ID] INTEGER PRIMARY KEY, Name)"));
    }
    std::unique_ptr<TSQLiteDatabase> db;
    ASSERT_TRUE(OpenOrCreateManagementDB(db));
    EXPECT_EQ(db->RunQuery(QStringLiteral("SELECT COUNT(*) AS n FROM importConfigs"))->FieldInteger(QStringLiteral("n")), 0);
    EXPECT_EQ(db->RunQuery(QStringLiteral("SELECT COUNT(*) AS n FROM categories"))->FieldInteger(QStringLiteral("n")), 14);
}

// 4096 bytes of 'x' are not a SQLite file, so the call returns false. Exactly one message is
// shown, and it starts with the write-failure text.
TEST_F(Management, AFileThatIsNoDatabaseIsReportedAsAWriteFailure) {
    writeFile(path(QStringLiteral("management.db")), QByteArray(4096, 'x'));
    std::unique_ptr<TSQLiteDatabase> db;
    EXPECT_FALSE(OpenOrCreateManagementDB(db));
    const QStringList shown = ui.takeTexts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(
        QStringLiteral("Error Writing to Management Database - please contact tech support.\r\n")));
}
