/*
 * Mounts a tmpfs of the given size over a folder so that writes meet a full disk, and records
 * strerror in why when the mount is refused. leave() fills the disk with one file named filler
 * until at most the requested bytes remain, checking free space through statvfs in available().
 * The destructor detaches the mount.
 */
#include "SmallDisk.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

SmallDisk::SmallDisk(const QString& where, int kilobytes) : m_where(where) {
    QDir().mkpath(where);
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
    if (::mount("tmpfs", QFile::encodeName(where).constData(), "tmpfs", 0, options.constData()) == 0)
        mounted = true;
    else
        why = QString::fromLocal8Bit(std::strerror(errno));
}

SmallDisk::~SmallDisk() {
    if (mounted)
        ::umount2(QFile::encodeName(m_where).constData(), MNT_DETACH);
}

qint64 SmallDisk::available() const {
    struct statvfs s;
    if (::statvfs(QFile::encodeName(m_where).constData(), &s) != 0)
        return -1;
    return qint64(s.f_bavail) * qint64(s.f_frsize);
}

void SmallDisk::clear() {
    ::unlink(QFile::encodeName(m_where + QStringLiteral("/filler")).constData());
}

void SmallDisk::leave(qint64 bytes) {
    clear();
    const QByteArray filler = QFile::encodeName(m_where + QStringLiteral("/filler"));
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const QByteArray block(4096, 'f');
    while (available() > bytes) {
        // Each write is at most the gap to the target and at least one byte. The loop ends once
        // free space, which tmpfs counts in whole pages, is at or below bytes.
        const qint64 step = std::min<qint64>(block.size(), available() - bytes);
        if (::write(fd, block.constData(), size_t(std::max<qint64>(step, 1))) <= 0)
            break;
    }
    ::close(fd);
}
