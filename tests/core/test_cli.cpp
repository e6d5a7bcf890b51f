// vantorel-cli as a script runs it: the built executable on fixture files, its output and exit status.
#include "campaign/CampaignSchema.h"
#include "db/SQLiteTable.h"
#include "support/HttpServer.h"
#include "Golden.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace {

// Result of one run; status stays -1 when the process crashed, was killed or never finished, so no
// test mistakes that for a real exit code.
struct CliRun {
    int status = -1;
    QString out, err;
};

// Each test gets a fresh temporary folder that is both the working folder and the program folder,
// so no run touches the user's own files.
class Cli : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Prepends --program-dir with the temporary folder to every run, so each command seeds and
    // uses management.db there; a run longer than 60 s fails the test but its output is still read
    // and returned.
    CliRun cli(const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(VANTOREL_CLI),
                QStringList{QStringLiteral("--program-dir"), dir.path()} + args);
        EXPECT_TRUE(p.waitForFinished(60000)) << "vantorel-cli did not end";
        CliRun r;
        // A crash or kill maps to -1, which matches none of the expected statuses 0, 1, 2 or 130.
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    // Fixture reports live under the build's fixture folder in import/; the macro is pasted in as
    // a string literal.
    static QString fixture(const char* name) {
        return QStringLiteral(VANTOREL_FIXTURES "/import/") + QString::fromUtf8(name);
    }
    QTemporaryDir dir;
};

TEST_F(Cli, ImportPrintsTheWindowsCountersPerFileWithOneKnownDomainList) {
    const CliRun r = cli(
        {QStringLiteral("import"), path("c.vtc"), fixture("seo_profiler.csv"), fixture("majestic_bom.csv")});
    // The standard error is printed on failure, as it holds the program's own message.
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // The window's figures for these files: 3 read, 1 duplicate, 2 new; then the Majestic report
    // against the domains the first one added.
    const QStringList expected{fixture("seo_profiler.csv"),
                               QStringLiteral("Layout: SEO Profiler"),
                               QStringLiteral("Records Processed: 3"),
                               QStringLiteral("Duplicate Domains Found: 1"),
                               QStringLiteral("New Domains Found: 2"),
                               fixture("majestic_bom.csv"),
                               QStringLiteral("Layout: Majestic SEO")};
    // Blank lines are dropped, so only the printed lines themselves are compared.
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The Majestic report must print at least its three figure lines after the layout; only the
    // first seven lines are compared exactly.
    ASSERT_GE(lines.size(), expected.size() + 3);
    EXPECT_EQ(lines.mid(0, expected.size()), expected);
    EXPECT_TRUE(QFile::exists(path("management.db"))) << "the program folder is seeded as at start-up";

    const CliRun info = cli({QStringLiteral("info"), path("c.vtc")});
    ASSERT_EQ(info.status, 0) << info.err.toStdString();
    const QStringList infoLines = info.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(infoLines.isEmpty());
    // The text after the first space is read as the count, e.g. "Records: 5" gives 5; the next
    // check then proves the line holds nothing else, as a non-number would read as 0 and not
    // match.
    const qint64 records = infoLines.first().section(QLatin1Char(' '), 1).toLongLong();
    EXPECT_EQ(infoLines.first(), QStringLiteral("Records: ") + QString::number(records));
    // The first file alone added 2 domains, so at least 3 means the second file added to them.
    EXPECT_GE(records, 3);
    // Every stored record is still uncategorised after an import, so Category 1 and the
    // submittable count both equal the total.
    EXPECT_TRUE(infoLines.contains(QStringLiteral("Category 1 Unreviewed: ") + QString::number(records)));
    EXPECT_TRUE(infoLines.contains(QStringLiteral("Category 3 Link LIVE!: 0")));
    EXPECT_TRUE(infoLines.contains(QStringLiteral("Submittable TBC: ") + QString::number(records)));
}

TEST_F(Cli, ImportRecognisesTodaysReportsAndPrintsTheLayout) {
    const struct {
        const char* file;
        const char* layout;
        int processed, duplicates, added;
    } cases[] = {
        {"ahrefs_backlinks.csv", "Ahrefs Backlinks", 3, 1, 2},
        {"ahrefs_referring_domains.csv", "Ahrefs Referring Domains", 3, 1, 1},
        {"semrush_backlinks.csv", "Semrush Backlinks", 3, 1, 2},
        {"semrush_referring_domains.csv", "Semrush Referring Domains", 2, 0, 2},
        {"majestic_backlinks.csv", "Majestic Backlinks", 3, 1, 2},
        {"majestic_semicolon.csv", "Majestic SEO", 2, 0, 2},
        {"search_console_latest_links.csv", "Search Console Latest Links", 3, 1, 2},
        {"search_console_top_linking_sites.csv", "Search Console Top Linking Sites", 2, 0, 2},
        {"search_console_sample_links.csv", "Search Console Sample Links", 2, 1, 1},
    };
    // Numbering the campaigns gives each case its own empty campaign, so the counts depend on that
    // one file only.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString campaign = path("c") + QString::number(++n) + QStringLiteral(".vtc");
        const CliRun r = cli({QStringLiteral("import"), campaign, fixture(c.file)});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // E.g. ahrefs_referring_domains reads 3 with 1 duplicate and 1 new, so 3 > 2 and "Lost
        // Links Skipped: 1" is expected; ahrefs_backlinks reads 3 = 1 + 2 and gets no such line.
        QStringList expected{fixture(c.file), QStringLiteral("Layout: ") + QString::fromUtf8(c.layout),
                                   QStringLiteral("Records Processed: %1").arg(c.processed),
                                   QStringLiteral("Duplicate Domains Found: %1").arg(c.duplicates),
                                   QStringLiteral("New Domains Found: %1").arg(c.added)};
        // A lost link is counted apart, and only where there is one.
        if (c.processed > c.duplicates + c.added)
            expected << QStringLiteral("Lost Links Skipped: %1").arg(c.processed - c.duplicates - c.added);
        // The whole output must match, so any extra line fails the case.
        EXPECT_EQ(lines, expected);
        const CliRun info = cli({QStringLiteral("info"), campaign});
        // The campaign was empty before, so its record count is the number of new domains.
        EXPECT_TRUE(info.out.startsWith(QStringLiteral("Records: %1\n").arg(c.added)))
            << info.out.toStdString();
    }
}

TEST_F(Cli, ExportWritesWhatTheImportReadsBack) {
    // This report gives 2 new domains, all stored in Category 1.
    ASSERT_EQ(cli({QStringLiteral("import"), path("a.vtc"), fixture("seo_profiler.csv")}).status, 0);
    const CliRun none = cli({QStringLiteral("export"), path("a.vtc"), path("x.csv"),
                             QStringLiteral("--category"), QStringLiteral("3")});
    // Category 3 holds nothing after a plain import, so the export fails with status 1 and creates
    // no file.
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err.trimmed(), QStringLiteral("No matching records!"));
    EXPECT_FALSE(QFile::exists(path("x.csv")));

    const CliRun r = cli({QStringLiteral("export"), path("a.vtc"), path("out.csv")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // With no category option both imported records are written.
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("2 records exported to file."));
    const CliRun back = cli({QStringLiteral("import"), path("b.vtc"), path("out.csv")});
    ASSERT_EQ(back.status, 0) << back.err.toStdString();
    // Reimporting the exported file into a new campaign yields the same two domains.
    EXPECT_TRUE(back.out.contains(QStringLiteral("New Domains Found: 2")));
    const CliRun all =
        cli({QStringLiteral("export"), path("b.vtc"), path("again.csv"), QStringLiteral("--all-categories")});
    ASSERT_EQ(all.status, 0) << all.err.toStdString();
    QFile first(path("out.csv")), second(path("again.csv"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
    // Byte-for-byte equality shows that an export, imported again and exported again, comes out
    // unchanged.
    EXPECT_EQ(first.readAll(), second.readAll());
}

// Usage errors end with status 2 and failures at run time with 1; each expected message need only
// be part of standard error, and the empty one matches any.
TEST_F(Cli, BadUsageAndFailuresHaveTheirStatus) {
    const struct {
        const char* name;
        QStringList args;
        int status;
        const char* err; // a part of standard error
    } cases[] = {
        {"no command", {}, 2, ""},
        {"unknown command", {"fly"}, 2, "unknown command fly"},
        {"missing argument", {"export", "a.vtc"}, 2, "Expected CAMPAIGN.vtc OUT.csv"},
        {"unknown option", {"info", "a.vtc", "--colour"}, 2, "Unknown option 'colour'"},
        {"not a category", {"export", "a.vtc", "o.csv", "--category", "1 OR 1=1"}, 2, "not a category ID"},
        {"bad connections", {"find", "a.vtc", "--connections", "0"}, 2, "--connections takes a whole number"},
        {"bad proxy", {"find", "a.vtc", "--proxy", "ftp://x"}, 2, "The proxy must be"},
        {"bad time-out", {"verify", "a.vtc", "--timeout", "0"}, 2, "--timeout takes a whole number from 1"},
        {"missing campaign", {"info", "missing.vtc"}, 1, "Unable to open file missing.vtc"},
        {"missing report", {"import", "a.vtc", "nowhere.csv"}, 1, "Error Reading File"},
        {"unknown layout", {"import", "a.vtc", "odd.csv"}, 1, "Unable to identify file type: one,two,three"},
    };
    // A header the importer cannot place, quoted back in the "unknown layout" message.
    QFile odd(path("odd.csv"));
    ASSERT_TRUE(odd.open(QIODevice::WriteOnly));
    odd.write("one,two,three\r\n1,2,3\r\n");
    odd.close();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.err))) << r.err.toStdString();
    }
    // Help for a command needs no campaign, goes to standard output and ends with status 0.
    const CliRun help = cli({QStringLiteral("import"), QStringLiteral("--help")});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: vantorel-cli [--program-dir DIR] import")));
}

TEST_F(Cli, CtrlCStopsAFindKeepsWhatIsDoneAndSaysSo) {
    // Any request line naming /slow gets no answer at all; every other one gets a page with the
    // text the find looks for.
    HttpServer server([](const QByteArray& line) {
        if (line.contains("/slow"))
            return HttpServer::Reply{HttpServer::Behaviour::Silent, {}};
        return HttpServer::ok("<p>Submit URL</p>");
    });
    {
        // The campaign is built directly in the database; the scope closes it before the program
        // opens the file.
        auto db = TSQLiteDatabase::OpenDatabase(path("c.vtc"));
        db->RunStatement(campaign::linksTableStatement());
        // All four rows point at the same server, and FoundKeyText starts at -1 for each.
        for (const char* p : {"/a", "/b", "/slow1", "/slow2"})
            db->RunStatement(QStringLiteral("INSERT INTO links (SourceDomain,Category,Alexa,Backlinks,FoundKeyText) "
                                            "VALUES (?,1,50000001,-1,-1)"),
                             {server.address() + QString::fromLatin1(p)});
    }
    QProcess p;
    // A silence time-out of 300 keeps the two unanswered requests pending far longer than this
    // test waits, so only the interrupt can end the run.
    p.start(QStringLiteral(VANTOREL_CLI), {QStringLiteral("--program-dir"), dir.path(), QStringLiteral("find"),
                                           path("c.vtc"), QStringLiteral("--per-host"), QStringLiteral("8"),
                                           QStringLiteral("--silence-timeout"), QStringLiteral("300")});
    ASSERT_TRUE(p.waitForStarted());
    QElapsedTimer t;
    t.start();
    // The two quick sites are written once their requests went out and came back.
    while (server.requests().size() < 4 && t.elapsed() < 20000)
        QThread::msleep(20);
    // Leaves time for the two answered sites to be written before the interrupt.
    QThread::msleep(500);
    ::kill(pid_t(p.processId()), SIGINT);
    t.restart();
    ASSERT_TRUE(p.waitForFinished(20000));
    // The program must stop well inside its 300 s time-out, showing it drops the pending requests
    // on the interrupt.
    EXPECT_LT(t.elapsed(), 10000);
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    // 130 is 128 plus the signal number 2 of SIGINT, the shell's status for a run ended by Ctrl-C.
    EXPECT_EQ(p.exitCode(), 130);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("Interrupted"))) << err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains(QStringLiteral("Key Phrase Found: 2")));
    auto db = TSQLiteDatabase::OpenDatabase(path("c.vtc"));
    // The two answered sites are stored as found, and the two pending ones keep -1.
    EXPECT_EQ(db->RunQuery(QStringLiteral("SELECT COUNT(*) AS n FROM links WHERE FoundKeyText=1"))
                  ->FieldInteger(QStringLiteral("n")),
              2);
    EXPECT_EQ(db->RunQuery(QStringLiteral("SELECT COUNT(*) AS n FROM links WHERE FoundKeyText=-1"))
                  ->FieldInteger(QStringLiteral("n")),
              2);
}

// vantorel-cli prints for each rule fixture what its golden file says and stores its records.
TEST_F(Cli, RuleFixturesImportAsTheirGoldenFilesSay) {
    // Golden files pair each rule fixture with its expected summary and stored records.
    const auto goldens = ruleFixtures();
    ASSERT_GE(goldens.size(), 7u);
    int n = 0;
    for (const Golden& g : goldens) {
        SCOPED_TRACE(g.report.toStdString());
        // Each golden file imports into its own new campaign.
        const QString campaignFile = path("g") + QString::number(++n) + QStringLiteral(".vtc");
        const CliRun r = cli({QStringLiteral("import"), campaignFile, g.report});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        // The first printed line is the report's path as given.
        EXPECT_EQ(lines.takeFirst(), g.report);
        // An archive names the file each figure comes from.
        for (int i = int(lines.size()) - 1; i >= 0; --i)
            if (lines[i].startsWith(QStringLiteral("File: ")))
                lines.removeAt(i);
        EXPECT_EQ(lines, g.summary);
        auto db = TSQLiteDatabase::OpenDatabase(campaignFile);
        // The records as stored must match the golden file, row by row.
        EXPECT_EQ(storedRecords(*db), g.records);
    }
}

// A report of any layout by its column of linking pages, and the messages for what is no report.
TEST_F(Cli, SourceUrlColumnAndFilesThatAreNoReport) {
    // The file is closed when the lambda ends; a failed write only marks the test failed, and the
    // path is returned anyway.
    auto write = [this](const char* name, const QByteArray& bytes) {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path(name);
    };
    const QString german = write("links_de.csv", "Zuletzt gecrawlt,Verweisende Seite\n2026-09-01,https://Seite.Example.de/A\n"
                                                 "2026-09-02,https://zwei.example.de/\n");
    // The option's column name is given in lower case while the file has "Verweisende Seite", so
    // the match ignores case and the layout line quotes the header as the file writes it.
    const CliRun r = cli({QStringLiteral("import"), QStringLiteral("--source-url-column"),
                          QStringLiteral("verweisende seite"), path("de.vtc"), german});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              (QStringList{german, QStringLiteral("Layout: Source URL column \"Verweisende Seite\""),
                           QStringLiteral("Records Processed: 2"), QStringLiteral("Duplicate Domains Found: 0"),
                           QStringLiteral("New Domains Found: 2")}));
    auto db = TSQLiteDatabase::OpenDatabase(path("de.vtc"));
    // The linking URL is stored as written while its domain is stored in lower case.
    EXPECT_EQ(storedRecords(*db), (QStringList{"|https://Seite.Example.de/A|seite.example.de|||||||",
                                               "|https://zwei.example.de/|zwei.example.de|||||||"}));

    // Forty columns of 16 or 17 characters each make a header of 10*16 + 30*17 = 670 characters,
    // so the message must cut it at 200 and add "...".
    QString longHeader;
    for (int i = 0; i < 40; ++i)
        longHeader += QStringLiteral("column number %1,").arg(i);
    const struct {
        const char* name;
        QStringList args;
        QString err; // all of standard error
    } cases[] = {
        {"no such column", {"--source-url-column", "URL", path("x.vtc"), german},
         "No column \"URL\" in the first line: Zuletzt gecrawlt,Verweisende Seite"},
        {"a PDF", {path("x.vtc"), write("a.csv", "%PDF-1.4\n%\xE2\xE3\n")},
         path("a.csv") + " is a PDF document, please try another"},
        {"binary bytes in the first line",
         {path("x.vtc"), write("b.csv", QByteArray("id\x01\x02\x03\xFF\xFE\x07,x\n1,2\n"))},
         path("b.csv") + " is a binary file, not a text report, please try another"},
        {"a ZIP archive of other files", {path("x.vtc"), QStringLiteral(VANTOREL_FIXTURES "/ranks/tranco.zip")},
         QStringLiteral(VANTOREL_FIXTURES "/ranks/tranco.zip") + " is a ZIP archive with no backlink report inside, please try another"},
        {"a .csv.gz cut short",
         {path("x.vtc"), write("cut.csv.gz", [] {
              // The first 200 bytes of a compressed report, a stream cut short that must be
              // reported as a read error.
              QFile f(QStringLiteral(VANTOREL_FIXTURES "/import/rules/majestic_site_explorer.csv.gz"));
              f.open(QIODevice::ReadOnly);
              return f.readAll().left(200);
          }())},
         "Error Reading File - please ensure it is not open in another application (e.g. Excel): " +
             path("cut.csv.gz")},
        {"a long header quoted to 200 characters", {path("x.vtc"), write("c.csv", longHeader.toUtf8() + "\n1\n")},
         "Unable to identify file type: " + longHeader.left(200) + "..."},
    };
    // Every case ends with status 1, and the trimmed standard error must be the whole expected
    // message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun e = cli(QStringList{QStringLiteral("import")} + c.args);
        EXPECT_EQ(e.status, 1);
        EXPECT_EQ(e.err.trimmed(), c.err);
    }
}

// Peak memory of vantorel-cli run with these arguments, in KiB (its own, not the test's).
long peakKiB(const QStringList& args) {
    // The byte arrays stay alive until execv, as argv points into them; execv needs argv to end
    // with a null pointer.
    std::vector<QByteArray> bytes;
    bytes.push_back(QByteArray(VANTOREL_CLI));
    for (const QString& a : args)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    // Forking and running the program directly lets wait4 report that process's own peak memory.
    const pid_t pid = fork();
    if (pid == 0) {
        // The child's output is discarded, as only its memory is measured.
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execv(argv[0], argv.data());
        // Reached only if execv failed; _exit leaves the child without running the test's exit
        // handlers.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // Returns -1 when the fork or the wait fails or the program did not exit normally.
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status))
        return -1;
    // On Linux ru_maxrss is in KiB.
    return usage.ru_maxrss;
}

// A report or a rank list with one endless line costs what a short line costs: the line is cut
// at a megabyte, never held whole.
TEST_F(Cli, AFiftyMegabyteLineDoesNotMakeMemoryGrow) {
    // 50 << 20 is 52,428,800 bytes, a single line of that length.
    const QByteArray big(50 << 20, 'a');
    auto write = [this](const char* name, const QByteArray& bytes) {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_EQ(f.write(bytes), bytes.size());
        return path(name);
    };
    const QString shortReport = write("short.csv", "Linking page\nhttp://long.example/a\nhttp://after.example/\n");
    const QString longReport =
        write("long.csv", "Linking page\nhttp://long.example/" + big + "\nhttp://after.example/\n");
    // The short rank list has a 10-character name where the long one has 50 MiB, with one more
    // line after it.
    const QString shortList = write("short_list.csv", "1,example.org\n2,x" + QByteArray(10, 'a') + ".org\n");
    const QString longList = write("long_list.csv", "1,example.org\n2,x" + big + ".org\n3,after.org\n");
    // peakKiB adds no --program-dir of its own, so the temporary folder is passed explicitly to
    // every run.
    const QString dir = path("");
    const long shortImport = peakKiB({"--program-dir", dir, "import", path("s.vtc"), shortReport});
    const long longImport = peakKiB({"--program-dir", dir, "import", path("l.vtc"), longReport});
    const long shortLoad = peakKiB({"--program-dir", dir, "ranks", "load", shortList});
    const long longLoad = peakKiB({"--program-dir", dir, "ranks", "load", longList});
    // A failed short run would make the differences below meaningless.
    ASSERT_GT(shortImport, 0);
    ASSERT_GT(shortLoad, 0);
    // Holding the line would cost 50 MiB as bytes and 100 MiB more as text.
    EXPECT_LT(longImport - shortImport, 20 * 1024) << shortImport << " KiB, then " << longImport << " KiB";
    EXPECT_LT(longLoad - shortLoad, 20 * 1024) << shortLoad << " KiB, then " << longLoad << " KiB";
    // Both domains around the long line are still imported, and the cut is reported once.
    const CliRun r = cli({QStringLiteral("import"), path("l2.vtc"), longReport});
    EXPECT_TRUE(r.out.contains(QStringLiteral("New Domains Found: 2\n")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("Overlong Lines Cut: 1\n"))) << r.out.toStdString();
}

} // namespace
