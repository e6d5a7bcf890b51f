// Files written whole or not at all: what reaches the disk, what stays when the disk is full or
// the target cannot be replaced, and the words the user gets for it.
#include "platform/SafeFile.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

QByteArray pattern(qint64 size) {
    QByteArray b(int(size), '\0');
    for (int i = 0; i < b.size(); ++i)
        b[i] = char('a' + (i * 7 + i / 4099) % 26);
    return b;
}

// The names in a folder other than the filler of a small disk: a temporary file left behind shows.
QStringList namesIn(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.removeAll(QStringLiteral("filler"));
    return names;
}

mode_t modeOf(const QString& path) {
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class SafeFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(SafeFileTest, WritesInAnyPiecesArriveWholeAndKeepTheOldPermissions) {
    // Pieces below, at and above the buffer, so that every way through write() is taken.
    const struct {
        const char* name;
        std::vector<qint64> pieces;
    } cases[] = {
        {"nothing", {}},
        {"one small piece", {100}},
        {"many small pieces past the buffer", std::vector<qint64>(300, 1000)},
        {"a piece of exactly the buffer", {65536}},
        {"small, then larger than the buffer, then small", {10, 200000, 3}},
        {"just filling the buffer, then one byte", {65535, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = path("out.txt");
        QFile::remove(target);
        ASSERT_TRUE(platform::writeFileSafely(target, "old"));
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
        platform::SafeFile f(target);
        ASSERT_TRUE(f.open()) << f.errorString().toStdString();
        QByteArray expected;
        for (qint64 size : c.pieces) {
            const QByteArray piece = pattern(size + expected.size()).mid(expected.size());
            ASSERT_TRUE(f.write(piece));
            expected += piece;
        }
        EXPECT_EQ(readAll(target), QByteArray("old")) << "the old file stays until commit";
        ASSERT_TRUE(f.commit()) << f.errorString().toStdString();
        EXPECT_EQ(readAll(target), expected);
        EXPECT_EQ(modeOf(target), mode_t(0640));
        EXPECT_EQ(namesIn(dir.path()), QStringList{QStringLiteral("out.txt")});
    }
}

TEST_F(SafeFileTest, ANewFileGetsTheUmasksPermissionsAndALinkStaysALink) {
    const mode_t old = ::umask(027);
    EXPECT_TRUE(platform::writeFileSafely(path("new.txt"), "x"));
    ::umask(old);
    EXPECT_EQ(modeOf(path("new.txt")), mode_t(0640));

    ASSERT_TRUE(platform::writeFileSafely(path("real.txt"), "old"));
    ASSERT_TRUE(QFile::link(path("real.txt"), path("link.txt")));
    EXPECT_TRUE(platform::writeFileSafely(path("link.txt"), "new"));
    EXPECT_TRUE(QFileInfo(path("link.txt")).isSymLink());
    EXPECT_EQ(readAll(path("real.txt")), QByteArray("new"));
}

TEST_F(SafeFileTest, AFileNotCommittedLeavesNothingBehind) {
    ASSERT_TRUE(platform::writeFileSafely(path("keep.txt"), "old"));
    {
        platform::SafeFile f(path("keep.txt"));
        ASSERT_TRUE(f.open());
        ASSERT_TRUE(f.write(pattern(100000)));
    }
    {
        platform::SafeFile f(path("keep.txt"));
        ASSERT_TRUE(f.open());
        ASSERT_TRUE(f.write("abc"));
        f.cancel();
        EXPECT_FALSE(f.commit());
    }
    EXPECT_EQ(readAll(path("keep.txt")), QByteArray("old"));
    EXPECT_EQ(namesIn(dir.path()), QStringList{QStringLiteral("keep.txt")});
}

TEST_F(SafeFileTest, TargetsThatCannotBeReplacedNameTheirCause) {
    ASSERT_TRUE(platform::writeFileSafely(path("locked.txt"), "old"));
    ASSERT_EQ(::chmod(QFile::encodeName(path("locked.txt")).constData(), 0444), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    const struct {
        const char* name;
        QString target;
        int errnum;
    } cases[] = {
        {"write-protected file", path("locked.txt"), EACCES},
        {"missing folder", path("no/such/file.txt"), ENOENT},
        {"a folder", path("folder"), EISDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(platform::writeFileSafely(c.target, "new", &error));
        EXPECT_EQ(error, platform::describeWriteError(c.errnum));
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(readAll(path("locked.txt")), QByteArray("old"));
    EXPECT_EQ(namesIn(dir.path()), QStringList{QStringLiteral("locked.txt")});
}

TEST_F(SafeFileTest, CausesAreToldInTheUsersWords) {
    EXPECT_EQ(platform::describeWriteError(ENOSPC), QStringLiteral("the disk is full"));
    EXPECT_EQ(platform::describeWriteError(EDQUOT), QStringLiteral("the disk quota is used up"));
    EXPECT_EQ(platform::describeWriteError(EROFS), QStringLiteral("the disk is read-only"));
    EXPECT_EQ(platform::describeWriteError(EACCES), QStringLiteral("Permission denied"));
}

// The known fault: a buffered write whose failure only showed at flush or close passed as done.
// Each size is tried on a disk left a few kilobytes short of it, and on one with room to spare.
TEST_F(SafeFileTest, ADiskThatFillsUpFailsTheWriteAndKeepsTheOldFile) {
    SmallDisk disk(path("small"), 512);
    if (!disk.mounted)
        GTEST_SKIP() << "cannot mount a small tmpfs: " << disk.why.toStdString();
    const QString target = disk.path() + QStringLiteral("/campaign.vtc");
    const QByteArray old = "the user's campaign";
    for (qint64 size : {qint64(6000), qint64(40000), qint64(65536), qint64(70000), qint64(260 * 1024)}) {
        for (qint64 shortBy : {qint64(4096), qint64(8192)}) {
            SCOPED_TRACE(testing::Message() << size << " bytes, " << shortBy << " short");
            disk.clear();
            ASSERT_TRUE(platform::writeFileSafely(target, old));
            disk.leave(size - shortBy);
            ASSERT_LT(disk.available(), size);
            platform::SafeFile f(target);
            bool ok = f.open();
            // Written in pieces of 1000 as the export and the copies write, so the failure may come
            // at any write, at the flush or at the close.
            const QByteArray bytes = pattern(size);
            for (qint64 at = 0; ok && at < size; at += 1000)
                ok = f.write(bytes.constData() + at, std::min<qint64>(1000, size - at));
            ok = ok && f.commit();
            EXPECT_FALSE(ok);
            EXPECT_EQ(f.errorString(), QStringLiteral("the disk is full"));
            EXPECT_EQ(readAll(target), old);
            EXPECT_EQ(namesIn(disk.path()), QStringList{QStringLiteral("campaign.vtc")});
        }
        // With room, the same write goes through.
        disk.leave(size + 64 * 1024);
        QString error;
        EXPECT_TRUE(platform::writeFileSafely(target, pattern(size), &error)) << error.toStdString();
        EXPECT_EQ(readAll(target), pattern(size));
    }
}
