/*
 * Loads a downloaded list of ranked domains into ranks.db in the program's folder and answers
 * questions about it. load streams a plain, gzip or zipped CSV through ListStream and recognises
 * the list's layout from its first line. It inserts each line's host and numbers into a fresh
 * .loading database with journaling off, in one transaction. That file replaces the old one only
 * after its summary row is written and committed, the file is synced (on Unix) and renamed; a
 * Cleanup guard deletes the partial file on every earlier return. info reads the summary row,
 * hostKey and lookupKeys turn a source domain into the host forms looked up, and the ranking
 * service address lives in a separate one-line text file.
 */
#include "RankList.h"

#include "db/SQLiteTable.h"
#include "platform/SafeFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>
#include <libpsl.h>
#include <sqlite3.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

const char* const kListTable = "list";
// The longest line kept whole; a list with an endless line must not take its size in memory.
constexpr size_t kMaxLineBytes = size_t(1) << 20;

// psl_latest(nullptr) loads the newest list the system has and returns null when none can be read,
// in which case the list built into libpsl is used. The lambda runs once, on the first call.
const psl_ctx_t* publicSuffixes() {
    // The system's list when it is newer than the one built into libpsl.
    static const psl_ctx_t* psl = [] {
        const psl_ctx_t* p = psl_latest(nullptr);
        return p ? p : psl_builtin();
    }();
    return psl;
}

// Lower case (A to Z only, as the import stores domains) in place.
void lowerAscii(std::string& s) {
    // Bytes outside A to Z, such as those of an internationalised name in UTF-8, are left as they
    // are.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
}

// The host of a domain, a URL's authority or an origin: no scheme, path, user information,
// port or trailing dot; lower case.
std::string hostOf(const char* p, size_t n) {
    std::string s(p, n);
    const size_t scheme = s.find("://");
    if (scheme != std::string::npos)
        s.erase(0, scheme + 3);
    const size_t slash = s.find_first_of("/?#");
    if (slash != std::string::npos)
        s.erase(slash);
    const size_t at = s.rfind('@');
    if (at != std::string::npos)
        s.erase(0, at + 1);
    // A bracketed IPv6 literal keeps its brackets and loses only what follows "]", so its colons
    // are not taken for a port.
    if (!s.empty() && s.front() == '[') {
        const size_t close = s.find(']');
        if (close != std::string::npos)
            s.erase(close + 1);
    } else {
        const size_t colon = s.find(':');
        if (colon != std::string::npos)
            s.erase(colon);
    }
    // Trailing dots (as in "a.b.") and spaces go first, then leading spaces. An input of only dots
    // or spaces becomes empty.
    while (!s.empty() && (s.back() == '.' || s.back() == ' '))
        s.pop_back();
    while (!s.empty() && s.front() == ' ')
        s.erase(0, 1);
    lowerAscii(s);
    return s;
}

std::string registrable(const std::string& host) {
    if (host.empty())
        return std::string();
    const char* r = psl_registrable_domain(publicSuffixes(), host.c_str());
    return r ? std::string(r) : std::string();
}

// Whole numbers as the lists write them: digits only.
bool parseCount(const std::string& s, sqlite3_int64& value) {
    // At most 18 digits are taken, so v * 10 cannot overflow a signed 64-bit value. Signs, spaces
    // and decimals are refused, and "007" is 7.
    if (s.empty() || s.size() > 18)
        return false;
    sqlite3_int64 v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    value = v;
    return true;
}

// The fields of one CSV line; quoted fields lose their quotes, doubled quotes become one.
void splitCsv(const char* p, size_t n, std::vector<std::string>& fields) {
    // A quoted field also keeps any text after its closing quote up to the next comma, so "a"b
    // gives ab, and an unclosed quote runs to the end of the line. A trailing comma adds one empty
    // field, so "a," gives "a" and "", and an empty line gives one empty field.
    fields.clear();
    size_t i = 0;
    for (;;) {
        std::string f;
        if (i < n && p[i] == '"') {
            ++i;
            while (i < n) {
                if (p[i] == '"') {
                    if (i + 1 < n && p[i + 1] == '"') {
                        f += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                f += p[i++];
            }
            while (i < n && p[i] != ',')
                f += p[i++];
        } else {
            const void* comma = std::memchr(p + i, ',', n - i);
            const size_t end = comma ? size_t(static_cast<const char*>(comma) - p) : n;
            f.assign(p + i, end - i);
            i = end;
        }
        fields.push_back(std::move(f));
        if (i >= n)
            break;
        ++i; // the comma
        if (i == n) {
            fields.emplace_back();
            break;
        }
    }
}

// Shows at most the first 80 bytes of a text in a message and marks a cut with "...".
QString quoted(const std::string& s) {
    QString t = QString::fromUtf8(s.data(), int(std::min<size_t>(s.size(), 80)));
    if (s.size() > 80)
        t += QStringLiteral("...");
    return QLatin1Char('"') + t + QLatin1Char('"');
}

// The stored bytes of a list as one stream of text: a plain file, the first .csv inside a zip
// (libarchive), or a gzip-compressed file (zlib, which hands over every byte before the point
// where a cut-short file breaks off, so the line named is the one that broke).
class ListStream {
public:
    ~ListStream() {
        if (m_a)
            archive_read_free(m_a);
        if (m_gz)
            gzclose(m_gz);
    }
    bool open(const QString& file, QString& error) {
        m_file.setFileName(file);
        if (!m_file.open(QIODevice::ReadOnly)) {
            error = m_file.errorString();
            return false;
        }
        // The first bytes decide: the gzip signature goes to zlib, and a zip's local-header or
        // empty-archive signature goes to libarchive. Anything else is read as plain text from the
        // QFile already open.
        const QByteArray magic = m_file.peek(4);
        if (magic.startsWith("\x1f\x8b")) {
            m_file.close();
            // zlib reopens the file by its encoded name, and a 128 KiB buffer cuts the number of
            // reads.
            m_gz = gzopen(QFile::encodeName(file).constData(), "rb");
            if (!m_gz) {
                error = QStringLiteral("cannot be opened");
                return false;
            }
            gzbuffer(m_gz, 1 << 17);
            return true;
        }
        if (!magic.startsWith("PK\x03\x04") && !magic.startsWith("PK\x05\x06"))
            return true; // plain text
        m_file.close();
        // Only the zip format is enabled, so libarchive refuses any other archive.
        m_a = archive_read_new();
        archive_read_support_format_zip(m_a);
        if (archive_read_open_filename(m_a, QFile::encodeName(file).constData(), 1 << 16) != ARCHIVE_OK) {
            error = QString::fromUtf8(archive_error_string(m_a));
            return false;
        }
        archive_entry* entry = nullptr;
        // Walks the entries and stops at the first regular file whose name ends in .csv in any
        // case, so later entries are never read. ARCHIVE_WARN is tolerated, and anything worse
        // ends the open with libarchive's message.
        for (;;) {
            const int rc = archive_read_next_header(m_a, &entry);
            if (rc == ARCHIVE_EOF) {
                error = QStringLiteral("the zip archive holds no CSV file");
                return false;
            }
            if (rc < ARCHIVE_WARN) {
                error = QString::fromUtf8(archive_error_string(m_a));
                return false;
            }
            // The UTF-8 pathname can be null when the stored name cannot be converted, and the raw
            // name is used then.
            const char* utf8 = archive_entry_pathname_utf8(entry);
            const QString name = QString::fromUtf8(utf8 ? utf8 : archive_entry_pathname(entry));
            if (archive_entry_filetype(entry) == AE_IFREG &&
                name.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) {
                m_entry = name;
                return true;
            }
        }
    }
    // Bytes read into buf, 0 at the end, -1 on an error.
    qint64 read(char* buf, size_t n, QString& error) {
        // Only one source is set: the archive entry's data, the gzip stream, or the plain file.
        if (m_a) {
            const la_ssize_t got = archive_read_data(m_a, buf, n);
            if (got < 0)
                error = QString::fromUtf8(archive_error_string(m_a));
            return got;
        }
        if (m_gz) {
            const int got = gzread(m_gz, buf, unsigned(n));
            int code = Z_OK;
            const char* message = gzerror(m_gz, &code);
            // A cut-short file gives its data first, then nothing with the error still set.
            if (got < 0 || (got == 0 && code != Z_OK)) {
                error = QString::fromUtf8(message);
                return -1;
            }
            return got;
        }
        const qint64 got = m_file.read(buf, qint64(n));
        if (got < 0)
            error = m_file.errorString();
        return got;
    }
    // Counts the bytes of the stored file read so far, compressed bytes for zip and gzip, so
    // progress against the file size ends near the whole whatever the format.
    qint64 consumed() const {
        if (m_a)
            return qint64(archive_filter_bytes(m_a, -1));
        if (m_gz)
            return qint64(gzoffset(m_gz));
        return m_file.pos();
    }
    QString entry() const { return m_entry; }

private:
    QFile m_file;
    archive* m_a = nullptr;
    gzFile m_gz = nullptr;
    QString m_entry;
};

// Owns one connection. sqlite3_close_v2 lets the connection close once any statements still open
// are finalized.
struct Sqlite {
    sqlite3* db = nullptr;
    ~Sqlite() { close(); }
    void close() {
        if (db)
            sqlite3_close_v2(db);
        db = nullptr;
    }
    // SQLite's message is not kept here; error() reads it from the connection.
    bool exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    // A full disk in the user's words, SQLite's own otherwise.
    QString error() const { return db ? sqliteFailure(db) : QStringLiteral("out of memory"); }
    bool diskFull() const { return db && sqliteDiskFull(db); }
};

// Finalizes its statement when it goes out of scope.
struct Stmt {
    sqlite3_stmt* s = nullptr;
    ~Stmt() {
        if (s)
            sqlite3_finalize(s);
    }
};

// Removes the database and each side file SQLite may make next to it; a file that is not there is
// skipped.
void removeDatabaseFiles(const QString& path) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

// The columns the program uses, as positions in a line of the list.
struct Layout {
    // The defaults are the two-column layout of Tranco and Umbrella, and -1 marks a column the
    // list lacks. needed() is the field count that holds both required columns: 3 for Majestic,
    // where the domain is field 2, and 2 for the others.
    RankListKind kind = RankListKind::Tranco;
    int rank = 0, domain = 1, tldRank = -1, refSubNets = -1, prevRank = -1;
    int needed() const { return std::max(rank, domain) + 1; }
};

bool sameText(const std::string& a, const char* b) {
    return QByteArray::fromStdString(a).compare(b, Qt::CaseInsensitive) == 0;
}

int columnOf(const std::vector<std::string>& header, const char* name) {
    for (size_t i = 0; i < header.size(); ++i)
        if (sameText(header[i], name))
            return int(i);
    return -1;
}

// Recognises a list by its first line; a header line is consumed, a data line is not.
bool recognise(const std::vector<std::string>& first, Layout& layout, bool& header) {
    // The Majestic header must begin with these six names in this order, and PrevGlobalRank may
    // sit anywhere or be absent (-1). A two-field header origin,rank is the Chrome UX layout,
    // domain first. A first line of a number and a non-empty name is data, so it is not consumed
    // and is stored like every later line.
    header = true;
    if (first.size() >= 6 && sameText(first[0], "GlobalRank") && sameText(first[1], "TldRank") &&
        sameText(first[2], "Domain") && sameText(first[3], "TLD") && sameText(first[4], "RefSubNets") &&
        sameText(first[5], "RefIPs")) {
        layout.kind = RankListKind::Majestic;
        layout.rank = 0;
        layout.tldRank = 1;
        layout.domain = 2;
        layout.refSubNets = 4;
        layout.prevRank = columnOf(first, "PrevGlobalRank");
        return true;
    }
    if (first.size() == 2 && sameText(first[0], "origin") && sameText(first[1], "rank")) {
        layout.kind = RankListKind::ChromeUx;
        layout.domain = 0;
        layout.rank = 1;
        return true;
    }
    sqlite3_int64 n = 0;
    if (first.size() == 2 && parseCount(first[0], n) && !first[1].empty()) {
        header = false;
        layout.kind = RankListKind::Tranco; // or Umbrella, told by its entries
        layout.rank = 0;
        layout.domain = 1;
        return true;
    }
    return false;
}

} // namespace

// Gives the text stored in list.Kind, which info later returns as it stands.
QString rankListKindName(RankListKind kind) {
    switch (kind) {
    case RankListKind::Majestic:
        return QStringLiteral("Majestic Million");
    case RankListKind::Tranco:
        return QStringLiteral("Tranco");
    case RankListKind::Umbrella:
        return QStringLiteral("Cisco Umbrella");
    case RankListKind::ChromeUx:
        return QStringLiteral("Chrome UX Report");
    }
    return QString();
}

namespace ranklist {

QString databasePath(const QString& programDir) {
    return QDir(programDir).filePath(QStringLiteral("ranks.db"));
}

// A missing file is no error: the default RankListInfo comes back and error is left untouched. An
// open or prepare failure fills error, and a table with no row leaves loaded false.
RankListInfo info(const QString& programDir, QString* error) {
    RankListInfo i;
    const QString path = databasePath(programDir);
    if (!QFileInfo::exists(path))
        return i;
    Sqlite db;
    Stmt q;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db.db, SQLITE_OPEN_READONLY, nullptr) !=
            SQLITE_OK ||
        !distrustSchema(db.db) || sqlite3_prepare_v2(db.db, "SELECT Kind,FileName,Domains,LoadedAt FROM list LIMIT 1", -1, &q.s,
                           nullptr) != SQLITE_OK) {
        if (error)
            *error = path + QStringLiteral(": ") + db.error();
        return i;
    }
    if (sqlite3_step(q.s) == SQLITE_ROW) {
        // A NULL column gives a null pointer, which fromUtf8 turns into an empty string.
        auto text = [&q](int c) {
            return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q.s, c)));
        };
        i.loaded = true;
        i.kind = text(0);
        i.fileName = text(1);
        i.domains = sqlite3_column_int64(q.s, 2);
        i.loadedAt = text(3);
    }
    return i;
}

RankListLoad load(const QString& programDir, const QString& file, const RankListCallbacks& callbacks) {
    RankListLoad out;
    const QString shown = QDir::toNativeSeparators(file);
    qint64 lineNo = 0;
    QString where = shown;
    auto fail = [&](const QString& problem, bool withLine) {
        out.result = RankListLoad::Failed;
        out.message = withLine ? QStringLiteral("%1, line %2: %3").arg(where).arg(lineNo).arg(problem)
                               : QStringLiteral("%1: %2").arg(where, problem);
        return out;
    };
    const QFileInfo fi(file);
    if (!fi.isFile())
        return fail(QStringLiteral("the file does not exist or cannot be read"), false);
    if (fi.size() == 0)
        return fail(QStringLiteral("the file is empty"), false);
    // total is the stored file's size, the unit that consumed() reports in.
    const qint64 total = fi.size();

    ListStream in;
    QString error;
    if (!in.open(file, error))
        return fail(error, false);
    if (!in.entry().isEmpty())
        where = QStringLiteral("%1 (%2)").arg(shown, in.entry());

    const QString target = databasePath(programDir);
    // The new list is built beside ranks.db under a .loading name. Leftovers of an earlier run are
    // removed first, and the guard removes this file on any return until keep is set after the
    // rename.
    const QString loading = target + QStringLiteral(".loading");
    removeDatabaseFiles(loading);
    struct Cleanup {
        QString path;
        bool keep = false;
        ~Cleanup() {
            if (!keep)
                removeDatabaseFiles(path);
        }
    } cleanup{loading};

    Sqlite db;
    // insert is declared after db, so it is finalized before the connection closes. BEGIN below
    // opens one transaction for the whole load.
    Stmt insert;
    // Nothing here is worth a journal: an interrupted load is thrown away as a whole.
    if (sqlite3_open(QFile::encodeName(loading).constData(), &db.db) != SQLITE_OK ||
        !db.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;"
                 "PRAGMA cache_size=-65536; PRAGMA page_size=8192;"
                 "CREATE TABLE ranks (Domain TEXT PRIMARY KEY, Rank INTEGER NOT NULL, TldRank INTEGER, "
                 "RefSubNets INTEGER, PrevRank INTEGER) WITHOUT ROWID;"
                 "CREATE TABLE list (Kind TEXT, FileName TEXT, Domains INTEGER, LoadedAt TEXT);"
                 "BEGIN") ||
        sqlite3_prepare_v2(
            db.db, "INSERT OR IGNORE INTO ranks (Domain,Rank,TldRank,RefSubNets,PrevRank) VALUES (?,?,?,?,?)",
            -1, &insert.s, nullptr) != SQLITE_OK)
        return fail(QDir::toNativeSeparators(loading) + QStringLiteral(": ") + db.error(), false);

    Layout layout;
    // A two-column list is taken for Tranco until one of its entries shows it is Umbrella.
    bool recognised = false, umbrellaSeen = false;
    qint64 domains = 0;
    std::vector<std::string> fields;
    // buf is the 1 MiB read buffer. pending holds a line split across reads or one cut at
    // kMaxLineBytes, and cutting stays set while the rest of an over-long line is skipped.
    std::vector<char> buf(1 << 20);
    std::string pending;
    bool atEnd = false, cutting = false;

    auto handle = [&](const char* p, size_t n) -> bool {
        ++lineNo;
        if (n && p[n - 1] == '\r')
            --n;
        if (lineNo == 1 && n >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
            p += 3, n -= 3;
        if (n == 0)
            return true;
        splitCsv(p, n, fields);
        // The first non-empty line fixes the layout for every line after it.
        if (!recognised) {
            bool header = false;
            if (!recognise(fields, layout, header)) {
                fail(QStringLiteral(
                         "this is none of the known rank lists (Majestic Million, Tranco, Cisco Umbrella, "
                         "Chrome UX Report); the line reads %1")
                         .arg(quoted(std::string(p, n))),
                     true);
                return false;
            }
            recognised = true;
            if (header)
                return true;
        }
        // Extra fields are allowed; only missing required ones fail.
        if (int(fields.size()) < layout.needed()) {
            fail(
                QStringLiteral("the line has %1 fields, %2 expected").arg(fields.size()).arg(layout.needed()),
                true);
            return false;
        }
        sqlite3_int64 rank = 0;
        const std::string& rankText = fields[size_t(layout.rank)];
        if (rankText.empty()) {
            fail(QStringLiteral("the rank is missing"), true);
            return false;
        }
        if (!parseCount(rankText, rank)) {
            fail(QStringLiteral("the rank %1 is not a whole number").arg(quoted(rankText)), true);
            return false;
        }
        const std::string& rawDomain = fields[size_t(layout.domain)];
        const std::string domain = hostOf(rawDomain.data(), rawDomain.size());
        if (domain.empty()) {
            fail(QStringLiteral("the domain is missing"), true);
            return false;
        }
        if (layout.kind == RankListKind::Tranco && !umbrellaSeen) {
            // Tranco names registrable domains only; Umbrella also bare TLDs and host names.
            if (domain.find('.') == std::string::npos) {
                umbrellaSeen = true;
            } else {
                const std::string r = registrable(domain);
                umbrellaSeen = !r.empty() && r != domain;
            }
        }
        sqlite3_reset(insert.s);
        // SQLITE_STATIC is used because domain lives until after sqlite3_step below, so SQLite
        // need not copy it.
        sqlite3_bind_text(insert.s, 1, domain.data(), int(domain.size()), SQLITE_STATIC);
        sqlite3_bind_int64(insert.s, 2, rank);
        // An optional column is bound as NULL when the layout lacks it, the line is too short for
        // it, or its text is not digits only.
        auto optional = [&](int param, int column) {
            sqlite3_int64 v = 0;
            if (column >= 0 && size_t(column) < fields.size() && parseCount(fields[size_t(column)], v))
                sqlite3_bind_int64(insert.s, param, v);
            else
                sqlite3_bind_null(insert.s, param);
        };
        optional(3, layout.tldRank);
        optional(4, layout.refSubNets);
        optional(5, layout.prevRank);
        if (sqlite3_step(insert.s) != SQLITE_DONE) {
            // A full disk is no fault of the line it stopped at.
            if (db.diskFull())
                fail(QDir::toNativeSeparators(loading) + QStringLiteral(": ") + db.error(), false);
            else
                fail(QStringLiteral("cannot store the domain: ") + db.error(), true);
            return false;
        }
        // INSERT OR IGNORE changes nothing for a domain already stored, so sqlite3_changes is 0
        // then. domains therefore counts distinct domains, and a repeated domain keeps its first
        // line's rank.
        domains += sqlite3_changes(db.db);
        return true;
    };

    // Reads 1 MiB at a time and hands each complete line to handle. Between reads it reports
    // progress and asks whether to stop; a stopped load returns Stopped and the guard removes the
    // partial file.
    while (!atEnd) {
        const qint64 got = in.read(buf.data(), buf.size(), error);
        if (got < 0) {
            ++lineNo; // the line being read when the data broke off
            return fail(QStringLiteral("the file is damaged or cut short: ") + error, true);
        }
        // At the end, a last line that has no '\n' is handled too.
        if (got == 0) {
            atEnd = true;
            if (!pending.empty() && !handle(pending.data(), pending.size()))
                return out;
            break;
        }
        const char* p = buf.data();
        const char* end = p + got;
        // A line is kept up to kMaxLineBytes; the rest of a longer one is dropped, never held.
        auto keep = [&](const char* from, size_t n) {
            // With pending at kMaxLineBytes - 10 and a 100-byte piece, only 10 bytes are kept.
            // linesCut counts the line once, however many reads its rest spans.
            if (pending.size() + n > kMaxLineBytes) {
                n = kMaxLineBytes - pending.size();
                if (!cutting)
                    ++out.linesCut;
                cutting = true;
            }
            pending.append(from, n);
        };
        while (p < end) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            if (!nl) {
                keep(p, size_t(end - p));
                break;
            }
            bool ok;
            // A line is gathered in pending when it began in an earlier read, is being cut, or is
            // itself too long; otherwise handle reads it straight from the buffer. cutting is
            // cleared so the next line starts fresh.
            if (!pending.empty() || cutting || size_t(nl - p) > kMaxLineBytes) {
                keep(p, size_t(nl - p));
                cutting = false;
                ok = handle(pending.data(), pending.size());
                pending.clear();
            } else {
                ok = handle(p, size_t(nl - p));
            }
            if (!ok)
                return out;
            p = nl + 1;
        }
        if (callbacks.progress)
            callbacks.progress(in.consumed(), total);
        if (callbacks.cancelled && callbacks.cancelled()) {
            out.result = RankListLoad::Stopped;
            return out;
        }
    }
    // A file with only a header or empty lines fails here, and the message names its last line.
    if (domains == 0)
        return fail(QStringLiteral("the file holds no domains"), true);

    // A two-column list that showed an Umbrella-style entry is recorded as Umbrella.
    const RankListKind kind =
        layout.kind == RankListKind::Tranco && umbrellaSeen ? RankListKind::Umbrella : layout.kind;
    out.info.loaded = true;
    out.info.kind = rankListKindName(kind);
    out.info.fileName = fi.fileName();
    out.info.domains = domains;
    // Local time to the minute, the form info reads back.
    out.info.loadedAt = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    Stmt meta;
    // The UTF-8 bytes are held in named arrays so the SQLITE_STATIC bindings stay valid through
    // the step.
    const QByteArray kindText = out.info.kind.toUtf8(), nameText = out.info.fileName.toUtf8(),
                     atText = out.info.loadedAt.toUtf8();
    if (sqlite3_prepare_v2(db.db, "INSERT INTO list (Kind,FileName,Domains,LoadedAt) VALUES (?,?,?,?)", -1,
                           &meta.s, nullptr) != SQLITE_OK ||
        sqlite3_bind_text(meta.s, 1, kindText.constData(), -1, SQLITE_STATIC) != SQLITE_OK ||
        sqlite3_bind_text(meta.s, 2, nameText.constData(), -1, SQLITE_STATIC) != SQLITE_OK ||
        sqlite3_bind_int64(meta.s, 3, domains) != SQLITE_OK ||
        sqlite3_bind_text(meta.s, 4, atText.constData(), -1, SQLITE_STATIC) != SQLITE_OK ||
        sqlite3_step(meta.s) != SQLITE_DONE || !db.exec("COMMIT")) {
        // The info is cleared on each failure from here on, so the caller sees no list as loaded.
        out.info = RankListInfo();
        return fail(QDir::toNativeSeparators(loading) + QStringLiteral(": ") + db.error(), false);
    }
    // Both statements are finalized and the connection closed before the file is synced and
    // renamed.
    sqlite3_finalize(insert.s);
    insert.s = nullptr;
    sqlite3_finalize(meta.s);
    meta.s = nullptr;
    db.close();
#ifdef Q_OS_UNIX
    {
        // The new list must be on the disk before it takes the old one's place.
        QFile f(loading);
        if (!f.open(QIODevice::ReadOnly) || ::fsync(f.handle()) != 0) {
            // errno is read at once, before errorString or other calls can change it.
            const int e = errno;
            out.info = RankListInfo();
            return fail(QDir::toNativeSeparators(loading) + QStringLiteral(": ") +
                            (f.isOpen() ? platform::describeWriteError(e) : f.errorString()),
                        false);
        }
    }
#endif
    std::error_code ec;
    // rename replaces any existing ranks.db with the new file.
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(loading).toStdString()),
                            std::filesystem::path(QFile::encodeName(target).toStdString()), ec);
    if (ec) {
        out.info = RankListInfo();
        return fail(QDir::toNativeSeparators(target) + QStringLiteral(": ") +
                        QString::fromStdString(ec.message()),
                    false);
    }
    // The .loading name no longer exists once renamed, so the guard is told to keep it.
    cleanup.keep = true;
    out.result = RankListLoad::Loaded;
    return out;
}

// A file that is not there counts as removed.
bool remove(const QString& programDir, QString* error) {
    const QString path = databasePath(programDir);
    QFile f(path);
    if (!f.exists() || f.remove())
        return true;
    if (error)
        *error = QDir::toNativeSeparators(path) + QStringLiteral(": ") + f.errorString();
    return false;
}

QString defaultServiceAddress() {
    return QStringLiteral("http://data.alexa.com");
}

QString serviceFile(const QString& programDir) {
    return QDir(programDir).filePath(QStringLiteral("ranking-service.txt"));
}

// Returns the first line of the service file, trimmed and at most 4096 bytes. A missing,
// unreadable or blank file gives the default.
QString serviceAddress(const QString& programDir) {
    QFile f(serviceFile(programDir));
    if (!f.open(QIODevice::ReadOnly))
        return defaultServiceAddress();
    const QString line = QString::fromUtf8(f.readLine(4096)).trimmed();
    return line.isEmpty() ? defaultServiceAddress() : line;
}

bool setServiceAddress(const QString& programDir, const QString& address, QString* error) {
    QString why;
    // The address is stored trimmed and followed by a newline, which serviceAddress trims off
    // again.
    if (platform::writeFileSafely(serviceFile(programDir), address.trimmed().toUtf8() + "\n", &why))
        return true;
    if (error)
        *error = QDir::toNativeSeparators(serviceFile(programDir)) + QStringLiteral(": ") + why;
    return false;
}

QString hostKey(const QString& domain) {
    const QByteArray utf8 = domain.toUtf8();
    const std::string s = hostOf(utf8.constData(), size_t(utf8.size()));
    return QString::fromUtf8(s.data(), int(s.size()));
}

QString registrableDomain(const QString& host) {
    // Unlike hostKey, this passes host to the public suffix list as given, with no scheme, port or
    // case handling.
    const std::string r = registrable(host.toUtf8().toStdString());
    return QString::fromUtf8(r.data(), int(r.size()));
}

QStringList lookupKeys(const QString& sourceDomain) {
    QStringList keys;
    const QString key = hostKey(sourceDomain);
    if (key.isEmpty())
        return keys;
    keys << key;
    if (key.startsWith(QLatin1String("www.")) && key.size() > 4)
        keys << key.mid(4);
    const QString r = registrableDomain(key);
    if (!r.isEmpty() && !keys.contains(r))
        keys << r;
    return keys;
}

} // namespace ranklist
