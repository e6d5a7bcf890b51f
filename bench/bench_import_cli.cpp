// The import of a 10,000,000-line Majestic-style report (about 1.2 GB, half its lines repeating a
// site) through vantorel-cli, against the sqlite3 shell's plain .import of the same file into a
// table without indexes: time and peak memory of each, every one in a process of its own. The
// report and both databases lie in a temporary folder under the current one, deleted at the end.
//
//   bench_import_cli [LINES]
#include "BenchUi.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

QByteArray hostOf(qint64 line, qint64 site) {
    return (line % 3 == 0 ? "WWW.Site" : (line % 3 == 1 ? "www2.site" : "site")) + QByteArray::number(site) +
           ".Example.com";
}

// As the 1,000,000-line import benchmark writes it, longer; in pieces, so the bench stays small.
void writeReport(const QString& path, qint64 lines) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    f.write("\"Target URL\",\"Target ACRank\",\"Source URL\",\"Source ACRank\",\"Anchor Text\",\"Source Crawl "
            "Date\",\"FlagNoFollow\",\"FlagImageLink\",\"FlagRedirect\",\"FlagFrame\",\"FlagOldCrawl\","
            "\"FlagAltText\",\"FlagMention\"\r\n");
    const qint64 sites = lines / 2;
    QRandomGenerator rng(42);
    QByteArray out;
    for (qint64 i = 0; i < lines; ++i) {
        const qint64 site = i < sites ? i : qint64(rng.bounded(quint64(sites)));
        out += "\"http://mine.example/\",\"3\",\"http://" + hostOf(i, site) + "/page/" + QByteArray::number(i) +
               "\",\"2\",\"Anchor, with a comma " + QByteArray::number(i) + "\",\"2014-02-0" +
               QByteArray::number(i % 9 + 1) + "\",\"+\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n";
        if (out.size() > (1 << 20)) {
            f.write(out);
            out.clear();
        }
    }
    f.write(out);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 lines = argc > 1 ? std::atoll(argv[1]) : 10000000;
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench_import_cli-XXXXXX"));
    const QString report = dir.filePath(QStringLiteral("majestic.csv"));
    writeReport(report, lines);
    const double fileMiB = double(QFileInfo(report).size()) / (1 << 20);

    const QString script = dir.filePath(QStringLiteral("import.sql"));
    {
        QFile f(script);
        f.open(QIODevice::WriteOnly);
        // The table does not exist yet: the header line gives its column names.
        f.write(".mode csv\n.import " + QFile::encodeName(report) + " links\n");
    }
    const QString shellDb = dir.filePath(QStringLiteral("shell.db"));
    const QString programDir = dir.filePath(QStringLiteral("program"));
    QDir().mkpath(programDir);
    const ChildRun shell = runChild({QStringLiteral("sqlite3"), shellDb, QStringLiteral(".read ") + script});
    QFile::remove(shellDb);
    const ChildRun cli = runChild({QCoreApplication::applicationDirPath() + QStringLiteral("/vantorel-cli"),
                                   QStringLiteral("--program-dir"), programDir, QStringLiteral("import"),
                                   dir.filePath(QStringLiteral("big.vtc")), report},
                                  dir.filePath(QStringLiteral("cli.txt")));
    QFile out(dir.filePath(QStringLiteral("cli.txt")));
    out.open(QIODevice::ReadOnly);
    std::printf("%s", out.readAll().constData());
    std::printf("report:               %lld lines, %.0f MiB\n", static_cast<long long>(lines), fileMiB);
    std::printf("sqlite3 .import:      %8.0f ms   peak %6.1f MiB   status %d\n", shell.ms, shell.peakMiB,
                shell.status);
    std::printf("vantorel-cli import:  %8.0f ms   peak %6.1f MiB   status %d\n", cli.ms, cli.peakMiB, cli.status);
    std::printf("time ratio:           %8.2f (goal: at most 2.5)\n", cli.ms / shell.ms);
    std::printf("peak memory:          %8.1f MiB (goal: at most 300)\n", cli.peakMiB);
    return cli.status == 0 && shell.status == 0 ? 0 : 1;
}
