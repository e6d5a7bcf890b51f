#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>

struct archive;

namespace importing {

// A report as the services deliver it: a plain file, a gzip-compressed file (Majestic's
// ".csv.gz") or a ZIP archive of several files (Search Console), told apart by their first bytes
// whatever the file is called. A ZIP archive's files are read one after another.
class ReportFile {
public:
    enum class Kind { Plain, Gzip, Zip };
    ReportFile();
    ~ReportFile();
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    // False with error() set when the file cannot be opened.
    bool open(const QString& path);
    Kind kind() const { return m_kind; }
    // Moves to the next file to read: the plain or gzip file itself once, or the next file inside
    // the ZIP archive (folders and macOS resource forks passed over). False at the end, and on a
    // damaged archive (failed() then tells).
    bool nextMember();
    // The current file's name inside the archive; empty for a plain or gzip file.
    QString memberName() const { return m_member; }
    // The current file's bytes, decompressed.
    QIODevice& device();
    bool failed() const { return m_failed; }
    QString error() const { return m_error; }
    // How far through the file as stored, in bytes.
    qint64 storedSize() const { return m_size; }
    qint64 storedPos() const;
    // The first bytes of the file as stored.
    QByteArray magic() const { return m_magic; }

private:
    friend class MemberDevice;
    qint64 readMember(char* data, qint64 max);
    QFile m_file;
    archive* m_archive = nullptr;
    std::unique_ptr<QIODevice> m_member_device;
    Kind m_kind = Kind::Plain;
    QString m_member;
    QString m_error;
    QByteArray m_magic;
    qint64 m_size = 0;
    int m_members = 0;
    bool m_failed = false;
};

// What a file that holds no report is, in words ("a PDF document"), from its first bytes; empty
// when they do not tell.
QString describeBinary(const QByteArray& head);
// What a ZIP archive whose files hold no report is, from the files' names.
QString describeArchive(const QStringList& members);
// The sentence for a file that is no report: "<path> is <what>, please try another".
QString notAReport(const QString& path, const QString& what);
// At most max printable characters of a report's first line, for a message: control characters
// become blanks and a longer line ends in "...".
QString printableStart(const QString& text, int max = 200);

} // namespace importing
