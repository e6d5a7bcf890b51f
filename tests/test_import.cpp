// Backlink import: CSV fields, domains, the presets, configuring an unknown layout, STOP, failures.
#include "core/Golden.h"
#include "fuzz/ImportInput.h"
#include "import/BuiltInLayouts.h"
#include "import/CsvReader.h"
#include "import/Domains.h"
#include "import/FieldRules.h"
#include "import/ImportConfigs.h"
#include "import/TfrmImport.h"
#include "import/TfrmImportConfig.h"
#include "support/AppFixture.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <sys/mount.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace {
QString fixture(const char* name) { return QStringLiteral(VANTOREL_FIXTURES "/import/") + QString::fromUtf8(name); }

// Every record of a report, the header line's fields first, read in pieces of the given size.
std::vector<QStringList> readAll(const QByteArray& bytes, qsizetype pieceSize,
                                 int* strayQuoteLines = nullptr,
                                 qsizetype lineLimit = ReportReader::kMaxLineChars, int* cutLines = nullptr) {
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    ReportReader reader(in, pieceSize, lineLimit);
    CsvRecords records(reader);
    std::vector<QStringList> out;
    QString header;
    if (!records.readHeader(header))
        return out;
    out.push_back(CsvRecords::splitRecord(header, records.delimiter()));
    while (records.next())
        out.push_back(records.fields());
    if (strayQuoteLines)
        *strayQuoteLines = records.strayQuoteLines();
    if (cutLines)
        *cutLines = reader.cutLines();
    return out;
}

// The smallest pieces put every line break and every multi-byte character on a piece's edge.
constexpr qsizetype kPieceSizes[] = {16, 1 << 20};

const QByteArray kMajesticHeader =
    "\"Target URL\",\"Target ACRank\",\"Source URL\",\"Source ACRank\",\"Anchor "
    "Text\",\"Source Crawl Date\",\"FlagNoFollow\",\"FlagImageLink\",\"FlagRedirect\","
    "\"FlagFrame\",\"FlagOldCrawl\",\"FlagAltText\",\"FlagMention\"\r\n";
// A Majestic report line: target URL in A, source URL in C.
QByteArray majesticLine(const QByteArray& sourceUrl, const QByteArray& target = "t") {
    return target + ",1," + sourceUrl + ",1,a,d,,,,,,,\r\n";
}
} // namespace

TEST(Csv, FieldsAreReadAsStandardCsv) {
    const struct {
        const char* line;
        QStringList fields;
    } cases[] = {
        {"a,b,c", {"a", "b", "c"}},
        {"\"x, y\",z", {"x, y", "z"}},
        {"\"a\"\"b\",c", {"a\"b", "c"}},
        {",,", {"", "", ""}},
        {"\"\",x", {"", "x"}},
        {"\"quoted\" tail,x", {"quoted tail", "x"}},
        {"  spaced  ,x", {"  spaced  ", "x"}},
        {"ab\"cd\",e", {"ab\"cd\"", "e"}},
        {"\"line\nbreak\",x", {"line\nbreak", "x"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CsvRecords::splitRecord(QString::fromUtf8(c.line)), c.fields) << c.line;
}

TEST(Csv, RecordsGoOnOverLineBreaksInsideQuotes) {
    for (const qsizetype piece : kPieceSizes) {
        const auto r = readAll("h1,h2\r\n\"note\r\nmore\",2\n3,4\r5,6\r\n", piece);
        ASSERT_EQ(r.size(), 4u) << piece;
        EXPECT_EQ(r[1], (QStringList{"note\r\nmore", "2"}));
        EXPECT_EQ(r[2], (QStringList{"3", "4"}));
        EXPECT_EQ(r[3], (QStringList{"5", "6"}));
    }
    const QString longLine = QString(5000, QLatin1Char('x')) + QStringLiteral(",last");
    EXPECT_EQ(CsvRecords::splitRecord(longLine).last(), QStringLiteral("last"));
}

TEST(Csv, AStrayQuoteCostsAtMostItsOwnLine) {
    QByteArray hundred;
    for (int i = 0; i < 100; ++i)
        hundred += "http://s" + QByteArray::number(i) + ".example/,p,q\r\n";
    QByteArray longNote = "a,b\n\"x\n";
    for (int i = 0; i < 1200; ++i)
        longNote += "q\n";
    longNote += "\",z\n";
    const struct {
        const char* name;
        QByteArray bytes;
        size_t records; // the header included
        int stray;
        QStringList first; // the first data record
    } cases[] = {
        {"never closed",
         "a,b,c\r\n\"http://broken.example/,x,y\r\n" + hundred,
         102,
         1,
         {"\"http://broken.example/", "x", "y"}},
        {"open at the end", "h1,h2\n\"open,1", 2, 1, {"\"open", "1"}},
        {"closed with the wrong field count", "a,b,c\n\"x,1,2\n3,4,5\n6,\"7\",8\n", 4, 1, {"\"x", "1", "2"}},
        {"a note over lines", "a,b,c\n\"note\nmore\",2,3\n4,5,6", 3, 0, {"note\nmore", "2", "3"}},
        {"a note still open after 1,000 lines", longNote, 1203, 2, {"\"x"}},
        {"the quote is plain only where it stays open", "a,b,c\n\"un,\"\"ok\"\"\n", 2, 1, {"\"un", "ok\"\""}},
    };
    for (const auto& c : cases) {
        for (const qsizetype piece : kPieceSizes) {
            SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
            int stray = -1;
            const auto r = readAll(c.bytes, piece, &stray);
            ASSERT_EQ(r.size(), c.records);
            EXPECT_EQ(stray, c.stray);
            EXPECT_EQ(r[1], c.first);
        }
    }
    // The lines after a stray quote are records of their own.
    const auto r = readAll("a,b,c\r\n\"http://broken.example/,x,y\r\n" + hundred, 16);
    EXPECT_EQ(r[101], (QStringList{"http://s99.example/", "p", "q"}));
}

TEST(Csv, TheHeaderLineChoosesTheDelimiter) {
    const struct {
        const char* header;
        char16_t delimiter;
    } cases[] = {
        {"a\tb,c;d", u'\t'},
        {"a,b;c", u','},
        {"a;b", u';'},
        {"abc", u','},
        {"", u','},
        {"\"x\ty\",z", u','},           // a tab inside quotes does not count
        {"\"a,b\";c", u';'},            // nor a comma
        {"\"a;b\"", u','},              // one quoted name: the default
        {"a,b\t", u','},                // blanks around the line do not count
        {"\"never closed\tx,y", u'\t'}, // an unclosed quote is a plain character, as in any record
        {"\"a\"\"\t\"\"b\",c", u','},   // a doubled quote keeps the quotes open
    };
    for (const auto& c : cases)
        EXPECT_EQ(CsvRecords::delimiterOf(QString::fromUtf8(c.header)), QChar(c.delimiter)) << c.header;
}

TEST(Csv, EveryRecordIsSplitWithTheHeadersDelimiter) {
    const struct {
        const char* name;
        QByteArray bytes;
        std::vector<QStringList> records;
    } cases[] = {
        {"semicolons", "a;b\r\n\"1;2\";3\r\n4,5;6\r\n", {{"a", "b"}, {"1;2", "3"}, {"4,5", "6"}}},
        {"tabs, every cell quoted, a note over lines",
         "\"a\"\t\"b\"\n\"x,y\"\t\"line\nbreak\"\n\"say \"\"hi\"\"\"\t\"\"\n",
         {{"a", "b"}, {"x,y", "line\nbreak"}, {"say \"hi\"", ""}}},
        {"a stray quote in a tab file costs its own line",
         "a\tb\n\"open\tx\nc\td\n",
         {{"a", "b"}, {"\"open", "x"}, {"c", "d"}}},
        {"one column: commas stay the default",
         "Linking page\nhttp://a.example/x,y\n",
         {{"Linking page"}, {"http://a.example/x", "y"}}},
    };
    for (const auto& c : cases) {
        for (const qsizetype piece : kPieceSizes) {
            SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
            EXPECT_EQ(readAll(c.bytes, piece), c.records);
        }
    }
    // The header's names, quotes read, from UTF-16 with its mark as Ahrefs writes it.
    const auto ahrefs = readAll(readFile(fixture("ahrefs_referring_domains.csv")), 16);
    ASSERT_FALSE(ahrefs.empty());
    EXPECT_EQ(ahrefs[0].mid(0, 3), (QStringList{"Domain", "Is spam", "DR"}));
    EXPECT_EQ(ahrefs[0][5], QStringLiteral("Traffic "));
}

TEST(Csv, EachLineIsUtf8WhenValidElseWindows1252) {
    const struct {
        const char* name;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"UTF-8 after a Windows-1252 line",
         "caf\xE9\nb\xC3\xBC"
         "cher.example\r\n",
         u"caf\u00e9\nb\u00fccher.example\r\n"_qs},
        {"curly quotes", "\x93quoted\x94 \x80\n", u"\u201cquoted\u201d \u20ac\n"_qs},
        {"the five unassigned codes", "\x81\x8D\x8F\x90\x9D", u"\u0081\u008d\u008f\u0090\u009d"_qs},
        {"overlong UTF-8 is not UTF-8", "\xC0\xAF", u"\u00c0\u00af"_qs},
        {"a UTF-8 surrogate is not UTF-8", "\xED\xA0\x80", u"\u00ed\u00a0\u20ac"_qs},
        {"a cut UTF-8 sequence at the end", "ok\n\xC3", u"ok\n\u00c3"_qs},
        {"a UTF-8 mark is skipped",
         "\xEF\xBB\xBF"
         "b\xC3\xBC\n\xFC",
         u"b\u00fc\n\u00fc"_qs},
        {"a UTF-16 mark holds for the whole file",
         QByteArray("\xFF\xFE"
                    "a\0\xFC\0\n\0\x93\0",
                    10),
         u"a\u00fc\n\u0093"_qs},
        {"UTF-16 big-endian with its mark", QByteArray("\xFE\xFF\0a\0\n", 6), u"a\n"_qs},
        {"UTF-16 without a mark, NULs after", QByteArray("a\0,\0b\0\r\0\n\0", 10), u"a,b\r\n"_qs},
        {"UTF-16 without a mark, NULs before", QByteArray("\0a\0,\0\xFC", 6), u"a,\u00fc"_qs},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeReport(c.bytes), c.text) << c.name;
        // In the smallest pieces too.
        QBuffer in;
        in.setData(c.bytes);
        in.open(QIODevice::ReadOnly);
        ReportReader reader(in, 16);
        QString text;
        while (reader.readPiece(text)) {
        }
        EXPECT_EQ(text, c.text) << c.name << " in small pieces";
    }
    // Many mixed lines across piece edges.
    QByteArray mixed;
    QString expected;
    for (int i = 0; i < 200; ++i) {
        mixed += i % 3 ? "b\xC3\xBC"
                         "cher\r\n"
                       : "caf\xE9\n";
        expected += i % 3 ? u"b\u00fccher\r\n"_qs : u"caf\u00e9\n"_qs;
    }
    for (const qsizetype piece : {qsizetype(16), qsizetype(33), qsizetype(1 << 20)}) {
        int stray = 0;
        const auto r = readAll(mixed, piece, &stray);
        ASSERT_EQ(r.size(), 200u);
        EXPECT_EQ(r[1], QStringList{u"b\u00fccher"_qs});
        EXPECT_EQ(r[3], QStringList{u"caf\u00e9"_qs});
    }
    EXPECT_EQ(decodeReport(mixed), expected);
}

TEST(Csv, ByteOrderMarksAndTrimming) {
    EXPECT_EQ(decodeReport(QByteArray("\xEF\xBB\xBF" "abc")), QStringLiteral("abc"));
    EXPECT_EQ(decodeReport(QByteArray("\xFF\xFE" "a\0b\0", 6)), QStringLiteral("ab"));
    EXPECT_EQ(decodeReport(QByteArray("caf\xE9")), QStringLiteral("caf\u00e9")); // not UTF-8: Latin-1
    EXPECT_EQ(trimControl(u"  \t\"a\", \"b\"\x01 "), QStringLiteral("\"a\", \"b\""));
    EXPECT_EQ(trimControl(u"\x7f"
                          "a,b\x7f\x7f"),
              QStringLiteral("a,b"));
}

// No line is held whole past the limit (a megabyte in use; 16 characters here): it keeps its
// first part and the rest up to its line break is dropped, in any pieces.
TEST(Csv, LongLinesAreCutAndCountedNullLinesAreNoRecords) {
    const QByteArray x30(30, 'x');
    QByteArray utf16 = "\xFF\xFE";
    for (const char c : QByteArray("h\n" + x30 + "\nok\n"))
        utf16 += QByteArray(1, c) + QByteArray(1, '\0');
    const struct {
        const char* name;
        QByteArray bytes;
        std::vector<QStringList> records;
        int cut, stray;
    } cases[] = {
        {"a long line", "h\n" + x30 + ",tail\nok\n", {{"h"}, {"xxxxxxxxxxxxxxxx"}, {"ok"}}, 1, 0},
        {"lone CRs", "h\r" + x30 + "\rok\r", {{"h"}, {"xxxxxxxxxxxxxxxx"}, {"ok"}}, 1, 0},
        {"the last line, unended", "h\nok\n" + x30, {{"h"}, {"ok"}, {"xxxxxxxxxxxxxxxx"}}, 1, 0},
        {"a long header", x30 + "\nok", {{"xxxxxxxxxxxxxxxx"}, {"ok"}}, 1, 0},
        // The kept part ends on a whole character: 15 bytes, not half of the "é".
        {"UTF-8 cut inside a character", "h\n" + QByteArray(15, 'a') + "\xC3\xA9" "bcdef\nok\n",
         {{"h"}, {"aaaaaaaaaaaaaaa"}, {"ok"}}, 1, 0},
        {"UTF-16", utf16, {{"h"}, {"xxxxxxxxxxxxxxxx"}, {"ok"}}, 1, 0},
        // A quote open over short lines that together pass the limit: its lines are records.
        {"a quoted record past the limit", "a,b\n\"0123456789\n0123456789\n\",1\n",
         {{"a", "b"}, {"\"0123456789"}, {"0123456789"}, {"\"", "1"}}, 0, 2},
        {"lines of NUL bytes", QByteArray("\0\0\nh\nok\n\0\0\0\n\nend\n\0", 18), {{"h"}, {"ok"}, {""}, {"end"}}, 0, 0},
    };
    for (const auto& c : cases) {
        for (const qsizetype piece : kPieceSizes) {
            SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
            int stray = -1, cut = -1;
            EXPECT_EQ(readAll(c.bytes, piece, &stray, 16, &cut), c.records);
            EXPECT_EQ(cut, c.cut);
            EXPECT_EQ(stray, c.stray);
        }
    }
}

TEST(Csv, FuzzSeedsAndFoundInputsReadAlikeInAnyPieces) {
    int files = 0;
    for (const char* folder : {"corpus", "regressions"}) {
        const QDir d(QStringLiteral(VANTOREL_FUZZ_INPUTS "/") + QString::fromUtf8(folder));
        for (const QFileInfo& f : d.entryInfoList(QDir::Files)) {
            ++files;
            EXPECT_EQ(importInputFault(readFile(f.filePath())), QString()) << f.filePath().toStdString();
        }
    }
    EXPECT_GT(files, 0);
}

TEST(Domains, ExtractAndWwwVariants) {
    const QStringList cases[] = {
        {"example.org", "example.org"},
        {"http://www3.Example.org/path/x", "www.example.org"},
        {"www2.example.org", "www.example.org"},
        {"www-old.example.org", "www.example.org"},
        {"wwwexample.org", "wwwexample.org"},
        {"www2.org", "www2.org"},
        {"www.example.org", "www.example.org"},
        {"https://user@host.example:8080/x?y", "user@host.example:8080"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractDomain(c[0]), c[1]) << c[0].toStdString();
    EXPECT_EQ(CheckWWWVariations(QStringLiteral("www.example.org")), QStringLiteral("example.org"));
    EXPECT_EQ(CheckWWWVariations(QStringLiteral("example.org")), QStringLiteral("www.example.org"));
}

class Import : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        startUpQuietly();
    }
    TfrmImport* win() const { return forms().frmImport; }
    bool ended() const { return win()->cxDone->isVisibleTo(win()); }
    // Imports the files one after another in one opening of the window, then presses "Done".
    void importFiles(const QStringList& files, const std::function<void()>& atEnd = {}) {
        for (const QString& f : files)
            ui.nextFileName(f);
        ui.onModal(QStringLiteral("frmImport"), [this, files, atEnd](QDialog*) {
            for (int i = 0; i < files.size(); ++i) {
                ASSERT_TRUE(waitFor([this] { return ended() || !win()->isVisible(); }));
                if (!win()->isVisible())
                    return;
                if (i + 1 < files.size())
                    win()->cxImportAnother->click();
            }
            if (atEnd)
                atEnd();
            win()->cxDone->click();
        });
        main()->dxImportBacklinksClick();
    }
    qint64 idOf(const QString& domain) {
        auto t = campaign().RunQuery(QStringLiteral("SELECT ID FROM links WHERE SourceDomain = ?"), {domain});
        return t->RowCount() ? t->FieldInteger(QStringLiteral("ID")) : -1;
    }
    void expectCounters(qint64 processed, qint64 duplicates, qint64 added) {
        EXPECT_EQ(win()->processed(), processed);
        EXPECT_EQ(win()->duplicates(), duplicates);
        EXPECT_EQ(win()->added(), added);
    }
};

TEST_F(Import, SeoProfilerReportStoresOneRecordPerDomainAsWritten) {
    importFiles({fixture("seo_profiler.csv")});
    expectCounters(3, 1, 2);
    EXPECT_EQ(win()->labNew->text(), QStringLiteral("2"));
    EXPECT_EQ(win()->labConfig->text(), QStringLiteral("SEO Profiler"));
    const qint64 blog = idOf(QStringLiteral("blog.example.org"));
    ASSERT_GT(blog, 0);
    // Only the domain is lower-cased; a path may be case-sensitive and an anchor keeps its case.
    EXPECT_EQ(field(blog, QStringLiteral("SourceURL")), QStringLiteral("http://Blog.Example.org/post"));
    EXPECT_EQ(field(blog, QStringLiteral("AnchorText")), QStringLiteral("Hello World"));
    EXPECT_EQ(field(blog, QStringLiteral("LinkAge")), QStringLiteral("120"));
    EXPECT_EQ(field(blog, QStringLiteral("FlagMetaNoFollow")), QStringLiteral("Y"));
    EXPECT_EQ(field(blog, QStringLiteral("FlagRelNoFollow")), QStringLiteral("y"));
    EXPECT_EQ(field(blog, QStringLiteral("FlagRefNoReferrer")), QStringLiteral("N"));
    for (const auto& [col, value] : std::vector<std::pair<QString, QString>>{{"Category", "1"},
                                                                              {"Alexa", "50000001"},
                                                                              {"Backlinks", "-1"},
                                                                              {"FoundKeyText", "-1"},
                                                                              {"Notes", ""},
                                                                              {"Description", ""}})
        EXPECT_EQ(field(blog, col), value) << col.toStdString();
    // An empty domain column takes the domain from the URL.
    const qint64 news = idOf(QStringLiteral("news.example.com"));
    ASSERT_GT(news, 0);
    EXPECT_EQ(field(news, QStringLiteral("AnchorText")), QStringLiteral("Comma, inside"));
    // The window closed: the list is refreshed and the first site shown.
    EXPECT_EQ(main()->siteList->TotalRecordCount, 2);
    EXPECT_EQ(listedDomains().size(), 2);
    EXPECT_EQ(main()->selectedSite(), 0);
    EXPECT_TRUE(main()->isDirty());
}

TEST_F(Import, PresetsAreRecognisedWithOrWithoutQuotesAndByteOrderMarks) {
    const struct {
        const char* file;
        const char* config;
        qint64 processed, duplicates, added;
    } cases[] = {
        {"opportunities.csv", "SEO Profiler - Opportunities", 1, 0, 1},
        {"majestic_bom.csv", "Majestic SEO", 3, 1, 2},
        {"majestic_utf16.csv", "Majestic SEO", 3, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        importFiles({fixture(c.file)});
        EXPECT_EQ(win()->labConfig->text(), QString::fromUtf8(c.config));
        expectCounters(c.processed, c.duplicates, c.added);
    }
    EXPECT_GT(idOf(QStringLiteral("www.majestic.example")), 0);
    EXPECT_GT(idOf(QStringLiteral("wwwexample.org")), 0);
    EXPECT_EQ(idOf(QStringLiteral("majestic.example")), -1);
    const qint64 opp = idOf(QStringLiteral("opp.example.net"));
    EXPECT_EQ(field(opp, QStringLiteral("LinkAge")), QString());
    EXPECT_EQ(field(opp, QStringLiteral("FlagMetaNoIndex")), QStringLiteral("n"));
}

// Today's reports as their providers write them, each recognised by its column names and imported
// through the window: the layout shown, the counters and the stored fields of the first records.
TEST_F(Import, TodaysReportsAreRecognisedByTheirColumnNames) {
    // DateLinkFound, SourceURL, SourceDomain, DestinationURL, AnchorText, FlagMetaNoFollow, FlagRelNoFollow
    using Stored = std::array<const char*, 7>;
    const struct {
        const char* file;
        const char* layout;
        qint64 processed, duplicates, added;
        std::vector<Stored> records; // in the order stored
    } cases[] = {
        // UTF-16 LE with its mark, tabs, every cell quoted; a tab and a comma inside an anchor.
        // Every field as written but the domain; nofollow in FlagRelNoFollow as Y or N.
        {"ahrefs_backlinks.csv",
         "Ahrefs Backlinks",
         3,
         1,
         2,
         {{"2023-08-10 15:51:35", "https://Blog.Example.org/Post-1", "blog.example.org",
           "https://MySite.example/Tools", "Best Tools", "", "N"},
          {"2022-01-31 08:00:00", "http://news.example.com/a?x=1", "news.example.com",
           "https://mysite.example/b", "tab\there, comma", "", "Y"}}},
        // Its third domain is marked lost: skipped, counted apart.
        {"ahrefs_referring_domains.csv",
         "Ahrefs Referring Domains",
         3,
         1,
         1,
         {{"2021-05-06 07:08:09", "", "forum.example.net", "", "", "", ""}}},
        // Columns shuffled and one more than Semrush writes.
        {"semrush_backlinks.csv",
         "Semrush Backlinks",
         3,
         1,
         2,
         {{"2023-04-05", "https://Reviews.Example.com/top-10", "reviews.example.com",
           "https://mysite.example/", "Great Site", "", "N"},
          {"2022-12-24", "http://www.Tiny.Example/post", "www.tiny.example", "https://mysite.example/pricing",
           "Say \"hello\"", "", "Y"}}},
        {"semrush_referring_domains.csv",
         "Semrush Referring Domains",
         2,
         0,
         2,
         {{"2023-01-15", "", "directory.example.org", "", "", "", ""},
          {"2023-07-30", "", "cheap.example", "", "", "", ""}}},
        // The date the link was first found, not the last crawl's.
        {"majestic_backlinks.csv",
         "Majestic Backlinks",
         3,
         1,
         2,
         {{"2019-03-04", "http://Links.Example.edu/resources", "links.example.edu", "https://mysite.example/",
           "My Site", "", "N"},
          {"2021-05-05", "http://nofollow.example/p", "nofollow.example", "https://mysite.example/",
           "Click Here", "", "Y"}}},
        // The preset's header re-saved by Excel with semicolons: still the preset, which takes no
        // anchor and keeps its own mapping of the flag and the date.
        {"majestic_semicolon.csv",
         "Majestic SEO",
         2,
         0,
         2,
         {{"10.02.2024", "http://Semi.Example.de/seite", "semi.example.de", "http://mysite.example/", "", "+",
           ""},
          {"11.02.2024", "http://komma.example.de/a,b", "komma.example.de", "http://mysite.example/", "", "-",
           ""}}},
        // Its header would also do for the sample links: the first layout in order wins.
        {"search_console_latest_links.csv",
         "Search Console Latest Links",
         3,
         1,
         2,
         {{"2024-03-01", "https://Forum.Example.org/thread/1", "forum.example.org", "", "", "", ""},
          {"2024-01-15", "http://Another.example/links", "another.example", "", "", "", ""}}},
        {"search_console_top_linking_sites.csv",
         "Search Console Top Linking Sites",
         2,
         0,
         2,
         {{"", "", "big.example.com", "", "", "", ""}, {"", "", "small.example", "", "", "", ""}}},
        {"search_console_sample_links.csv",
         "Search Console Sample Links",
         2,
         1,
         1,
         {{"", "https://Sample.Example/p?q=1", "sample.example", "", "", "", ""}}},
    };
    const QStringList columns{"DateLinkFound", "SourceURL",        "SourceDomain",   "DestinationURL",
                              "AnchorText",    "FlagMetaNoFollow", "FlagRelNoFollow"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        campaign().RunStatement(QStringLiteral("DELETE FROM links"));
        importFiles({fixture(c.file)});
        EXPECT_TRUE(ui.takeTexts().isEmpty()) << "recognised without asking";
        EXPECT_EQ(win()->labConfig->text(), QString::fromUtf8(c.layout));
        expectCounters(c.processed, c.duplicates, c.added);
        auto t = campaign().RunQuery(QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')) +
                                     QStringLiteral(" FROM links ORDER BY ID"));
        ASSERT_EQ(size_t(t->RowCount()), c.records.size());
        for (int r = 0; r < t->RowCount(); ++r)
            for (int col = 0; col < columns.size(); ++col)
                EXPECT_EQ(t->value(r, col).toString(), QString::fromUtf8(c.records[size_t(r)][size_t(col)]))
                    << "record " << r << ", " << columns[col].toStdString();
    }
}

// Each rule with a report as its service writes it (a .csv.gz, a .zip of several files, names
// spelled as tools spell them, lost and ugc links, dates in the services' forms, NUL lines): the
// window shows what vantorel-cli prints for it and stores the records the golden file lists.
TEST_F(Import, RuleFixturesImportAsTheirGoldenFilesSay) {
    const auto goldens = ruleFixtures();
    ASSERT_GE(goldens.size(), 7u);
    for (const Golden& g : goldens) {
        SCOPED_TRACE(g.report.toStdString());
        campaign().RunStatement(QStringLiteral("DELETE FROM links"));
        importFiles({g.report});
        EXPECT_EQ(ui.takeTexts(), QStringList()) << "recognised without a question";
        QStringList summary{QStringLiteral("Layout: ") + win()->labConfig->text(),
                            QStringLiteral("Records Processed: %1").arg(win()->processed()),
                            QStringLiteral("Duplicate Domains Found: %1").arg(win()->duplicates()),
                            QStringLiteral("New Domains Found: %1").arg(win()->added())};
        if (win()->lost() > 0)
            summary << QStringLiteral("Lost Links Skipped: %1").arg(win()->lost());
        for (const QString& m : win()->passedOver())
            summary << QStringLiteral("Passed Over: ") + m;
        EXPECT_EQ(summary, g.summary);
        EXPECT_EQ(storedRecords(campaign()), g.records);
        // The lost-link counter shows only when there is one; the files passed over are named.
        EXPECT_EQ(win()->labLost->isVisibleTo(win()), win()->lost() > 0);
        EXPECT_EQ(win()->labLost->text(), QLocale().toString(win()->lost()));
        EXPECT_EQ(win()->labPassedOver->isVisibleTo(win()), !win()->passedOver().isEmpty());
        for (const QString& m : win()->passedOver())
            EXPECT_TRUE(win()->labPassedOver->text().contains(m));
    }
    // The dialog offers compressed reports besides CSV files.
    ASSERT_FALSE(ui.fileFilters.isEmpty());
    EXPECT_TRUE(ui.fileFilters.last().contains(QStringLiteral("*.csv *.tsv *.txt *.gz *.zip")))
        << ui.fileFilters.last().toStdString();
}

// What is no report is named for what it is; no byte of it reaches a message.
TEST_F(Import, FilesThatAreNoReportSayWhatTheyAre) {
    {
        // An .xlsx is a ZIP archive; it is told apart by its files.
        const QString folder = path(QStringLiteral("sheet"));
        QDir().mkpath(folder + QStringLiteral("/xl"));
        writeFile(folder + QStringLiteral("/xl/workbook.xml"), "<workbook/>");
        writeFile(folder + QStringLiteral("/[Content_Types].xml"), "<Types/>");
        QProcess zip;
        zip.setWorkingDirectory(folder);
        zip.start(QStringLiteral("zip"),
                  {QStringLiteral("-q"), QStringLiteral("-r"), path(QStringLiteral("links.xlsx")), QStringLiteral(".")});
        ASSERT_TRUE(zip.waitForFinished(20000));
        ASSERT_EQ(zip.exitCode(), 0);
    }
    const struct {
        const char* name;
        QByteArray bytes;
        const char* what;
    } cases[] = {
        {"report.csv", QByteArray("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n"), "a PDF document"},
        {"chart.csv", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "a PNG image"},
        {"login.csv", "<!DOCTYPE html>\n<html><body>Sign in</body></html>\n", "a web page (HTML), not a report"},
        {"noise.csv", QByteArray("ab\x01\x02\x03\x04\x05\x06\x07\x08xyz\nmore"), "a binary file, not a text report"},
        {"empty.zip", QByteArray("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22), "an empty ZIP archive"},
    };
    QStringList files, expected;
    for (const auto& c : cases) {
        files << path(QString::fromUtf8(c.name));
        writeFile(files.last(), c.bytes);
        expected << files.last() + QStringLiteral(" is ") + QString::fromUtf8(c.what) +
                        QStringLiteral(", please try another");
    }
    files << path(QStringLiteral("links.xlsx"));
    expected << files.last() + QStringLiteral(" is an Excel workbook (save it as CSV), please try another");
    importFiles(files);
    EXPECT_EQ(ui.takeTexts(), expected);
    EXPECT_EQ(main()->countRecords(), 0);
}

// A report in a layout nobody configured (Search Console in German): the editor opens with the
// column of linking pages already picked, so naming the configuration is all that is left.
TEST_F(Import, AnUnknownLayoutOpensTheEditorWithTheUrlColumnPicked) {
    const QString file = path(QStringLiteral("links_de.csv"));
    writeFile(file, "Zuletzt gecrawlt,Verweisende Seite,Notiz\n2026-09-01,https://Seite.Example.de/A,x\n"
                    "2026-09-02,https://zwei.example.de/,y\n2026-09-03,kein Link,z\n");
    ui.answer(true);
    ui.onModal(QStringLiteral("frmImportConfig"), [](QDialog*) {
        TfrmImportConfig* cfg = forms().frmImportConfig;
        EXPECT_EQ(cfg->cboCols[1]->currentText(), QStringLiteral("B"));
        EXPECT_EQ(cfg->labColNames[1]->text(), QStringLiteral("Verweisende Seite"));
        EXPECT_EQ(cfg->cboCols[0]->currentText(), QStringLiteral("Not Used"));
        QTest::keyClicks(cfg->txtName, QStringLiteral("Search Console DE"));
        QTest::mouseClick(cfg->cxSave, Qt::LeftButton);
    });
    importFiles({file});
    EXPECT_EQ(ui.takeTexts(), QStringList{"Unable to identify file type, configure?"});
    EXPECT_EQ(win()->labConfig->text(), QStringLiteral("Search Console DE"));
    expectCounters(3, 0, 3); // "kein Link" is taken for a domain, as any text in that column
    EXPECT_EQ(main()->countRecords(), 3);
    EXPECT_EQ(field(idOf(QStringLiteral("seite.example.de")), QStringLiteral("SourceURL")),
              QStringLiteral("https://Seite.Example.de/A"));
}

// A column past "AZ" is read, and the editor offers it.
TEST_F(Import, ColumnsPastAzAreReadAndOffered) {
    QStringList names;
    for (int i = 0; i < 56; ++i)
        names << QStringLiteral("c%1").arg(i);
    names << QStringLiteral("Where");
    const QString file = path(QStringLiteral("wide.csv"));
    QByteArray rows = names.join(QLatin1Char(',')).toUtf8() + "\n";
    for (int r = 0; r < 3; ++r)
        rows += QByteArray(56, ',').replace(",", "x,") + "http://w" + QByteArray::number(r) + ".example/\n";
    writeFile(file, rows);
    ui.answer(true);
    ui.onModal(QStringLiteral("frmImportConfig"), [](QDialog*) {
        TfrmImportConfig* cfg = forms().frmImportConfig;
        EXPECT_EQ(cfg->cboCols[1]->currentText(), QStringLiteral("BE")); // column 57
        EXPECT_EQ(cfg->labColNames[1]->text(), QStringLiteral("Where"));
        cfg->txtName->setText(QStringLiteral("Wide"));
        cfg->cxSave->click();
    });
    importFiles({file});
    EXPECT_EQ(ui.takeTexts(), QStringList{"Unable to identify file type, configure?"});
    expectCounters(3, 0, 3);
    EXPECT_GT(idOf(QStringLiteral("w2.example")), 0);
    auto t = main()->managementDb()->RunQuery(QStringLiteral("SELECT Col2 FROM importConfigs WHERE Name = 'Wide'"));
    EXPECT_EQ(t->FieldInteger(QStringLiteral("Col2")), 56);
    EXPECT_EQ(TfrmImportConfig::columnLetter(51), QStringLiteral("AZ"));
    EXPECT_EQ(TfrmImportConfig::columnLetter(52), QStringLiteral("BA"));
    EXPECT_EQ(TfrmImportConfig::columnLetter(701), QStringLiteral("ZZ"));
    EXPECT_EQ(TfrmImportConfig::columnLetter(702), QStringLiteral("AAA"));
}

TEST_F(Import, DuplicatesAcrossImportAnotherAndAgainstTheCampaignInOtherCase) {
    addLink(QStringLiteral("NEWS.Example.com"));
    importFiles({fixture("seo_profiler.csv"), fixture("seo_profiler.csv")});
    expectCounters(3, 3, 0); // the second file: everything known already
    EXPECT_EQ(main()->countRecords(), 2);
}

TEST_F(Import, EmptyFilesAndHeaders) {
    writeFile(path(QStringLiteral("empty.csv")), "");
    writeFile(path(QStringLiteral("blank.csv")), "   \r\nx,y\r\n");
    writeFile(path(QStringLiteral("header.csv")), "\"found_date\",\"source_url\"\r\n");
    ui.answer(false);
    importFiles({path(QStringLiteral("empty.csv")), path(QStringLiteral("blank.csv")), path(QStringLiteral("header.csv"))});
    EXPECT_EQ(ui.takeTexts(), (QStringList{"File is empty, please try another", "File Header is empty, please try another",
                                           "Unable to identify file type, configure?"}));
    expectCounters(0, 0, 0);
}

TEST_F(Import, UnreadableFileClosesTheWindow) {
    ui.nextFileName(dir.path()); // a folder cannot be read as a file
    main()->dxImportBacklinksClick();
    EXPECT_EQ(ui.takeTexts(),
              QStringList{"Error Reading File - please ensure it is not open in another application (e.g. Excel)"});
}

TEST_F(Import, UnknownLayoutIsConfiguredThenImported) {
    writeFile(path(QStringLiteral("own.csv")), "Link,Where,Text\r\nhttp://Own.example/a,here,Anchor\r\n,no url,x\r\n");
    ui.answer(true);
    ui.onModal(QStringLiteral("frmImportConfig"), [this](QDialog*) {
        TfrmImportConfig* cfg = forms().frmImportConfig;
        EXPECT_TRUE(cfg->importMode());
        EXPECT_EQ(cfg->txtIdentifier->text(), QStringLiteral("Link,Where,Text"));
        cfg->txtName->setText(QStringLiteral("Own layout"));
        cfg->cboCols[1]->setCurrentIndex(1); // A: source URL
        cfg->cboCols[4]->setCurrentIndex(3); // C: anchor text
        cfg->cxSave->click();
    });
    importFiles({path(QStringLiteral("own.csv"))});
    EXPECT_EQ(ui.takeTexts(), QStringList{"Unable to identify file type, configure?"});
    expectCounters(2, 1, 1); // a line without a URL has no domain
    EXPECT_EQ(win()->labConfig->text(), QStringLiteral("Own layout"));
    EXPECT_EQ(field(idOf(QStringLiteral("own.example")), QStringLiteral("AnchorText")), QStringLiteral("Anchor"));
}

TEST_F(Import, StopKeepsTheRecordsSoFar) {
    QByteArray csv = "\"Target URL\",\"Target ACRank\",\"Source URL\",\"Source ACRank\",\"Anchor Text\",\"Source Crawl "
                     "Date\",\"FlagNoFollow\",\"FlagImageLink\",\"FlagRedirect\",\"FlagFrame\",\"FlagOldCrawl\","
                     "\"FlagAltText\",\"FlagMention\"\r\n";
    for (int i = 0; i < 60000; ++i)
        csv += "t,1,http://s" + QByteArray::number(i) + ".example/,1,a,d,,,,,,,\r\n";
    writeFile(path(QStringLiteral("big.csv")), csv);
    ui.nextFileName(path(QStringLiteral("big.csv")));
    ui.answer(true);
    // The user presses STOP while the rows are being read: a timer fires among the window's events.
    QTimer stopper;
    stopper.setInterval(5);
    QObject::connect(&stopper, &QTimer::timeout, [this, &stopper] {
        if (win()->cxSTOP->isVisibleTo(win()) && win()->processed() > 0) {
            stopper.stop();
            win()->cxSTOP->click();
        }
    });
    stopper.start();
    ui.onModal([this](QDialog*) {
        ASSERT_TRUE(waitFor([this] { return ended(); }));
        win()->cxDone->click();
    });
    main()->dxImportBacklinksClick();
    EXPECT_EQ(ui.takeTexts(), QStringList{"Are you sure you want to abandon import?"});
    EXPECT_GT(win()->processed(), 0);
    EXPECT_LT(win()->processed(), 60000);
    EXPECT_EQ(main()->countRecords(), win()->added());
    EXPECT_EQ(win()->labProcessed->text(), QLocale().toString(win()->processed()));
}

TEST_F(Import, AFailingInsertKeepsEarlierRecordsAndHalts) {
    campaign().RunStatement(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON links WHEN NEW.SourceDomain = "
                                           "'news.example.com' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    ui.nextFileName(fixture("seo_profiler.csv"));
    ui.onModal([this](QDialog* d) {
        ASSERT_TRUE(waitFor([this] { return !ui.pending().empty(); }));
        EXPECT_FALSE(ended());
        EXPECT_TRUE(win()->cxSTOP->isVisibleTo(win()));
        d->close();
    });
    main()->dxImportBacklinksClick();
    const QStringList shown = ui.takeTexts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Error writing to Database - please contact tech support.\r\n")));
    EXPECT_EQ(main()->countRecords(), 1);
    expectCounters(2, 1, 1);
}

// A write that fails must leave the counters equal to what the campaign holds: the records of the
// first lines, every one of them.
class ImportFailingWrites : public Import {
protected:
    QList<QByteArray> domains;
    QString writeReport(int lines) {
        QByteArray csv = kMajesticHeader;
        for (int i = 0; i < lines; ++i) {
            domains << "site" + QByteArray::number(i) + ".example";
            csv += majesticLine("http://" + domains.last() + "/page",
                                "anchor " + QByteArray::number(i) + QByteArray(80, 'x'));
        }
        const QString file = path(QStringLiteral("report.csv"));
        writeFile(file, csv);
        return file;
    }
    // Imports until the write fails; returns the records stored.
    qint64 importUntilTheWriteFails(const QString& file, qint64 commitEveryMs) {
        win()->setCommitInterval(commitEveryMs);
        ui.nextFileName(file);
        ui.onModal([this](QDialog* d) {
            EXPECT_TRUE(waitFor([this] { return !ui.pending().empty() || ended(); }, 60000));
            EXPECT_TRUE(win()->halted());
            EXPECT_FALSE(ended());
            d->close();
        });
        main()->dxImportBacklinksClick();
        const QStringList shown = ui.takeTexts();
        EXPECT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown.value(0).startsWith(
            QStringLiteral("Error writing to Database - please contact tech support.\r\n")))
            << shown.value(0).toStdString();
        auto t = campaign().RunQuery(QStringLiteral("SELECT SourceDomain FROM links ORDER BY ID"));
        QList<QByteArray> stored;
        for (int r = 0; r < t->RowCount(); ++r)
            stored << t->value(r, 0).toString().toUtf8();
        EXPECT_EQ(stored, domains.mid(0, stored.size()));
        expectCounters(stored.size(), 0, stored.size());
        EXPECT_EQ(win()->labNew->text(), QLocale().toString(stored.size()));
        EXPECT_LT(stored.size(), domains.size());
        return stored.size();
    }
};

TEST_F(ImportFailingWrites, AFullDiskKeepsCountersEqualToTheStoredRecords) {
    // The program folder on a small file system of its own.
    const QString full = path(QStringLiteral("full"));
    ASSERT_TRUE(QDir().mkpath(full));
    if (::mount("tmpfs", full.toLocal8Bit().constData(), "tmpfs", 0, "size=320k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs for a full disk (" << std::strerror(errno)
                     << "); the test needs root and a kernel that allows the mount";
    struct Unmount {
        QString at;
        ~Unmount() { ::umount2(at.toLocal8Bit().constData(), MNT_DETACH); }
    } unmount{full};
    const QString file = writeReport(20000);
    destroyForms();
    platform::setAppDir(full);
    createForms();
    startUpQuietly();
    // Committed line by line, the disk fills in the middle of a commit or an insert.
    const qint64 stored = importUntilTheWriteFails(file, 0);
    EXPECT_GT(stored, 0);
}

TEST_F(ImportFailingWrites, APageLimitKeepsCountersEqualToTheStoredRecords) {
    const QString file = writeReport(1000);
    auto pages = campaign().RunQuery(QStringLiteral("PRAGMA page_count"));
    const qint64 limit = pages->value(0, 0).toLongLong() + 12;
    for (const qint64 commitEveryMs : {qint64(0), qint64(1000)}) {
        SCOPED_TRACE(commitEveryMs);
        campaign().RunStatement(QStringLiteral("DELETE FROM links"));
        campaign().RunQuery(QStringLiteral("PRAGMA max_page_count = %1").arg(limit));
        const qint64 stored = importUntilTheWriteFails(file, commitEveryMs);
        if (commitEveryMs == 0) {
            EXPECT_GT(stored, 0);
        }
    }
}

TEST_F(Import, ABusyCampaignIsWaitedFor) {
    writeFile(path(QStringLiteral("report.csv")),
              kMajesticHeader + majesticLine("http://one.example/") + majesticLine("http://two.example/"));
    // Another connection holds the campaign's write lock for a moment.
    auto other = TSQLiteDatabase::OpenDatabase(campaign().path());
    other->RunStatement(QStringLiteral("BEGIN IMMEDIATE"));
    std::thread release([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        other->RunStatement(QStringLiteral("COMMIT"));
    });
    importFiles({path(QStringLiteral("report.csv"))});
    release.join();
    expectCounters(2, 0, 2);
    EXPECT_EQ(main()->countRecords(), 2);
}

TEST_F(Import, AStrayQuoteCostsOnlyItsOwnLine) {
    QByteArray csv = kMajesticHeader + "t,1,\"http://broken.example/,1,a,d,,,,,,,\r\n";
    for (int i = 0; i < 100; ++i)
        csv += majesticLine("http://s" + QByteArray::number(i) + ".example/");
    writeFile(path(QStringLiteral("stray.csv")), csv);
    importFiles({path(QStringLiteral("stray.csv"))}, [this] {
        EXPECT_TRUE(win()->labStrayQuotes->isVisibleTo(win()));
        EXPECT_EQ(win()->labStrayQuotes->text(), QStringLiteral("1"));
    });
    expectCounters(101, 0, 101);
    EXPECT_EQ(win()->strayQuoteLines(), 1);
    EXPECT_EQ(field(idOf(QStringLiteral("broken.example")), QStringLiteral("SourceURL")),
              QStringLiteral("\"http://broken.example/"));
    EXPECT_GT(idOf(QStringLiteral("s99.example")), 0);
    // A file without such a line shows no such counter.
    importFiles({fixture("seo_profiler.csv")},
                [this] { EXPECT_FALSE(win()->labStrayQuotes->isVisibleTo(win())); });
}

TEST_F(Import, EachLineKeepsItsOwnEncoding) {
    writeFile(path(QStringLiteral("mixed.csv")),
              kMajesticHeader + majesticLine("http://caf\xE9.example/", "\x93Quoted\x94") +
                  majesticLine("http://b\xC3\xBC"
                               "cher.example/",
                               "B\xC3\xBC"
                               "cher"));
    importFiles({path(QStringLiteral("mixed.csv"))});
    expectCounters(2, 0, 2);
    EXPECT_EQ(field(idOf(u"caf\u00e9.example"_qs), QStringLiteral("DestinationURL")),
              u"\u201cQuoted\u201d"_qs);
    EXPECT_EQ(field(idOf(u"b\u00fccher.example"_qs), QStringLiteral("DestinationURL")), u"B\u00fccher"_qs);
}

TEST_F(Import, HeadersEndingInDelAndUtf16WithoutItsMarkAreRecognised) {
    QByteArray del = kMajesticHeader;
    del.insert(del.size() - 2, "\x7F");
    writeFile(path(QStringLiteral("del.csv")), del + majesticLine("http://del.example/"));
    writeFile(path(QStringLiteral("nomark.csv")), readFile(fixture("majestic_utf16.csv")).mid(2));
    QByteArray bigEndian = readFile(fixture("majestic_utf16.csv")).mid(2);
    for (qsizetype i = 0; i + 1 < bigEndian.size(); i += 2)
        std::swap(bigEndian[i], bigEndian[i + 1]);
    writeFile(path(QStringLiteral("nomark_be.csv")), bigEndian);
    for (const char* name : {"del.csv", "nomark.csv", "nomark_be.csv"}) {
        SCOPED_TRACE(name);
        importFiles({path(QString::fromUtf8(name))});
        EXPECT_EQ(win()->labConfig->text(), QStringLiteral("Majestic SEO"));
    }
    EXPECT_GT(idOf(QStringLiteral("del.example")), 0);
    EXPECT_GT(idOf(QStringLiteral("www.majestic.example")), 0);
}

TEST_F(Import, AHeaderOfAnyLengthCanBeConfigured) {
    QStringList names;
    for (int i = 0; i < 60; ++i)
        names << QStringLiteral("a rather long column name number %1").arg(i);
    const QString header = names.join(QLatin1Char(','));
    ASSERT_GT(header.size(), 1024);
    writeFile(path(QStringLiteral("wide.csv")), header.toUtf8() + "\r\nhttp://wide.example/x\r\n");
    ui.answer(true);
    ui.onModal(QStringLiteral("frmImportConfig"), [this, header](QDialog*) {
        TfrmImportConfig* cfg = forms().frmImportConfig;
        EXPECT_EQ(cfg->txtIdentifier->text(), header);
        // Typing cannot lengthen it further.
        cfg->txtIdentifier->setFocus();
        cfg->txtIdentifier->end(false);
        QTest::keyClicks(cfg->txtIdentifier, QStringLiteral("zz"));
        EXPECT_EQ(cfg->txtIdentifier->text(), header);
        cfg->txtName->setText(QStringLiteral("Wide"));
        cfg->cboCols[1]->setCurrentIndex(1);
        cfg->cxSave->click();
    });
    importFiles({path(QStringLiteral("wide.csv"))});
    EXPECT_EQ(ui.takeTexts(), QStringList{"Unable to identify file type, configure?"}); // asked once only
    EXPECT_EQ(win()->labConfig->text(), QStringLiteral("Wide"));
    EXPECT_GT(idOf(QStringLiteral("wide.example")), 0);
    // Typed from scratch, the box still stops at 1,024 characters.
    ui.onModal(QStringLiteral("frmImportConfig"), [](QDialog* d) {
        TfrmImportConfig* cfg = forms().frmImportConfig;
        cfg->cxNew->click();
        cfg->txtIdentifier->setFocus();
        QTest::keyClicks(cfg->txtIdentifier, QString(1030, QLatin1Char('k')));
        EXPECT_EQ(cfg->txtIdentifier->text().size(), 1024);
        d->close();
    });
    main()->dxFileConfigurationsClick();
}

TEST_F(Import, BadStoredColumnNumbersGoToTheGeneralErrorBox) {
    main()->managementDb()->RunStatement(QStringLiteral("UPDATE importConfigs SET Col4 = 'x' WHERE ID = 2"));
    ui.nextFileName(fixture("opportunities.csv"));
    ui.onModal([this](QDialog* d) {
        ASSERT_TRUE(waitFor([this] { return !ui.pending().empty(); }));
        d->close();
    });
    main()->dxImportBacklinksClick();
    auto shown = ui.take();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, platform::MsgKind::Error);
    EXPECT_EQ(shown[0].text, QStringLiteral("'x' is not a valid integer value"));
    EXPECT_EQ(main()->countRecords(), 0);
}

class ImportConfigs : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        startUp();
    }
    TfrmImportConfig* cfg() const { return forms().frmImportConfig; }
    bool shown(QWidget* w) const { return w->isVisibleTo(cfg()); }
};

TEST_F(ImportConfigs, LookupRules) {
    const QString quoted = QStringLiteral("\"Target URL\",\"Target ACRank\",\"Source URL\",\"Source ACRank\",\"Anchor Text\","
                                          "\"Source Crawl Date\",\"FlagNoFollow\",\"FlagImageLink\",\"FlagRedirect\","
                                          "\"FlagFrame\",\"FlagOldCrawl\",\"FlagAltText\",\"FlagMention\"");
    QString plain = quoted;
    plain.remove(QLatin1Char('"'));
    EXPECT_TRUE(cfg()->LookupType(quoted));
    EXPECT_TRUE(cfg()->LookupType(plain));
    EXPECT_EQ(cfg()->currentConfig().name, QStringLiteral("Majestic SEO"));
    // Column names compare loosely: letter case and blanks aside, the preset's own names.
    EXPECT_TRUE(cfg()->LookupType(plain.toLower()));
    EXPECT_EQ(cfg()->currentConfig().name, QStringLiteral("Majestic SEO"));
    EXPECT_TRUE(cfg()->LookupType(QString(plain).replace(QStringLiteral(","), QStringLiteral(", "))));
    EXPECT_EQ(cfg()->currentConfig().name, QStringLiteral("Majestic SEO"));
    EXPECT_FALSE(cfg()->LookupType(QString(plain).replace(QStringLiteral("FlagMention"), QStringLiteral("Mention"))));
    main()->managementDb()->RunStatement(QStringLiteral("INSERT INTO importConfigs (Name, Identifier, Col1, Col2, Col3, Col4, "
                                                        "Col5, Col6, Col7, Col8, Col9, Col10) VALUES ('Later', ?, "
                                                        "9,9,9,9,9,9,9,9,9,9)"),
                                         {quoted});
    EXPECT_TRUE(cfg()->LookupType(quoted));
    EXPECT_EQ(cfg()->currentConfig().name, QStringLiteral("Majestic SEO"));
}

TEST_F(ImportConfigs, ConfigurationsAlsoMatchByColumnNamesTheFirstStoredWinning) {
    auto add = [this](const QString& name, const QString& identifier) {
        main()->managementDb()->RunStatement(
            QStringLiteral("INSERT INTO importConfigs (Name, Identifier, Col1, Col2, Col3, "
                           "Col4, Col5, Col6, Col7, Col8, Col9, Col10) VALUES (?, ?, "
                           "-1,0,-1,-1,-1,-1,-1,-1,-1,-1)"),
            {name, identifier});
    };
    add(QStringLiteral("Names"), QStringLiteral("\"p\",\"q r\""));
    add(QStringLiteral("Exact"), QStringLiteral("p;q r"));
    add(QStringLiteral("Mine"), QStringLiteral("Linking page"));
    const struct {
        const char* header;
        const char* config; // nullptr: none
    } cases[] = {
        {"\"Target URL\";\"Target ACRank\";\"Source URL\";\"Source ACRank\";\"Anchor Text\";\"Source Crawl "
         "Date\";"
         "\"FlagNoFollow\";\"FlagImageLink\";\"FlagRedirect\";\"FlagFrame\";\"FlagOldCrawl\";\"FlagAltText\";"
         "\"FlagMention\"",
         "Majestic SEO"},
        {"Target URL\tTarget ACRank\tSource URL\tSource ACRank\tAnchor Text\tSource Crawl "
         "Date\tFlagNoFollow\t"
         "FlagImageLink\tFlagRedirect\tFlagFrame\tFlagOldCrawl\tFlagAltText\tFlagMention",
         "Majestic SEO"},
        {"p;q r", "Names"}, // matches "Exact" character for character, but "Names" was stored first
        {"p\t\"q r\"", "Names"},
        {"p,q", nullptr},          // not the same names
        {"P,q r", "Names"},        // letter case does not count
        {"p, q_r", "Names"},       // nor blanks or punctuation
        {"p,q r,s", nullptr},      // every column does
        {"Linking page", "Mine"}, // a stored configuration comes before a built-in layout
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(cfg()->LookupType(QString::fromUtf8(c.header)), c.config != nullptr);
        if (c.config) {
            EXPECT_EQ(cfg()->currentConfig().name, QString::fromUtf8(c.config));
        }
    }
}

TEST(BuiltInLayouts, MatchedByLooseNamesInAnyOrderTheFirstWinning) {
    using Cols = std::array<int, 10>;
    const struct {
        QStringList header;
        const char* layout; // nullptr: none
        Cols cols;
        std::vector<int> noFollow, lostWhenFilled, lostWhenSet;
    } cases[] = {
        {{"Domain", "Is spam", "DR", "Traffic ", "Keywords ", "First seen", "Lost"},
         "Ahrefs Referring Domains",
         {5, -1, 0, -1, -1, -1, -1, -1, -1, -1},
         {},
         {6},
         {}},
        {{"  first SEEN ", "x", "target url", " REFERRING PAGE URL", "anchor", "NOFOLLOW", "ugc", "Lost status"},
         "Ahrefs Backlinks",
         {0, 3, -1, 2, 4, -1, -1, -1, -1, -1},
         {5, 6},
         {7},
         {}},
        {{"Referring page URL", "Target URL"}, "Ahrefs Backlinks", {-1, 0, -1, 1, -1, -1, -1, -1, -1, -1}, {}, {}, {}},
        // Both referring-domain layouts: the first in order.
        {{"Domain ascore", "DR", "Domain"}, "Ahrefs Referring Domains", {-1, -1, 2, -1, -1, -1, -1, -1, -1, -1}, {}, {}, {}},
        {{"Domain", "Domain ascore"}, "Semrush Referring Domains", {-1, -1, 0, -1, -1, -1, -1, -1, -1, -1}, {}, {}, {}},
        {{"Source url", "Target url", "Page ascore", "Sponsored", "Lost link"},
         "Semrush Backlinks",
         {-1, 0, -1, 1, -1, -1, -1, -1, -1, -1},
         {3},
         {},
         {4}},
        // Majestic's names hold Semrush's but not "Page ascore"; the first-found date, not the crawl's.
        {{"Target URL", "Source URL", "SourceTrustFlow", "Anchor Text", "FlagNoFollow", "Source Crawl Date",
          "Source First Found Date"},
         "Majestic Backlinks",
         {6, 1, -1, 0, 3, -1, -1, -1, -1, -1},
         {4},
         {},
         {}},
        // Site Explorer's spelling and the API's.
        {{"target_url", "Source URL", "Source Trust Flow", "FirstIndexedDate", "Date Lost", "FlagDeleted"},
         "Majestic Backlinks",
         {3, 1, -1, 0, -1, -1, -1, -1, -1, -1},
         {},
         {4},
         {5}},
        {{"Linking page", "Last crawled"}, "Search Console Latest Links", {1, 0, -1, -1, -1, -1, -1, -1, -1, -1}, {}, {}, {}},
        {{"Site", "Linking pages", "Target pages"},
         "Search Console Top Linking Sites",
         {-1, -1, 0, -1, -1, -1, -1, -1, -1, -1},
         {},
         {},
         {}},
        {{"Linking page"}, "Search Console Sample Links", {-1, 0, -1, -1, -1, -1, -1, -1, -1, -1}, {}, {}, {}},
        {{"Linking  page"}, "Search Console Sample Links", {-1, 0, -1, -1, -1, -1, -1, -1, -1, -1}, {}, {}, {}},
        {{"Referring page URL"}, nullptr, {}, {}, {}, {}},
        {{"Source url", "Target url"}, nullptr, {}, {}, {}, {}},
        {{"Linking pagex"}, nullptr, {}, {}, {}, {}},
        {{"Linking pages"}, nullptr, {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header.join(QLatin1Char('|')).toStdString());
        ImportConfig found;
        ASSERT_EQ(importing::matchBuiltInLayout(c.header, &found), c.layout != nullptr);
        if (!c.layout)
            continue;
        EXPECT_EQ(found.name, QString::fromUtf8(c.layout));
        EXPECT_EQ(std::vector<int>(found.cols, found.cols + 10), std::vector<int>(c.cols.begin(), c.cols.end()));
        EXPECT_EQ(found.noFollowCols, c.noFollow);
        EXPECT_EQ(found.lostWhenFilled, c.lostWhenFilled);
        EXPECT_EQ(found.lostWhenSet, c.lostWhenSet);
        EXPECT_TRUE(found.isoDates);
    }
    // Every layout can be told apart by its own names.
    for (const auto& layout : importing::builtInLayouts()) {
        QStringList names;
        for (const char* n : layout.recognisedBy)
            names << QString::fromUtf8(n);
        ImportConfig found;
        ASSERT_TRUE(importing::matchBuiltInLayout(names, &found));
        EXPECT_EQ(found.name, QString::fromUtf8(layout.name));
    }
}

TEST(FieldRules, DatesFlagsAndNames) {
    const QStringList dates[] = {
        {"2026-09-15", "2026-09-15"},
        {"2026-01-02 10:00:00", "2026-01-02 10:00:00"},
        {"2023-08-10T15:51:35Z", "2023-08-10 15:51:35"},
        {"2023-08-10T15:51:35.123+02:00", "2023-08-10 15:51:35"},
        {"2024-03-01 07:08", "2024-03-01 07:08:00"},
        {"Sep 15, 2026", "2026-09-15"},
        {"sep 15, 2026", "2026-09-15"},
        {"September 5 2026", "2026-09-05"},
        {"2026/09/15", "2026-09-15"},
        {" 2026/9/5 ", "2026-09-05"},
        {"2026-02-30", "2026-02-30"},       // no such day: as written
        {"Foo 15, 2026", "Foo 15, 2026"},   // no such month
        {"10.02.2024", "10.02.2024"},       // ambiguous: as written
        {"2026-09-15 25:00:00", "2026-09-15 25:00:00"},
        {"yesterday", "yesterday"},
        {"", ""},
    };
    for (const auto& d : dates)
        EXPECT_EQ(importing::isoDate(d[0]), d[1]) << d[0].toStdString();
    for (const char* yes : {"true", "TRUE", "yes", "1", "y", "Y", "+", " true "})
        EXPECT_TRUE(importing::isSet(QString::fromUtf8(yes))) << yes;
    for (const char* no : {"false", "no", "0", "n", "-", "", "nofollow", "2"})
        EXPECT_FALSE(importing::isSet(QString::fromUtf8(no))) << no;
    EXPECT_EQ(importing::looseName(u"Source Trust Flow"), importing::looseName(u"source_trust_flow"));
    EXPECT_EQ(importing::looseName(u"SourceTrustFlow"), QStringLiteral("sourcetrustflow"));
    EXPECT_NE(importing::looseName(u"Linking page"), importing::looseName(u"Linking pages"));
}

// Counting to "AA" by hand is what the names beside the pickers spare the user.
TEST_F(ImportConfigs, EachPickerShowsTheHeadersNameAtItsColumn) {
    QStringList names;
    for (int i = 0; i < 30; ++i)
        names << QStringLiteral("\"col %1\"").arg(i);
    ui.onModal([this, names](QDialog* d) {
        QTest::mouseClick(cfg()->cxNew, Qt::LeftButton);
        ASSERT_EQ(cfg()->mode(), TfrmImportConfig::Mode::Add);
        cfg()->txtIdentifier->setFocus();
        QTest::keyClicks(cfg()->txtIdentifier, names.join(QLatin1Char(',')));
        // Source URL: 27 steps down from "Not Used" is "AA", column 26.
        cfg()->cboCols[1]->setFocus();
        for (int i = 0; i < 27; ++i)
            QTest::keyClick(cfg()->cboCols[1], Qt::Key_Down);
        EXPECT_EQ(cfg()->cboCols[1]->currentText(), QStringLiteral("AA"));
        EXPECT_EQ(cfg()->labColNames[1]->text(), QStringLiteral("col 26"));
        EXPECT_EQ(cfg()->labColNames[0]->text(), QString()); // "Not Used"
        cfg()->cboCols[0]->setFocus();
        QTest::keyClick(cfg()->cboCols[0], Qt::Key_Down);
        EXPECT_EQ(cfg()->labColNames[0]->text(), QStringLiteral("col 0"));
        // Beyond the header's last column: nothing.
        for (int i = 0; i < 40; ++i)
            QTest::keyClick(cfg()->cboCols[0], Qt::Key_Down);
        EXPECT_EQ(cfg()->cboCols[0]->currentText(), QStringLiteral("AO"));
        EXPECT_EQ(cfg()->labColNames[0]->text(), QString());
        // Editing the header line changes the names at once.
        cfg()->txtIdentifier->setFocus();
        cfg()->txtIdentifier->selectAll();
        QTest::keyClicks(cfg()->txtIdentifier,
                         QStringLiteral("a;b;c;d;e;f;g;h;i;j;k;l;m;n;o;p;q;r;s;t;u;v;w;x;y;z;Linking page"));
        EXPECT_EQ(cfg()->labColNames[1]->text(), QStringLiteral("Linking page"));
        d->close();
    });
    main()->dxFileConfigurationsClick();
    // A stored configuration shows its names when selected.
    ui.onModal([this](QDialog* d) {
        const auto items = cfg()->lstConfigs->findItems(QStringLiteral("Majestic SEO"), Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        const QRect rect = cfg()->lstConfigs->visualItemRect(items[0]);
        QTest::mouseClick(cfg()->lstConfigs->viewport(), Qt::LeftButton, {}, rect.center());
        EXPECT_EQ(cfg()->labColNames[0]->text(), QStringLiteral("Source Crawl Date"));
        EXPECT_EQ(cfg()->labColNames[1]->text(), QStringLiteral("Source URL"));
        EXPECT_EQ(cfg()->labColNames[3]->text(), QStringLiteral("Target URL"));
        EXPECT_EQ(cfg()->labColNames[4]->text(), QString());
        d->close();
    });
    main()->dxFileConfigurationsClick();
}

TEST_F(ImportConfigs, EditorStatesValidationAndQuestions) {
    ui.onModal([this](QDialog* d) {
        EXPECT_EQ(cfg()->lstConfigs->count(), 4);
        EXPECT_FALSE(shown(cfg()->cxEdit));
        EXPECT_FALSE(shown(cfg()->panEdit));
        cfg()->cxNewClick();
        EXPECT_FALSE(cfg()->lstConfigs->isEnabled());
        EXPECT_FALSE(shown(cfg()->cxNew));
        EXPECT_TRUE(shown(cfg()->cxSave));
        cfg()->cxSaveClick();
        EXPECT_EQ(ui.takeTexts(), QStringList{"Please correct the following error(s)\r\n* Name required\r\n* Source URL OR "
                                              "Source Domain required\r\n"});
        cfg()->txtName->setText(QStringLiteral("Mine \"quoted\" ID"));
        cfg()->cboCols[2]->setCurrentIndex(52); // AZ
        cfg()->cxSaveClick();
        EXPECT_EQ(cfg()->mode(), TfrmImportConfig::Mode::Browse);
        EXPECT_EQ(cfg()->lstConfigs->currentItem()->text(), QStringLiteral("Mine \"quoted\" ID"));
        EXPECT_TRUE(shown(cfg()->cxEdit));
        EXPECT_TRUE(shown(cfg()->cxDelete));
        // Rename: stays where it stood.
        const int row = cfg()->lstConfigs->currentRow();
        cfg()->cxEditClick();
        cfg()->txtName->setText(QStringLiteral("zzz last by name"));
        cfg()->cxSaveClick();
        EXPECT_EQ(cfg()->lstConfigs->item(row)->text(), QStringLiteral("zzz last by name"));
        // Cancel: No keeps editing, Yes returns.
        cfg()->cxEditClick();
        ui.answer(false);
        cfg()->cxCancelClick();
        EXPECT_EQ(cfg()->mode(), TfrmImportConfig::Mode::Edit);
        ui.answer(true);
        cfg()->cxCancelClick();
        EXPECT_EQ(ui.takeTexts(), (QStringList{"Are you sure that you want to abandon changes?",
                                               "Are you sure that you want to abandon changes?"}));
        EXPECT_EQ(cfg()->mode(), TfrmImportConfig::Mode::Browse);
        // Delete.
        cfg()->lstConfigs->setCurrentRow(row);
        ui.answer(true);
        cfg()->cxDeleteClick();
        EXPECT_EQ(ui.takeTexts(), QStringList{"Are you sure that you want to delete zzz last by name?"});
        EXPECT_EQ(cfg()->lstConfigs->count(), 4);
        EXPECT_FALSE(shown(cfg()->cxEdit));
        d->close();
    });
    main()->dxFileConfigurationsClick();
    auto t = main()->managementDb()->RunQuery(QStringLiteral("SELECT COUNT(*) AS n FROM importConfigs WHERE Col3 = 51"));
    EXPECT_EQ(t->FieldInteger(QStringLiteral("n")), 0);
}

TEST_F(ImportConfigs, UseCodeRunsTheStatementAndEmptiesTheBox) {
    ui.onModal([this](QDialog* d) {
        cfg()->memCode->setPlainText(QStringLiteral("INSERT INTO importConfigs (Name,Identifier,Col1,Col2,Col3,Col4,Col5,"
                                                    "Col6,Col7,Col8,Col9,Col10) VALUES ('From support','a,b',-1,0,-1,-1,"
                                                    "-1,-1,-1,-1,-1,-1)"));
        cfg()->cxUseCodeClick();
        EXPECT_EQ(cfg()->lstConfigs->currentItem()->text(), QStringLiteral("From support"));
        EXPECT_EQ(cfg()->cboCols[1]->currentText(), QStringLiteral("A"));
        EXPECT_TRUE(cfg()->memCode->toPlainText().isEmpty());
        cfg()->memCode->setPlainText(QStringLiteral("not sql"));
        cfg()->cxUseCodeClick();
        const QStringList shownTexts = ui.takeTexts();
        ASSERT_EQ(shownTexts.size(), 1);
        EXPECT_TRUE(shownTexts[0].startsWith(QStringLiteral("Error using code - please check and try again.\r\n")));
        EXPECT_TRUE(cfg()->memCode->toPlainText().isEmpty());
        cfg()->supportLinkClick();
        d->close();
    });
    main()->dxFileConfigurationsClick();
    EXPECT_EQ(ui.opened, QStringList{QStringLiteral("mailto:") + TfrmImportConfig::supportAddress()});
}
