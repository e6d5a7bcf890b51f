#pragma once

#include <QDateTime>
#include <QString>

#include <memory>

class QLockFile;

namespace campaign {

// Who may change a campaign file: one program at a time, the window while it has the file open,
// vantorel-cli while a command changes it. The lock is a file beside the campaign (FILE.vtc.lock)
// naming the process that holds it; a lock left by a program that has ended is taken over.
class CampaignLock {
public:
    explicit CampaignLock(const QString& campaignFile);
    ~CampaignLock(); // releases the lock
    CampaignLock(const CampaignLock&) = delete;
    CampaignLock& operator=(const CampaignLock&) = delete;

    // False when another program holds the file; message() says who. Where no lock file can be made,
    // nobody can change the file either, and the lock counts as held.
    bool acquire();
    void release();
    bool isHeld() const { return m_held; }
    const QString& file() const { return m_file; }
    // The sentence for the user when acquire() failed, naming the file and who holds it.
    const QString& message() const { return m_message; }

    static QString lockPathFor(const QString& campaignFile);
    // "vantorel-cli (process 1234)" as the lock file names its program, empty without a lock file.
    static QString holderOf(const QString& campaignFile);
    // Whether two names mean the same file (the lock is per file, not per spelling of its name).
    static bool sameFile(const QString& a, const QString& b);

private:
    QString m_file;
    std::unique_ptr<QLockFile> m_lock;
    bool m_held = false;
    QString m_message;
};

// What a file on disk looked like when the program last read or wrote it, so that a change by
// someone else shows before the program writes over it.
struct FileStamp {
    bool exists = false;
    qint64 size = -1;
    QDateTime modified;
    static FileStamp of(const QString& path);
    bool operator==(const FileStamp& o) const {
        return exists == o.exists && size == o.size && modified == o.modified;
    }
    bool operator!=(const FileStamp& o) const { return !(*this == o); }
};

} // namespace campaign
