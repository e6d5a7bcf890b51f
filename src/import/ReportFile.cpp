/*
 * Opens a report in any of three stored kinds and serves each readable file in it as a QIODevice.
 * open looks at the first bytes and keeps a plain file in QFile, or hands a gzip or ZIP file to
 * libarchive. nextMember moves to each member and wraps it in a MemberDevice, whose reads pull
 * decompressed bytes through readMember. Free functions turn leading bytes and member names into
 * messages for files that hold no report.
 */
#include "ReportFile.h"

#include <archive.h>
#include <archive_entry.h>

namespace importing {

namespace {

bool isZip(const QByteArray& m) {
    return m.startsWith("PK\x03\x04") || m.startsWith("PK\x05\x06") || m.startsWith("PK\x07\x08");
}

} // namespace

// The current archive member as a sequential device.
class MemberDevice : public QIODevice {
public:
    // The device opens itself read-only. Being sequential keeps callers from seeking in a
    // decompressed stream.
    explicit MemberDevice(ReportFile& file) : m_file(file) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 max) override { return m_file.readMember(data, max); }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    ReportFile& m_file;
};

ReportFile::ReportFile() = default;

ReportFile::~ReportFile() {
    // The member device reads through m_archive, so it must go before the archive is freed.
    m_member_device.reset();
    if (m_archive)
        archive_read_free(m_archive);
}

bool ReportFile::open(const QString& path) {
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly)) {
        m_error = m_file.errorString();
        return false;
    }
    m_size = m_file.size();
    // peek consumes nothing, so a plain file is later read from its first byte.
    m_magic = m_file.peek(8);
    if (m_magic.startsWith("\x1f\x8b"))
        m_kind = Kind::Gzip;
    else if (isZip(m_magic))
        m_kind = Kind::Zip;
    else
        return true;
    // For an archive, the QFile is closed and libarchive reopens the path itself, reading in
    // blocks of 1 << 16 bytes.
    m_file.close();
    m_archive = archive_read_new();
    if (m_kind == Kind::Gzip) {
        archive_read_support_filter_gzip(m_archive);
        // The raw format with the gzip filter presents the decompressed stream as a single entry.
        archive_read_support_format_raw(m_archive);
    } else {
        archive_read_support_format_zip(m_archive);
    }
    if (archive_read_open_filename(m_archive, QFile::encodeName(path).constData(), 1 << 16) != ARCHIVE_OK) {
        m_error = QString::fromUtf8(archive_error_string(m_archive));
        return false;
    }
    return true;
}

bool ReportFile::nextMember() {
    m_member_device.reset();
    m_member.clear();
    if (m_failed)
        return false;
    if (m_kind == Kind::Plain)
        return m_members++ == 0;
    for (;;) {
        archive_entry* entry = nullptr;
        const int rc = archive_read_next_header(m_archive, &entry);
        if (rc == ARCHIVE_EOF)
            return false;
        // Warnings are accepted. Only return codes below ARCHIVE_WARN mark the archive as failed.
        if (rc < ARCHIVE_WARN) {
            m_failed = true;
            m_error = QString::fromUtf8(archive_error_string(m_archive));
            return false;
        }
        if (m_kind == Kind::Gzip) {
            // A gzip stream has one entry, so any later call ends.
            if (m_members++ > 0)
                return false;
            m_member_device = std::make_unique<MemberDevice>(*this);
            return true;
        }
        const char* utf8 = archive_entry_pathname_utf8(entry);
        const char* raw = archive_entry_pathname(entry);
        const QString name = QString::fromUtf8(utf8 ? utf8 : raw ? raw : "");
        // Folders, other non-regular entries and anything under __MACOSX/ are passed over without
        // counting as members.
        if (archive_entry_filetype(entry) != AE_IFREG || name.startsWith(QLatin1String("__MACOSX/")))
            continue;
        ++m_members;
        m_member = name;
        m_member_device = std::make_unique<MemberDevice>(*this);
        return true;
    }
}

QIODevice& ReportFile::device() {
    if (m_member_device)
        return *m_member_device;
    return m_file;
}

qint64 ReportFile::readMember(char* data, qint64 max) {
    const la_ssize_t got = archive_read_data(m_archive, data, size_t(max));
    if (got < 0) {
        m_error = QString::fromUtf8(archive_error_string(m_archive));
        return -1;
    }
    return qint64(got);
}

qint64 ReportFile::storedPos() const {
    // Index -1 means the raw input, so the position is in stored bytes, the same unit as
    // storedSize.
    if (m_archive)
        return qint64(archive_filter_bytes(m_archive, -1));
    return m_file.isOpen() ? m_file.pos() : 0;
}

QString describeBinary(const QByteArray& head) {
    const struct {
        const char* magic;
        int size;
        const char* what;
    } kinds[] = {
        {"%PDF", 4, "a PDF document"},
        {"\x89PNG", 4, "a PNG image"},
        {"\xFF\xD8\xFF", 3, "a JPEG image"},
        {"GIF8", 4, "a GIF image"},
        {"\xD0\xCF\x11\xE0", 4, "an Excel 97-2003 workbook or another Office document (save it as CSV)"},
        {"7z\xBC\xAF", 4, "a 7-Zip archive"},
        {"Rar!", 4, "a RAR archive"},
        {"BZh", 3, "a bzip2-compressed file"},
        {"\xFD" "7zXZ", 5, "an xz-compressed file"},
        {"SQLite format 3", 15, "an SQLite database"},
    };
    for (const auto& k : kinds)
        if (head.startsWith(QByteArray(k.magic, k.size)))
            return QString::fromUtf8(k.what);
    // Only the first 256 bytes are examined, trimmed and lower-cased. A UTF-8 byte order mark is
    // dropped before the HTML test.
    QByteArray start = head.left(256).trimmed().toLower();
    if (start.startsWith("\xEF\xBB\xBF"))
        start = start.mid(3).trimmed();
    if (start.startsWith("<!doctype html") || start.startsWith("<html"))
        return QStringLiteral("a web page (HTML), not a report");
    return QString();
}

QString describeArchive(const QStringList& members) {
    for (const QString& m : members) {
        if (m == u"xl/workbook.xml")
            return QStringLiteral("an Excel workbook (save it as CSV)");
        // content.xml alone is not enough: the mimetype entry must be present too.
        if (m == u"content.xml" && members.contains(QStringLiteral("mimetype")))
            return QStringLiteral("an OpenDocument spreadsheet or document (save it as CSV)");
    }
    if (members.isEmpty())
        return QStringLiteral("an empty ZIP archive");
    return QStringLiteral("a ZIP archive with no backlink report inside");
}

QString notAReport(const QString& path, const QString& what) {
    return QStringLiteral("%1 is %2, please try another").arg(path, what);
}

QString printableStart(const QString& text, int max) {
    QString out;
    out.reserve(qMin<qsizetype>(text.size(), max));
    for (const QChar c : text) {
        // With max 3, "abcdef" gives "abc...". A text of exactly max characters gets no "...",
        // since the loop ends before this test runs again.
        if (out.size() == max) {
            out += QStringLiteral("...");
            break;
        }
        out += c.isPrint() ? c : QLatin1Char(' ');
    }
    return out;
}

} // namespace importing
