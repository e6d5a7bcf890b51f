// The export of 600,000 records against the sqlite3 shell writing the same query as CSV: time and
// peak memory of each, by the command line and by the Export window's own code, every one in a
// process of its own. The memory figure that counts is the peak above the program at rest: for the
// command line the same export of a one-record campaign, for the window the process with the
// campaign open just before "Export" is pressed.
//
//   bench_export [RECORDS]
//   bench_export --window CAMPAIGN FOLDER OUT.csv    (the window's part, run by the bench itself)
#include "BenchUi.h"
#include "app/Forms.h"
#include "app/TfrmMain.h"
#include "export/TfrmExport.h"
#include "platform/Application.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The Export window with every category ticked, on the campaign opened as the user opens it.
int windowPart(const QString& campaignFile, const QString& folder, const QString& out) {
    QDir().mkpath(folder);
    BenchUi ui;
    startProgram(folder, ui);
    forms().frmMain->OpenProjectFile(campaignFile);
    const double restMiB = residentMiB();
    TfrmExport* w = forms().frmExport;
    double ms = 0;
    bool reset = false;
    ui.files.push_back(out);
    ui.finished = [&](QDialog* d) {
        if (d != w)
            return false;
        for (int i = 0; i < w->chkCategories->count(); ++i)
            w->chkCategories->item(i)->setCheckState(Qt::Unchecked);
        reset = resetPeakMemory();
        ms = timeMs([w] { w->cxExportClick(); });
        return true;
    };
    forms().frmMain->dxExportClick();
    std::printf("rest: %.1f\npeak: %.1f\ntime: %.1f\nreset: %d\n", restMiB, peakResidentMiB(), ms, int(reset));
    for (const QString& m : ui.shown)
        std::printf("message: %s\n", qPrintable(QString(m).replace(QStringLiteral("\r\n"), QStringLiteral(" "))));
    destroyForms();
    platform::Ui::install(nullptr);
    return 0;
}

qint64 lines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    qint64 n = 0;
    char buf[1 << 16];
    for (qint64 got; (got = f.read(buf, sizeof buf)) > 0;)
        for (qint64 i = 0; i < got; ++i)
            n += buf[i] == '\n';
    return n;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::Application app(argc, argv);
    if (argc == 5 && qstrcmp(argv[1], "--window") == 0)
        return windowPart(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                          QString::fromLocal8Bit(argv[4]));
    const int records = argc > 1 ? std::atoi(argv[1]) : 600000;
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench_export-XXXXXX"));
    const QString big = dir.filePath(QStringLiteral("big.vtc"));
    const QString small = dir.filePath(QStringLiteral("small.vtc"));
    makeCampaign(big, records);
    makeCampaign(small, 1);
    const QString bin = QCoreApplication::applicationDirPath();
    const QString programDir = dir.filePath(QStringLiteral("cli"));
    QDir().mkpath(programDir);

    // The shell reads the file from the disk's cache as the program will: one run to warm it.
    const QString query = QStringLiteral("SELECT * FROM links");
    runChild({QStringLiteral("sqlite3"), QStringLiteral("-csv"), big, query}, dir.filePath(QStringLiteral("warm.csv")));
    const ChildRun shell = runChild({QStringLiteral("sqlite3"), QStringLiteral("-csv"), big, query},
                                    dir.filePath(QStringLiteral("shell.csv")));
    const ChildRun cliRest =
        runChild({bin + QStringLiteral("/vantorel-cli"), QStringLiteral("--program-dir"), programDir,
                  QStringLiteral("export"), small, dir.filePath(QStringLiteral("small.csv")),
                  QStringLiteral("--all-categories")});
    const ChildRun cli =
        runChild({bin + QStringLiteral("/vantorel-cli"), QStringLiteral("--program-dir"), programDir,
                  QStringLiteral("export"), big, dir.filePath(QStringLiteral("cli.csv")),
                  QStringLiteral("--all-categories")});
    const ChildRun window =
        runChild({bin + QStringLiteral("/bench_export"), QStringLiteral("--window"), big,
                  dir.filePath(QStringLiteral("window")), dir.filePath(QStringLiteral("window.csv"))},
                 dir.filePath(QStringLiteral("window.txt")));
    const QString w = readText(dir.filePath(QStringLiteral("window.txt")));
    const double windowMs = figure(w, "time"), windowRest = figure(w, "rest"), windowPeak = figure(w, "peak");

    const double mib = double(QFileInfo(dir.filePath(QStringLiteral("cli.csv"))).size()) / (1 << 20);
    std::printf("records: %d; the export file %.0f MiB; sqlite3 -csv \"%s\" is the reference\n", records, mib,
                qPrintable(query));
    std::printf("sqlite3 -csv:      %8.0f ms   peak %6.1f MiB   %lld lines\n", shell.ms, shell.peakMiB,
                static_cast<long long>(lines(dir.filePath(QStringLiteral("shell.csv")))));
    std::printf("vantorel-cli:      %8.0f ms   peak %6.1f MiB, at rest (1 record) %.1f MiB   %lld lines   status %d\n",
                cli.ms, cli.peakMiB, cliRest.peakMiB,
                static_cast<long long>(lines(dir.filePath(QStringLiteral("cli.csv")))), cli.status);
    std::printf("Export window:     %8.0f ms   peak %6.1f MiB, at rest with the campaign open %.1f MiB   %lld "
                "lines%s\n",
                windowMs, windowPeak, windowRest,
                static_cast<long long>(lines(dir.filePath(QStringLiteral("window.csv")))),
                figure(w, "reset") > 0 ? "" : "   (peak not reset: the figure includes the opening)");
    std::printf("cli time ratio:    %8.2f (goal: at most 1.5)\n", cli.ms / shell.ms);
    std::printf("window time ratio: %8.2f (goal: at most 1.5)\n", windowMs / shell.ms);
    std::printf("cli memory above rest:    %6.1f MiB (goal: at most 60)\n", cli.peakMiB - cliRest.peakMiB);
    std::printf("window memory above rest: %6.1f MiB (goal: at most 60)\n", windowPeak - windowRest);
    const bool same = QFileInfo(dir.filePath(QStringLiteral("cli.csv"))).size() ==
                      QFileInfo(dir.filePath(QStringLiteral("window.csv"))).size();
    std::printf("the two exports are %s\n", same ? "of the same size" : "of DIFFERENT sizes");
    return cli.status == 0 && window.status == 0 && same ? 0 : 1;
}
