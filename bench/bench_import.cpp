// The import of a 1,000,000-line Majestic-style report against the sqlite3 shell's .import of the
// same file into a table with the campaign's four indexes: time and peak memory of each.
#include "BenchUi.h"
#include "platform/Application.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

namespace {

constexpr int kLines = 1000000;
constexpr int kSites = kLines / 2; // the other half repeats a site

QByteArray hostOf(int line, int site) {
    return (line % 3 == 0 ? "WWW.Site" : (line % 3 == 1 ? "www2.site" : "site")) + QByteArray::number(site) +
           ".Example.com";
}

// Written in pieces, so that the bench's own memory stays small.
void writeReport(const QString& path) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(
        "\"Target URL\",\"Target ACRank\",\"Source URL\",\"Source ACRank\",\"Anchor Text\",\"Source Crawl "
        "Date\",\"FlagNoFollow\",\"FlagImageLink\",\"FlagRedirect\",\"FlagFrame\",\"FlagOldCrawl\","
        "\"FlagAltText\",\"FlagMention\"\r\n");
    QRandomGenerator rng(42);
    QByteArray out;
    for (int i = 0; i < kLines; ++i) {
        const int site = i < kSites ? i : int(rng.bounded(kSites));
        out += "\"http://mine.example/\",\"3\",\"http://" + hostOf(i, site) + "/page/" +
               QByteArray::number(i) + "\",\"2\",\"Anchor, with a comma " + QByteArray::number(i) +
               "\",\"2014-02-0" + QByteArray::number(i % 9 + 1) +
               "\",\"+\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n";
        if (out.size() > (1 << 20)) {
            f.write(out);
            out.clear();
        }
    }
    f.write(out);
}

// What the known-domain set of this report takes: the set of its new domains, built alone.
double knownSetMiB() {
    const double before = peakMemoryMiB();
    QSet<QString> known;
    for (int site = 0; site < kSites; ++site)
        known.insert(QStringLiteral("www.site%1.example.com").arg(site));
    return peakMemoryMiB() - before;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::Application app(argc, argv);
    QTemporaryDir dir;
    const QString report = dir.filePath(QStringLiteral("majestic.csv"));
    writeReport(report);
    const double fileMiB = double(QFileInfo(report).size()) / (1 << 20);
    const double setMiB = knownSetMiB();

    // The sqlite3 shell first: its peak is the only child's so far.
    const QString shellDb = dir.filePath(QStringLiteral("shell.db"));
    // The shell's table takes the report's thirteen columns and the four indexes of a campaign.
    const QString script =
        QStringLiteral(
            "CREATE TABLE links (TargetURL, TargetACRank, SourceURL, SourceACRank, AnchorText, CrawlDate, "
            "FlagNoFollow, FlagImageLink, FlagRedirect, FlagFrame, FlagOldCrawl, FlagAltText, FlagMention, "
            "Category DEFAULT 1, Alexa DEFAULT 50000001, FoundKeyText DEFAULT -1);\n"
            "CREATE INDEX linksDomain ON links(SourceURL);\nCREATE INDEX linksCategory ON links(Category);\n"
            "CREATE INDEX linksAlexa ON links(Alexa);\nCREATE INDEX linksFoundKeyText ON "
            "links(FoundKeyText);\n"
            ".mode csv\n.import --skip 1 ") +
        report + QStringLiteral(" links\n");
    QElapsedTimer t;
    t.start();
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {shellDb});
    shell.write(script.toUtf8());
    shell.closeWriteChannel();
    shell.waitForFinished(-1);
    const double shellMs = double(t.nsecsElapsed()) / 1e6;
    const double shellMiB = childrenPeakMiB();
    if (shell.exitCode() != 0)
        std::printf("sqlite3 failed: %s\n", shell.readAllStandardError().constData());

    // The import in a process of its own, so that its peak memory is its own.
    const QString folder = dir.filePath(QStringLiteral("program"));
    QProcess import;
    import.setProcessChannelMode(QProcess::MergedChannels);
    import.start(QCoreApplication::applicationDirPath() + QStringLiteral("/import_bench"), {report, folder});
    import.waitForFinished(-1);
    const QString out = QString::fromLocal8Bit(import.readAll());
    std::printf("%s", qPrintable(out));

    const double importMs = figure(out, "Time");
    const double importMiB = figure(out, "Peak memory");
    std::printf("report:             %8d lines, %.0f MiB; known-domain set %.0f MiB\n", kLines, fileMiB,
                setMiB);
    std::printf("import time:        %8.0f ms   peak memory %6.0f MiB\n", importMs, importMiB);
    std::printf("sqlite3 .import:    %8.0f ms   peak memory %6.0f MiB\n", shellMs, shellMiB);
    std::printf("time ratio:         %8.2f (goal: at most 1.2)\n", importMs / shellMs);
    std::printf("memory:             %8.0f MiB (goal: below 2 x file + set = %.0f MiB)\n", importMiB,
                2 * fileMiB + setMiB);
    // The window's import against the report's size, at the end of the import and once the site
    // list has been refreshed with every new site.
    const QRegularExpression refreshed(QStringLiteral("refresh after the window closed: [0-9]+ ms, ([0-9.]+) MiB"));
    const double refreshedMiB = refreshed.match(out).captured(1).toDouble();
    std::printf("memory / report:    %8.2f at the import's end, %.2f with the site list refreshed (goal: at most 1.5)\n",
                importMiB / fileMiB, refreshedMiB / fileMiB);
    return 0;
}
