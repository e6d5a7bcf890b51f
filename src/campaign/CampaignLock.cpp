#include "CampaignLock.h"

#include <QDir>
#include <QSysInfo>
#include <QFileInfo>
#include <QLockFile>

namespace campaign {

namespace {

QString describeHolder(const QLockFile& lock) {
    qint64 pid = 0;
    QString host, app;
    if (!lock.getLockInfo(&pid, &host, &app))
        return QString();
    if (app.isEmpty())
        app = QStringLiteral("another program");
    QString who = app + QStringLiteral(" (process ") + QString::number(pid);
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        who += QStringLiteral(" on ") + host;
    return who + QLatin1Char(')');
}

} // namespace

CampaignLock::CampaignLock(const QString& campaignFile)
    : m_file(QFileInfo(campaignFile).absoluteFilePath()) {}

CampaignLock::~CampaignLock() { release(); }

QString CampaignLock::lockPathFor(const QString& campaignFile) {
    return QFileInfo(campaignFile).absoluteFilePath() + QStringLiteral(".lock");
}

bool CampaignLock::sameFile(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QFileInfo fa(a), fb(b);
    const QString ca = fa.canonicalFilePath(), cb = fb.canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

QString CampaignLock::holderOf(const QString& campaignFile) {
    // Only reads the lock: taking it, even for a moment, could turn away its rightful holder.
    const QLockFile probe(lockPathFor(campaignFile));
    return describeHolder(probe);
}

bool CampaignLock::acquire() {
    if (m_held)
        return true;
    m_message.clear();
    m_lock = std::make_unique<QLockFile>(lockPathFor(m_file));
    // Only a lock whose program has ended is stale; a long import or review may hold it for hours.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        m_held = true;
        return true;
    }
    const QLockFile::LockError error = m_lock->error();
    m_lock.reset();
    if (error == QLockFile::LockFailedError) {
        QLockFile probe(lockPathFor(m_file));
        const QString who = describeHolder(probe);
        m_message = QStringLiteral("The campaign file ") + m_file + QStringLiteral(" is in use by ") +
                    (who.isEmpty() ? QStringLiteral("another program") : who) +
                    QStringLiteral("; try again once it has finished with the file.");
        return false;
    }
    // No lock file can be made there (a folder nobody may write to, a path through a plain file): no
    // program can change the campaign there either, since SQLite needs its journal beside the file and
    // a save writes a new file beside it. Whatever then fails says so in its own words.
    m_held = true;
    return true;
}

void CampaignLock::release() {
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
    m_held = false;
}

FileStamp FileStamp::of(const QString& path) {
    FileStamp s;
    const QFileInfo info(path);
    if (!info.exists())
        return s;
    s.exists = true;
    s.size = info.size();
    s.modified = info.lastModified();
    return s;
}

} // namespace campaign
