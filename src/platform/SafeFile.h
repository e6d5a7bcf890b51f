#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// A file written whole or not at all. The bytes go to a temporary file beside the target; commit()
// checks every write, the flush, fsync and close before the rename, so a disk that fills up, a
// quota or an I/O error leaves the old file as it was and says why. Qt's QSaveFile passes over a
// failure that only shows when its buffer is flushed or synced, which is why the program has its own.
class SafeFile {
public:
    explicit SafeFile(const QString& path);
    ~SafeFile(); // a file not committed is dropped; the old one stays
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    bool open();
    bool write(const char* data, qint64 size);
    bool write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }
    bool commit();
    void cancel();

    // The cause in the user's words ("the disk is full"), empty while nothing failed.
    QString errorString() const { return error_; }
    QString fileName() const { return path_; }

private:
    bool fail(int errnum);
    bool flushBuffer();

    QString path_;
    QByteArray tempName_;
    QByteArray target_; // the file replaced: path_, or what a link at path_ names
    int fd_ = -1;
    QByteArray buffer_;
    QString error_;
};

// Writes the bytes as one SafeFile; on failure the cause lands in *error.
bool writeFileSafely(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// The sentence for a failed write: "the disk is full" for ENOSPC, the system's words otherwise.
QString describeWriteError(int errnum);

} // namespace platform
