// vantorel-cli installed in a folder owned by root and run as an ordinary user, as after a
// system-wide install: where its files go, the portable marker, --program-dir, and no folder at all.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Used as both the user and the group ID the program runs under.
constexpr uid_t kNobody = 65534;

// Result of one run as that user; status -1 when it did not exit normally.
struct UserRun {
    int status = -1;
    QString out, err;
};

class CliFolders : public ::testing::Test {
protected:
    // Without root the folders cannot be given to another user, and without setpriv the program
    // cannot run as one, so the test is skipped.
    void SetUp() override {
        setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (::geteuid() != 0 || setpriv.isEmpty())
            GTEST_SKIP() << "needs root and setpriv to run the program as another user";
        ASSERT_TRUE(root.isValid());
        // The temporary folder is made for its owner only; opening it lets the user reach the
        // folders inside.
        chmod(root.path(), 0755);
        // The program's folder belongs to root: the user may read and run, not write.
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("bin")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(VANTOREL_CLI), program()));
        // bin stays owned by root, so the user may list and run it but not create files in it.
        chmod(bin(), 0755);
        // These folders belong to the user, so the program may write in them.
        for (const char* name : {"home", "work", "xdg-config", "xdg-data", "chosen"}) {
            ASSERT_TRUE(QDir(root.path()).mkpath(QString::fromUtf8(name)));
            ASSERT_EQ(::chown(QFile::encodeName(folder(name)).constData(), kNobody, kNobody), 0);
        }
        const QString report = folder("work") + QStringLiteral("/report.csv");
        ASSERT_TRUE(QFile::copy(QStringLiteral(VANTOREL_FIXTURES "/import/seo_profiler.csv"), report));
        // The report is owned by the user like the folder it lies in.
        ASSERT_EQ(::chown(QFile::encodeName(report).constData(), kNobody, kNobody), 0);
    }
    // Wraps ::chmod for QString paths; its result is not checked.
    static void chmod(const QString& path, mode_t mode) {
        ::chmod(QFile::encodeName(path).constData(), mode);
    }
    QString bin() const { return root.filePath(QStringLiteral("bin")); }
    QString program() const { return root.filePath(QStringLiteral("bin/vantorel-cli")); }
    QString folder(const char* name) const { return root.filePath(QString::fromUtf8(name)); }
    QString inFolder(const char* name, const char* file) const {
        return folder(name) + QLatin1Char('/') + QString::fromUtf8(file);
    }
    // setpriv sets the real and effective user and group to 65534 and drops every supplementary
    // group before starting the copied program; the environment is exactly env, nothing is
    // inherited.
    UserRun runAsUser(const QProcessEnvironment& env, const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(folder("work"));
        p.start(setpriv, QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                     QStringLiteral("--clear-groups"), program()} +
                             args);
        EXPECT_TRUE(p.waitForFinished(60000)) << "vantorel-cli did not end";
        UserRun r;
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    // Only PATH and HOME are set, so no XDG variable reaches the program unless a test adds it.
    QProcessEnvironment userEnv() const {
        QProcessEnvironment e;
        e.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        e.insert(QStringLiteral("HOME"), folder("home"));
        return e;
    }
    // Both the campaign and the report lie in the user's work folder, so only the program's own
    // files test the choice of folder.
    QStringList importArgs() const {
        return {QStringLiteral("import"), inFolder("work", "c.vtc"), inFolder("work", "report.csv")};
    }
    QTemporaryDir root;
    QString setpriv;
};

TEST_F(CliFolders, FromAReadOnlyFolderTheDatabasesGoToTheXdgDataFolder) {
    QProcessEnvironment env = userEnv();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder("xdg-config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), folder("xdg-data"));
    const UserRun r = runAsUser(env, importArgs());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("New Domains Found: 2"))) << r.out.toStdString();
    EXPECT_TRUE(QFile::exists(inFolder("xdg-data", "Vantorel/management.db")));
    EXPECT_TRUE(QDir(inFolder("xdg-config", "Vantorel")).exists());
    EXPECT_FALSE(QFile::exists(inFolder("bin", "management.db")));
    // With XDG_DATA_HOME and XDG_CONFIG_HOME set, nothing is made under HOME.
    EXPECT_FALSE(QDir(inFolder("home", ".local")).exists()) << "the variables name the folders, not HOME";

    // The rank list lies with the databases; the service's address is read from the config folder.
    QFile service(inFolder("xdg-config", "Vantorel/ranking-service.txt"));
    ASSERT_TRUE(service.open(QIODevice::WriteOnly));
    // The address is only printed back by "ranks info"; nothing connects to it.
    service.write("http://ranks.localhost:1/\n");
    service.close();
    const UserRun info = runAsUser(env, {QStringLiteral("ranks"), QStringLiteral("info")});
    ASSERT_EQ(info.status, 0) << info.err.toStdString();
    EXPECT_TRUE(info.out.contains(QStringLiteral("Service: http://ranks.localhost:1/")))
        << info.out.toStdString();
}

TEST_F(CliFolders, WithoutXdgVariablesTheHomeFoldersDefaultsAreUsed) {
    const UserRun r = runAsUser(userEnv(), importArgs());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // With only HOME set, the data goes to .local/share and the config folder to .config under it.
    EXPECT_TRUE(QFile::exists(inFolder("home", ".local/share/Vantorel/management.db")));
    EXPECT_TRUE(QDir(inFolder("home", ".config/Vantorel")).exists());
}

TEST_F(CliFolders, ThePortableMarkerPinsTheProgramsOwnFolder) {
    // Created by root in the read-only bin folder before the run.
    QFile marker(inFolder("bin", "portable"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    const UserRun r = runAsUser(userEnv(), importArgs());
    // The user chose the folder beside the program; it cannot be written, and the message says where.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("Error Creating Management Database")))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(inFolder("bin", "management.db"))) << r.err.toStdString();
    EXPECT_FALSE(QDir(inFolder("home", ".local")).exists());
}

// --program-dir is chosen over both XDG_DATA_HOME and HOME's defaults.
TEST_F(CliFolders, ProgramDirWinsOverEveryOtherFolder) {
    QProcessEnvironment env = userEnv();
    env.insert(QStringLiteral("XDG_DATA_HOME"), folder("xdg-data"));
    const UserRun r =
        runAsUser(env, QStringList{QStringLiteral("--program-dir"), folder("chosen")} + importArgs());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(inFolder("chosen", "management.db")));
    EXPECT_FALSE(QDir(inFolder("xdg-data", "Vantorel")).exists());
    EXPECT_FALSE(QDir(inFolder("home", ".local")).exists());
}

TEST_F(CliFolders, NoFolderPossibleIsSaidOnceAndNothingIsWritten) {
    // No HOME and no XDG variable, with bin read-only, leaves no folder to use.
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    const UserRun r = runAsUser(env, importArgs());
    EXPECT_EQ(r.status, 1);
    const QStringList lines = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Exactly one error line is printed.
    ASSERT_EQ(lines.size(), 1) << r.err.toStdString();
    EXPECT_EQ(lines.first(),
              QStringLiteral("Vantorel has nowhere to keep its files: its folder ") + bin() +
                  QStringLiteral(" is read-only and HOME is not set, so start it from a folder "
                                 "you may write or with HOME set."));
    // The campaign file is not created either.
    EXPECT_FALSE(QFile::exists(inFolder("work", "c.vtc")));
    // Asking for help needs no folder.
    EXPECT_EQ(runAsUser(env, {QStringLiteral("import"), QStringLiteral("--help")}).status, 0);
}

TEST_F(CliFolders, AFolderTheUserMayWriteStaysPortable) {
    // Once the user owns bin, the program's own folder can be written and is used, with nothing
    // made under HOME.
    ASSERT_EQ(::chown(QFile::encodeName(bin()).constData(), kNobody, kNobody), 0);
    const UserRun r = runAsUser(userEnv(), importArgs());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(inFolder("bin", "management.db")));
    EXPECT_FALSE(QDir(inFolder("home", ".local")).exists());
}

} // namespace
