#pragma once

#include <QString>

// A tmpfs of a few kilobytes, for writes that meet a full disk. Tests run as root; where the
// system refuses the mount (no privilege in the container), mounted stays false with the reason,
// and the test skips with it.
class SmallDisk {
public:
    SmallDisk(const QString& where, int kilobytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Takes every byte that is left.
    void fill() { leave(0); }
    // Fills the disk until at most bytes are left (the filler grows in whole pages, as tmpfs
    // counts them). Earlier filler is dropped first, so a test may call it again.
    void leave(qint64 bytes);
    // Drops the filler: the disk has all its room again, less what the test wrote.
    void clear();
    qint64 available() const;
    QString path() const { return m_where; }

    bool mounted = false;
    QString why;

private:
    QString m_where;
};
