/*
 * Support routines for the benchmark programs: a scripted platform UI that runs dialogs without a
 * person, helpers that start and tear down the program's forms, time and memory probes, campaign
 * database builders and a child-process runner. BenchUi::showModal keeps each modal dialog on
 * screen while pumping the event loop until the finished predicate reports the work done.
 * runImport builds on this with a predicate that records time and peak memory at the moment the
 * import window reaches its end state. startProgram must run before forms() is used, and tear-down
 * is destroyForms followed by uninstalling the UI.
 */
#include "BenchUi.h"

#include "app/Forms.h"
#include "app/TfrmSplash.h"
#include "campaign/CampaignSchema.h"
#include "db/SQLiteTable.h"
#include "import/TfrmImport.h"
#include "review/SiteListView.h"

#include <QRegularExpression>
#include <QAction>

#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QElapsedTimer>
#include <QPushButton>

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

// Shows the dialog modeless and turns the event loop in slices of at most 5 ms, so the window's
// own code runs as it would under a modal loop while the predicate is polled between slices. The
// loop ends only when the dialog is no longer visible, whether its own code closed it or finished
// returned true.
void BenchUi::showModal(QDialog* dialog) {
    dialog->setModal(false);
    dialog->show();
    while (dialog->isVisible()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (finished && finished(dialog))
            dialog->close();
    }
}

// The order matters: the folder and UI hook are set before createForms so the forms see them while
// being built. The synthetic WindowActivate then starts the start-up sequence, and the splash's
// close-timer handler is called at once rather than waiting for its timer.
void startProgram(const QString& folder, BenchUi& ui) {
    platform::setAppDir(folder);
    platform::Ui::install(&ui);
    createForms();
    // The main window's first activation runs the start-up sequence.
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(forms().siteList->window(), &activate);
    forms().frmSplash->timCloseTimer();
}

// Takes the vector by value, so sorting leaves the caller's copy alone. Returns the element at
// index size/2, which for an even count is the upper middle value: with 4 samples it is the third
// smallest. The vector must not be empty.
double medianMs(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// ms covers the whole menu action, including whatever runs after the dialog closes. importMs is
// stamped inside the predicate, as soon as the window shows cxDone or reports halted. The
// predicate returns false for any other dialog, and for this one until then, which keeps showModal
// spinning.
ImportFigures runImport(const QString& file, const QString& folder) {
    BenchUi ui;
    startProgram(folder, ui);
    ui.files.push_back(file);
    TfrmImport* w = forms().frmImport;
    ImportFigures f;
    QElapsedTimer t;
    // f and t are captured by reference; both outlive every call because trigger() runs the whole
    // dialog before this function continues.
    ui.finished = [w, &f, &t](QDialog* d) {
        if (d != w || !(w->cxDone->isVisibleTo(w) || w->halted()))
            return false;
        f.importMs = double(t.nsecsElapsed()) / 1e6;
        f.peakMiB = peakMemoryMiB();
        return true;
    };
    t.start();
    forms().siteList->window()->findChild<QAction*>(QStringLiteral("dxImportBacklinks"))->trigger();
    f.ms = double(t.nsecsElapsed()) / 1e6;
    // The counts are read from the window after the action returns and before destroyForms, while
    // the window still exists.
    f.processed = w->processed();
    f.duplicates = w->duplicates();
    f.added = w->added();
    f.messages = ui.shown;
    // Tear-down runs in the reverse order of startProgram: forms first, then the UI hook.
    destroyForms();
    platform::Ui::install(nullptr);
    return f;
}

double peakMemoryMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // With ru_maxrss at 262144 kB, for example, this gives 256.0 MiB.
    return double(u.ru_maxrss) / 1024.0; // kilobytes on Linux
}

double timeMs(const std::function<void()>& fn) {
    QElapsedTimer t;
    t.start();
    fn();
    // Dividing nanoseconds by 1e6 keeps sub-millisecond precision: 1,500,000 ns reads as 1.5 ms.
    return double(t.nsecsElapsed()) / 1e6;
}

double figure(const QString& output, const char* label) {
    const QRegularExpression re(QString::fromUtf8(label) + QStringLiteral(": ([0-9.]+)"));
    return re.match(output).captured(1).toDouble();
}

QString readText(const QString& path) {
    QFile f(path);
    // A file that cannot be opened and an empty file both give an empty string; the bytes are
    // decoded with the local 8-bit codec.
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

std::unique_ptr<TSQLiteDatabase> newCampaignFile(const QString& path) {
    // The old file is removed first, so the table and indexes are created in an empty database
    // rather than next to an earlier run's rows.
    QFile::remove(path);
    auto db = TSQLiteDatabase::OpenDatabase(path);
    db->RunStatement(campaign::linksTableStatement());
    for (const QString& s : campaign::linksIndexStatements())
        db->RunStatement(s);
    return db;
}

// All rows are inserted through one prepared statement inside one transaction, committed at the
// end. The 8 placeholders take values derived from i; for i = 35 that is date 2014-02-09 (35 % 9 +
// 1), category 4 (1 + 35 % 4), notes "note 35" (a multiple of 7), Alexa 35 (a multiple of 5; other
// rows get a fixed 50000001) and FoundKeyText 1 (35 % 4 - 2, ranging -2 to 1). Every anchor text
// holds a comma and double quotes.
void makeCampaign(const QString& path, int records) {
    auto db = newCampaignFile(path);
    db->BeginTransaction();
    TSQLiteDatabase::Prepared insert(
        *db, QStringLiteral("INSERT INTO links (DateLinkFound,SourceURL,SourceDomain,DestinationURL,AnchorText,"
                            "LinkAge,FlagMetaNoFollow,FlagMetaNoIndex,FlagRelNoFollow,FlagRefNoReferrer,Category,"
                            "Notes,LiveURL,Alexa,Backlinks,Reach,Delta,Description,FoundKeyText) VALUES "
                            "(?,?,?,'http://mine.example/',?,'','+','','','',?,?,'',?,-1,'','','',?)"));
    for (int i = 1; i <= records; ++i) {
        const QString n = QString::number(i);
        insert.run({QStringLiteral("2014-02-0") + QString::number(i % 9 + 1),
                    QStringLiteral("http://www.site") + n + QStringLiteral(".example.com/page/") + n,
                    QStringLiteral("www.site") + n + QStringLiteral(".example.com"),
                    QStringLiteral("anchor, with a \"comma\" ") + n, QVariant(qint64(1 + i % 4)),
                    i % 7 == 0 ? QStringLiteral("note ") + n : QString(),
                    QVariant(qint64(i % 5 == 0 ? i : 50000001)), QVariant(qint64(i % 4 - 2))});
    }
    db->Commit();
}

double childrenPeakMiB() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    // Covers only children already reaped by a wait call, and reports the largest peak among them,
    // not their sum.
    return double(u.ru_maxrss) / 1024.0;
}

namespace {
// Looks for the line starting with field and takes the first space-separated token after the
// label, which is in kB: "VmRSS:   20480 kB" yields 20.0 MiB. Returns 0 when the file cannot be
// opened or the field is absent.
double statusMiB(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}
} // namespace

double residentMiB() { return statusMiB("VmRSS:"); }
double peakResidentMiB() { return statusMiB("VmHWM:"); }

// Builds a null-terminated argv and redirects descriptor 1 to outFile, or to /dev/null, through a
// spawn file action. The program is looked up on PATH. If spawning fails, the default ChildRun
// comes back: status -1 and zero figures.
ChildRun runChild(const QStringList& argv, const QString& outFile) {
    ChildRun run;
    std::vector<QByteArray> args;
    for (const QString& a : argv)
        args.push_back(QFile::encodeName(a));
    std::vector<char*> raw;
    // raw points into the buffers held by args, so args must not change after this loop.
    for (QByteArray& a : args)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray out = outFile.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(outFile);
    // Mode 0644 applies only when the file is created; O_TRUNC empties an existing file.
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    if (posix_spawnp(&pid, raw[0], &actions, nullptr, raw.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return run;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The child's own high-water mark, read while it runs: the rusage of a spawned child starts
    // from the spawning process's peak on Linux, which would hide a small child behind the bench.
    const QString status = QStringLiteral("/proc/%1/status").arg(pid);
    int code = 0;
    // Samples VmHWM, keeps the largest value seen, then polls waitpid without blocking and sleeps
    // 2 ms. The loop ends when the child is reaped, or when waitpid fails for any reason other
    // than an interrupted call. A status file that cannot be opened adds nothing to the peak.
    for (;;) {
        QFile f(status);
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& line : f.readAll().split('\n'))
                if (line.startsWith("VmHWM:"))
                    run.peakMiB = std::max(run.peakMiB, line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0);
        const pid_t done = waitpid(pid, &code, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            break;
        usleep(2000);
    }
    run.ms = double(t.nsecsElapsed()) / 1e6;
    // A child ended by a signal gives -1; a normal exit gives its exit code.
    run.status = WIFEXITED(code) ? WEXITSTATUS(code) : -1;
    return run;
}

bool resetPeakMemory() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    // True only when /proc/self/clear_refs opened for writing and the one-byte write went through.
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}
