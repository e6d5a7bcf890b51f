// The real program under a real window manager (run through with-openbox.sh): what the user sees
// stacked on the screen, and what a second start and a killed run do.
#include "campaign/CampaignSchema.h"
#include "campaign/SessionMark.h"
#include "db/SQLiteTable.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <signal.h>

namespace {

QString tool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(10000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The managed windows from bottom to top, as the window manager stacks them.
QStringList stacking() {
    const QString out = tool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    QStringList ids;
    auto it = QRegularExpression(QStringLiteral("0x[0-9a-f]+")).globalMatch(out);
    while (it.hasNext())
        ids << it.next().captured(0);
    return ids;
}

QString property(const QString& id, const QString& name) {
    return tool(QStringLiteral("xprop"), {QStringLiteral("-id"), id, name});
}

struct Window {
    QString id;
    QString type; // SPLASH, DIALOG, NORMAL, ...
};

// The windows of one process, bottom to top.
std::vector<Window> windowsOf(qint64 pid) {
    std::vector<Window> out;
    for (const QString& id : stacking()) {
        const QString pidLine = property(id, QStringLiteral("_NET_WM_PID"));
        if (!pidLine.contains(QStringLiteral("= ") + QString::number(pid)))
            continue;
        const QString type = property(id, QStringLiteral("_NET_WM_WINDOW_TYPE"));
        const auto m = QRegularExpression(QStringLiteral("_NET_WM_WINDOW_TYPE_([A-Z_]+)")).match(type);
        out.push_back({id, m.hasMatch() ? m.captured(1) : QString()});
    }
    return out;
}

std::string describe(const std::vector<Window>& ws) {
    std::string out;
    for (const Window& w : ws)
        out += w.id.toStdString() + ":" + w.type.toStdString() + " ";
    return out;
}

int indexOf(const std::vector<Window>& ws, const QString& type) {
    for (size_t i = 0; i < ws.size(); ++i)
        if (ws[i].type == type)
            return int(i);
    return -1;
}

bool waitUntil(const std::function<bool()>& pred, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (pred())
            return true;
        QThread::msleep(150);
    }
    return pred();
}

void press(const QString& window, const QString& key) {
    // One command, a real key press and release where the focus is: a key sent to a window that is
    // gone, or a press whose release never comes, would answer the program's next box by itself.
    tool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window,
                                     QStringLiteral("key"), key});
}

class Desktop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The program keeps its files beside itself: a copy of it makes a program folder of its own.
        program = dir.filePath(QStringLiteral("vantorel"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(VANTOREL_GUI), program));
        platform::setAppDir(dir.path());
        // No browser and no clipboard manager at a site: only the program's own windows show.
        QFile settings(dir.filePath(QStringLiteral("settings.txt")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("0\r\n0\r\n1\r\n1\r\n0\r\n-1\r\n-1\r\n-1\r\n-1\r\n1\r\n");
    }
    void TearDown() override {
        for (QProcess* p : started) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished();
            }
            delete p;
        }
    }
    QProcess* start(const QStringList& args = {}, const QString& workingDir = QString()) {
        auto* p = new QProcess;
        started.push_back(p);
        if (!workingDir.isEmpty())
            p->setWorkingDirectory(workingDir);
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(program, args);
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }
    void makeCampaign(const QString& file, int records) {
        auto db = TSQLiteDatabase::OpenDatabase(file);
        db->RunStatement(campaign::linksTableStatement());
        for (int i = 0; i < records; ++i)
            db->RunStatement(QStringLiteral("INSERT INTO links (SourceDomain, SourceURL, Category) VALUES (?, ?, 1)"),
                             {QStringLiteral("s%1.example").arg(i), QStringLiteral("http://s%1.example/").arg(i)});
    }
    qint64 records(const QString& file) {
        auto db = TSQLiteDatabase::OpenDatabase(file);
        return db->RunQuery(QStringLiteral("SELECT COUNT(*) AS n FROM links"))->FieldInteger(QStringLiteral("n"));
    }
    QTemporaryDir dir;
    QString program;
    std::vector<QProcess*> started;
};

// Each start-up warning must lie above the splash, or the program seems to hang at "Loading...".
TEST_F(Desktop, AStartUpWarningLiesAboveTheSplash) {
    const struct {
        const char* name;
        bool locked;
    } cases[] = {{"damaged management.db", false}, {"locked management.db", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString managementPath = dir.filePath(QStringLiteral("management.db"));
        QFile::remove(managementPath);
        std::unique_ptr<TSQLiteDatabase> holder;
        if (c.locked) {
            holder = TSQLiteDatabase::OpenDatabase(managementPath);
            holder->RunStatement(QStringLiteral("CREATE TABLE held (a)"));
            holder->RunStatement(QStringLiteral("BEGIN EXCLUSIVE"));
            holder->RunStatement(QStringLiteral("INSERT INTO held VALUES (1)"));
        } else {
            QFile f(managementPath);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(8192, 'x'));
        }
        QProcess* p = start();
        std::vector<Window> ws;
        ASSERT_TRUE(waitUntil([&] {
            ws = windowsOf(p->processId());
            return indexOf(ws, QStringLiteral("DIALOG")) >= 0 && indexOf(ws, QStringLiteral("SPLASH")) >= 0;
        })) << "no warning while the splash was up: " << describe(ws);
        EXPECT_GT(indexOf(ws, QStringLiteral("DIALOG")), indexOf(ws, QStringLiteral("SPLASH")))
            << "the warning lies under the splash";
        // Every warning of the start-up can be answered, and the main window comes.
        ASSERT_TRUE(waitUntil([&] {
            ws = windowsOf(p->processId());
            const int box = indexOf(ws, QStringLiteral("DIALOG"));
            if (box >= 0) {
                if (indexOf(ws, QStringLiteral("SPLASH")) >= 0) {
                    EXPECT_GT(box, indexOf(ws, QStringLiteral("SPLASH")));
                }
                press(ws[size_t(box)].id, QStringLiteral("Return"));
                return false;
            }
            return indexOf(ws, QStringLiteral("NORMAL")) >= 0 && indexOf(ws, QStringLiteral("SPLASH")) < 0;
        }, 60000));
        p->kill();
        p->waitForFinished();
        holder.reset();
        campaign::SessionMark::remove();
    }
}

TEST_F(Desktop, ASecondStartHandsItsFileToTheFirstAndEnds) {
    QProcess* first = start();
    ASSERT_TRUE(waitUntil([&] {
        const auto ws = windowsOf(first->processId());
        return indexOf(ws, QStringLiteral("NORMAL")) >= 0 && indexOf(ws, QStringLiteral("SPLASH")) < 0;
    })) << "the first start did not reach its main window";
    QDir(dir.path()).mkdir(QStringLiteral("work"));
    makeCampaign(dir.filePath(QStringLiteral("work/c.vtc")), 4);
    // As a file manager calls it: the file relative to the folder it runs the program in.
    QProcess* second = start({QStringLiteral("c.vtc")}, dir.filePath(QStringLiteral("work")));
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitCode(), 0);
    std::vector<Window> ws;
    ASSERT_TRUE(waitUntil([&] {
        ws = windowsOf(first->processId());
        return indexOf(ws, QStringLiteral("DIALOG")) >= 0;
    })) << "the first start did not take the file: " << describe(ws);
    EXPECT_EQ(ws.back().type, QStringLiteral("DIALOG")) << "the message is not in front";
    press(ws.back().id, QStringLiteral("Return"));
    EXPECT_EQ(records(campaign::workingCopyPath()), 4);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("work/c.vtc.lock")))) << "the window holds the file";
}

TEST_F(Desktop, AKilledWindowsNextStartOffersItsUnsavedWorkBack) {
    // A run that had unsaved work on a campaign file...
    const QString file = dir.filePath(QStringLiteral("client.vtc"));
    makeCampaign(file, 1);
    makeCampaign(campaign::workingCopyPath(), 3);
    campaign::SessionMark mark;
    mark.modified = true;
    mark.campaignFile = file;
    ASSERT_TRUE(mark.write());
    // ...is offered back, taken (Yes), and the window is killed with it unsaved again.
    QProcess* killed = start();
    std::vector<Window> ws;
    auto question = [&](QProcess* p) {
        return waitUntil([&] {
            ws = windowsOf(p->processId());
            return indexOf(ws, QStringLiteral("DIALOG")) >= 0;
        });
    };
    ASSERT_TRUE(question(killed)) << "no offer of the unsaved work: " << describe(ws);
    EXPECT_LT(indexOf(ws, QStringLiteral("SPLASH")), 0) << "asked under the splash";
    press(ws[size_t(indexOf(ws, QStringLiteral("DIALOG")))].id, QStringLiteral("Return"));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(file + QStringLiteral(".lock")); }))
        << "Yes did not take the campaign file back";
    QThread::msleep(500);
    ::kill(pid_t(killed->processId()), SIGKILL);
    killed->waitForFinished();
    const campaign::SessionMark left = campaign::SessionMark::read();
    EXPECT_TRUE(left.found && left.modified && left.campaignFile == file);
    EXPECT_EQ(records(campaign::workingCopyPath()), 3);

    QProcess* next = start();
    ASSERT_TRUE(question(next)) << "the start after kill -9 did not offer the work back";
    EXPECT_EQ(records(campaign::workingCopyPath()), 3);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY") || tool(QStringLiteral("xprop"), {QStringLiteral("-version")}).isEmpty() ||
        tool(QStringLiteral("xdotool"), {QStringLiteral("version")}).isEmpty()) {
        fprintf(stderr, "no X display with xprop and xdotool: skipped\n");
        return 77;
    }
    return RUN_ALL_TESTS();
}
