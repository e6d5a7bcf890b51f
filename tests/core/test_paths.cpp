// Where the program keeps its files: beside a writable or marked executable folder, else the user's
// XDG folders; checked as an ordinary user meets them (a folder owned by root, read-only to the user).
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The user and group id the test switches to, and gives folders to, when it runs as root.
constexpr uid_t kNobody = 65534;

// Root may write anywhere; the rule is checked with the effective user of an ordinary one, whose
// folders the test hands over, while the program's own folder stays root's.
class AsOrdinaryUser {
public:
    // Privileges are dropped only when the effective user is root. The group is changed first,
    // because once the effective user is no longer root, setegid would be refused.
    AsOrdinaryUser() : m_dropped(::geteuid() == 0) {
        if (m_dropped) {
            EXPECT_EQ(::setegid(kNobody), 0);
            EXPECT_EQ(::seteuid(kNobody), 0);
        }
    }
    // The user is restored first, since only root may set the effective group back.
    ~AsOrdinaryUser() {
        if (m_dropped) {
            EXPECT_EQ(::seteuid(0), 0);
            EXPECT_EQ(::setegid(0), 0);
        }
    }

private:
    bool m_dropped;
};

// Each test gets a root folder holding bin, the program's folder, and home, the user's folder. bin
// is made read-only for every case that does not open it up.
class ProgramFolders : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        ::chmod(QFile::encodeName(root.path()).constData(), 0755);
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("bin")));
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("home")));
        // The program's folder is read-only to the user; the home folder is the user's own.
        ::chmod(QFile::encodeName(exeDir()).constData(), 0555);
        giveToUser(home());
    }
    // Gives bin write permission again so that QTemporaryDir can remove it and its contents.
    void TearDown() override { ::chmod(QFile::encodeName(exeDir()).constData(), 0755); }
    QString exeDir() const { return root.filePath(QStringLiteral("bin")); }
    QString home() const { return root.filePath(QStringLiteral("home")); }
    QString folder(const char* name) const { return root.filePath(QString::fromUtf8(name)); }
    // Makes the folder and, when the test runs as root, gives it to the ordinary user. Otherwise
    // it already belongs to the user running the test.
    void giveToUser(const QString& dir) {
        ASSERT_TRUE(QDir().mkpath(dir));
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(QFile::encodeName(dir).constData(), kNobody, kNobody), 0);
        }
    }
    // The AsOrdinaryUser object drops privileges for this one call. Its destructor restores them
    // as the function returns.
    platform::ProgramFolders locateAsUser(const QProcessEnvironment& env) {
        AsOrdinaryUser user;
        return platform::locateProgramFolders(exeDir(), env);
    }
    // Builds an environment with exactly the given pairs, so HOME and the XDG variables are absent
    // unless listed.
    static QProcessEnvironment env(std::initializer_list<std::pair<const char*, QString>> vars) {
        QProcessEnvironment e;
        for (const auto& [name, value] : vars)
            e.insert(QString::fromUtf8(name), value);
        return e;
    }
    QTemporaryDir root;
};

// bin is made writable and given to the user. Both folders then resolve to bin itself, with a
// trailing slash.
TEST_F(ProgramFolders, AFolderTheUserMayWriteKeepsEverythingBesideTheExecutable) {
    ::chmod(QFile::encodeName(exeDir()).constData(), 0755);
    giveToUser(exeDir());
    const auto f = locateAsUser(env({{"HOME", home()}}));
    EXPECT_TRUE(f.portable);
    EXPECT_EQ(f.config, exeDir() + QLatin1Char('/'));
    EXPECT_EQ(f.data, exeDir() + QLatin1Char('/'));
    EXPECT_TRUE(f.problem.isEmpty());
    EXPECT_FALSE(QDir(home() + QStringLiteral("/.config")).exists()) << "nothing is made in the home folder";
}

// The marker is made while bin is writable, and then bin is made read-only again. Only the marker
// can keep the folder portable.
TEST_F(ProgramFolders, APortableMarkerKeepsAReadOnlyFolderAsTheProgramsFolder) {
    ::chmod(QFile::encodeName(exeDir()).constData(), 0755);
    QFile marker(QDir(exeDir()).filePath(QStringLiteral("portable")));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    ::chmod(QFile::encodeName(exeDir()).constData(), 0555);
    const auto f = locateAsUser(env({{"HOME", home()}}));
    EXPECT_TRUE(f.portable);
    EXPECT_EQ(f.data, exeDir() + QLatin1Char('/'));
    EXPECT_EQ(f.config, exeDir() + QLatin1Char('/'));
    EXPECT_FALSE(QDir(home() + QStringLiteral("/.local")).exists());
}

// A read-only folder without a marker: the user's XDG folders, made when missing.
TEST_F(ProgramFolders, AReadOnlyFolderUsesTheUsersXdgFolders) {
    // The XDG folders belong to the user, so the program can make its Vantorel subfolders inside
    // them.
    giveToUser(folder("xdg-config"));
    giveToUser(folder("xdg-data"));
    const struct {
        const char* name;
        QProcessEnvironment env;
        QString config, data;
    } cases[] = {
        {"both variables",
         env({{"HOME", home()},
              {"XDG_CONFIG_HOME", folder("xdg-config")},
              {"XDG_DATA_HOME", folder("xdg-data")}}),
         folder("xdg-config") + QStringLiteral("/Vantorel/"),
         folder("xdg-data") + QStringLiteral("/Vantorel/")},
        {"HOME alone", env({{"HOME", home()}}), home() + QStringLiteral("/.config/Vantorel/"),
         home() + QStringLiteral("/.local/share/Vantorel/")},
        {"empty and relative variables are passed over",
         env({{"HOME", home()},
              {"XDG_CONFIG_HOME", QString()},
              {"XDG_DATA_HOME", QStringLiteral("rel/data")}}),
         home() + QStringLiteral("/.config/Vantorel/"), home() + QStringLiteral("/.local/share/Vantorel/")},
        {"variables without HOME",
         env({{"XDG_CONFIG_HOME", folder("xdg-config")}, {"XDG_DATA_HOME", folder("xdg-data")}}),
         folder("xdg-config") + QStringLiteral("/Vantorel/"),
         folder("xdg-data") + QStringLiteral("/Vantorel/")},
    };
    // The cases cover both variables, HOME alone, an empty or relative variable, and the variables
    // without HOME. An empty or relative variable falls back to HOME's usual place.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto f = locateAsUser(c.env);
        EXPECT_FALSE(f.portable);
        EXPECT_TRUE(f.problem.isEmpty()) << f.problem.toStdString();
        EXPECT_EQ(f.config, c.config);
        EXPECT_EQ(f.data, c.data);
        // Each resulting folder must exist after the call, with a mode that lets only its owner
        // in.
        for (const QString& made : {c.config, c.data}) {
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(made).constData(), &st), 0) << made.toStdString();
            // Masking with 0777 drops the file type bits, leaving only the permission bits.
            EXPECT_EQ(st.st_mode & 0777, 0700u) << made.toStdString() << " is made for the user alone";
        }
    }
}

// With HOME missing, relative or not writable, and bin read-only, no folder can be used. Both
// paths must then be empty.
TEST_F(ProgramFolders, NoFolderPossibleIsOneSentenceNamingTheFolders) {
    ::chmod(QFile::encodeName(home()).constData(), 0555); // a home the user may not write
    const struct {
        const char* name;
        QProcessEnvironment env;
        QString names;
    } cases[] = {
        {"no HOME", env({}), QStringLiteral("HOME is not set")},
        {"relative HOME", env({{"HOME", QStringLiteral("home")}}), QStringLiteral("HOME is not set")},
        {"home not writable", env({{"HOME", home()}}), home() + QStringLiteral("/.config/Vantorel")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto f = locateAsUser(c.env);
        EXPECT_FALSE(f.portable);
        EXPECT_TRUE(f.config.isEmpty());
        EXPECT_TRUE(f.data.isEmpty());
        EXPECT_TRUE(
            f.problem.startsWith(QStringLiteral("Vantorel has nowhere to keep its files: its folder ") +
                                 exeDir() + QStringLiteral(" is read-only")))
            << f.problem.toStdString();
        EXPECT_TRUE(f.problem.contains(c.names)) << f.problem.toStdString();
        // Counts the full stops that belong to neither bin's path nor the named folder, and
        // exactly one must remain. For example, if bin's path holds one dot and the problem holds
        // two, 2 - 1 - 0 = 1 passes.
        EXPECT_EQ(f.problem.count(QLatin1Char('.')) - exeDir().count(QLatin1Char('.')) -
                      c.names.count(QLatin1Char('.')),
                  1)
            << "one sentence";
    }
}

// The installed place is share/doc/vantorel next to bin's parent. For example, bin at <root>/bin
// gives <root>/share/doc/vantorel/user_guide.pdf.
TEST_F(ProgramFolders, TheUserGuideIsBesideTheExecutableElseWhereItWasInstalled) {
    ::chmod(QFile::encodeName(exeDir()).constData(), 0755);
    const QString beside = QDir(exeDir()).filePath(QStringLiteral("user_guide.pdf"));
    const QString installed = folder("share/doc/vantorel/user_guide.pdf");
    // Neither there: a portable program names its own folder, an installed one the installed place.
    EXPECT_EQ(platform::userGuidePath(exeDir(), true), beside);
    EXPECT_EQ(platform::userGuidePath(exeDir(), false), installed);
    ASSERT_TRUE(QDir().mkpath(folder("share/doc/vantorel")));
    // With only the installed guide present, even a portable program finds it there.
    QFile(installed).open(QIODevice::WriteOnly);
    EXPECT_EQ(platform::userGuidePath(exeDir(), true), installed);
    // Once a guide sits beside the executable, it wins over the installed one, even for an
    // installed program.
    QFile(beside).open(QIODevice::WriteOnly);
    EXPECT_EQ(platform::userGuidePath(exeDir(), false), beside);
}

TEST(ProgramDir, OneNamedFolderHoldsBothTheConfigAndTheData) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // One named folder becomes both the config and the data folder, and no problem is reported.
    platform::setAppDir(dir.path());
    EXPECT_EQ(platform::configDir(), dir.path() + QLatin1Char('/'));
    EXPECT_EQ(platform::dataDir(), dir.path() + QLatin1Char('/'));
    EXPECT_TRUE(platform::folderProblem().isEmpty());
}

} // namespace
