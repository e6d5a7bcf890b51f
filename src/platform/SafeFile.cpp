#include "SafeFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
constexpr qint64 kBufferSize = 1 << 16;

bool writeAll(int fd, const char* data, qint64 size, int* errnum) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *errnum = errno;
            return false;
        }
        if (n == 0) { // nothing taken and no reason given: only a full disk does that
            *errnum = ENOSPC;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// The folder's entry is made durable too, so the rename survives a power cut.
void syncFolder(const QString& path) {
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
// The process's umask, read without changing it: umask() can only be read by setting it, which
// would briefly give files made by other threads the wrong permissions.
mode_t currentUmask() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        while (!status.atEnd()) {
            const QByteArray line = status.readLine();
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask);
            }
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}
} // namespace

QString describeWriteError(int errnum) {
    switch (errnum) {
    case ENOSPC:
        return QStringLiteral("the disk is full");
    case EDQUOT:
        return QStringLiteral("the disk quota is used up");
    case EROFS:
        return QStringLiteral("the disk is read-only");
    case EFBIG:
        return QStringLiteral("the file is too large for the disk");
    case EIO:
        return QStringLiteral("the disk could not be written (input/output error)");
    default:
        return qt_error_string(errnum);
    }
}

SafeFile::SafeFile(const QString& path) : path_(path) {}

SafeFile::~SafeFile() { cancel(); }

bool SafeFile::fail(int errnum) {
    if (error_.isEmpty())
        error_ = describeWriteError(errnum);
    cancel();
    return false;
}

bool SafeFile::open() {
    cancel();
    error_.clear();
    QFileInfo target(path_);
    // A link is written through: the file it names is replaced, and the link stays a link.
    if (target.isSymLink() && !target.canonicalFilePath().isEmpty())
        target = QFileInfo(target.canonicalFilePath());
    if (target.isDir())
        return fail(EISDIR);
    if (target.exists() && !target.isWritable() && ::geteuid() != 0)
        return fail(EACCES);
    if (target.exists() && !(QFile::permissions(path_) & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther)))
        return fail(EACCES); // a write-protected file is left alone, as the desktop would
    tempName_ = QFile::encodeName(target.absoluteFilePath()) + ".XXXXXX";
    fd_ = ::mkstemp(tempName_.data());
    if (fd_ < 0) {
        const int e = errno;
        tempName_.clear();
        return fail(e);
    }
    ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
    // The new file gets the old one's permissions, or what a newly made file would have.
    struct stat st;
    mode_t mode;
    if (::stat(QFile::encodeName(target.absoluteFilePath()).constData(), &st) == 0) {
        mode = st.st_mode & 07777;
        // The administrator writing a user's file leaves it the user's.
        if (::geteuid() == 0 && ::fchown(fd_, st.st_uid, st.st_gid) != 0) {
        }
    } else {
        mode = 0666 & ~currentUmask();
    }
    ::fchmod(fd_, mode);
    target_ = QFile::encodeName(target.absoluteFilePath());
    buffer_.reserve(kBufferSize);
    return true;
}

bool SafeFile::flushBuffer() {
    if (buffer_.isEmpty())
        return true;
    int e = 0;
    if (!writeAll(fd_, buffer_.constData(), buffer_.size(), &e))
        return fail(e);
    buffer_.clear();
    return true;
}

bool SafeFile::write(const char* data, qint64 size) {
    if (fd_ < 0) {
        if (error_.isEmpty())
            error_ = QStringLiteral("the file was not opened for writing");
        return false;
    }
    if (buffer_.size() + size <= kBufferSize) {
        buffer_.append(data, size);
        return true;
    }
    if (!flushBuffer())
        return false;
    if (size >= kBufferSize) {
        int e = 0;
        return writeAll(fd_, data, size, &e) || fail(e);
    }
    buffer_.append(data, size);
    return true;
}

bool SafeFile::commit() {
    if (fd_ < 0) {
        if (error_.isEmpty())
            error_ = QStringLiteral("the file was not opened for writing");
        return false;
    }
    if (!flushBuffer())
        return false;
    if (::fsync(fd_) != 0)
        return fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        const int e = errno;
        ::unlink(tempName_.constData());
        tempName_.clear();
        return fail(e);
    }
    if (::rename(tempName_.constData(), target_.constData()) != 0) {
        const int e = errno;
        ::unlink(tempName_.constData());
        tempName_.clear();
        return fail(e);
    }
    tempName_.clear();
    syncFolder(QFile::decodeName(target_));
    return true;
}

void SafeFile::cancel() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!tempName_.isEmpty()) {
        ::unlink(tempName_.constData());
        tempName_.clear();
    }
    buffer_.clear();
}

bool writeFileSafely(const QString& path, const QByteArray& bytes, QString* error) {
    SafeFile f(path);
    const bool ok = f.open() && f.write(bytes) && f.commit();
    if (!ok && error)
        *error = f.errorString();
    return ok;
}

} // namespace platform
