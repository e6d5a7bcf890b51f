/*
 * Turns a report's raw bytes into text, and that text into CSV records. On its first call
 * ReportReader decides whether the stream is UTF-16, either from a byte-order mark or from where
 * NULs fall in the first 1,024 bytes. It then hands out decoded pieces that end after a line
 * break, keeping only the first part of any line past the limit and dropping the rest of it.
 * CsvRecords pulls those pieces into its own text through fill, and readHeader fixes the delimiter
 * and the header's field count. next then parses one record at a time, falling back to reading one
 * line alone when a quote stays open too long or the field count disagrees.
 */
#include "CsvReader.h"

#include <QBuffer>

#include <cstring>

namespace {

// Windows-1252 for 0x80..0x9F; the five codes it leaves unassigned keep their Latin-1 meaning,
// as web browsers read them.
const char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Stateless keeps no state between decode calls, so a fault in one line cannot carry into the
// next. ConvertInitialBom turns a leading U+FEFF into text instead of skipping it.
constexpr QStringConverter::Flags kStrictUtf8 =
    QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

// Decodes one line that holds no break. When the whole line is valid UTF-8 it is decoded as UTF-8;
// otherwise each byte becomes exactly one character, so the string grows by size. For example the
// bytes 0x93 'a' 0x94 give U+201C, 'a', U+201D, and 0xE9 stays é.
void appendLine(QString& out, const char* data, qsizetype size) {
    QStringDecoder utf8(QStringConverter::Utf8, kStrictUtf8);
    QString text = utf8.decode(QByteArrayView(data, size));
    if (!utf8.hasError()) {
        out += text;
        return;
    }
    const qsizetype at = out.size();
    out.resize(at + size);
    QChar* dst = out.data() + at;
    for (qsizetype i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        // Only 0x80..0x9F differ from Latin-1; every other byte is its own code point.
        dst[i] = QChar(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b));
    }
}

// Nearly every byte at one parity of the start is NUL and nearly none at the other: UTF-16 text
// of mostly Latin letters, written without a mark. Returns 1 little-endian, 2 big-endian, 0 none.
int utf16WithoutMark(const QByteArray& bytes) {
    // Only whole pairs in the first 1,024 bytes are counted, so an odd last byte is ignored and
    // fewer than two bytes give 0.
    const qsizetype pairs = qMin<qsizetype>(bytes.size(), 1024) / 2;
    if (pairs == 0)
        return 0;
    qsizetype nulEven = 0, nulOdd = 0;
    for (qsizetype i = 0; i < pairs; ++i) {
        nulEven += bytes[2 * i] == '\0';
        nulOdd += bytes[2 * i + 1] == '\0';
    }
    // Little-endian needs at least three quarters of the odd bytes to be NUL and at most a quarter
    // of the even ones. For example, of 100 pairs, 80 odd NULs and 5 even NULs give 1.
    if (nulOdd * 4 >= pairs * 3 && nulEven * 4 <= pairs)
        return 1;
    if (nulEven * 4 >= pairs * 3 && nulOdd * 4 <= pairs)
        return 2;
    return 0;
}

bool isBreak(QChar c) {
    return c.unicode() == '\r' || c.unicode() == '\n';
}

// Where the first line of bytes (the text starts at a line's start) grows past limit: the offset
// limit bytes into that line, with *lineStart its start; -1 when every line is short enough.
qsizetype overlongAt(const char* p, qsizetype n, qsizetype limit, qsizetype* lineStart) {
    qsizetype start = 0;
    // When what is left from start is no longer than limit, no line in it can be overlong yet, so
    // the scan stops with -1.
    while (n - start > limit) {
        const auto* nl = static_cast<const char*>(std::memchr(p + start, '\n', size_t(n - start)));
        const qsizetype end = nl ? nl - p : n;
        // A line longer than limit still counts as short when a CR inside its first limit+1 bytes
        // ends it; the search spans limit+1 bytes so that a CR exactly at the limit is seen. For
        // example, with limit 16 and a CR at offset 10 of a 40-byte line, the scan restarts at 11.
        if (end - start > limit) {
            // A lone CR may end lines in between.
            const auto* cr = static_cast<const char*>(std::memchr(p + start, '\r', size_t(limit + 1)));
            if (!cr) {
                *lineStart = start;
                return start + limit;
            }
            start = cr - p + 1;
            continue;
        }
        // Steps past the LF to the next line's start.
        start = end + 1;
    }
    return -1;
}

qsizetype firstBreak(const QByteArray& bytes) {
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n' || bytes[i] == '\r')
            return i;
    return -1;
}

// A line of NUL characters only.
bool onlyNul(const QChar* p, qsizetype n) {
    // An empty line is not NUL-only, so blank lines reach the parser as they are.
    if (n == 0)
        return false;
    for (qsizetype i = 0; i < n; ++i)
        if (p[i].unicode() != 0)
            return false;
    return true;
}

} // namespace

void appendDecodedLines(QString& out, const char* data, qsizetype size) {
    // Line breaks are ASCII and cannot stand inside a UTF-8 sequence, so text that is valid as a
    // whole is valid line by line: only a piece with a fault is decoded line by line.
    QStringDecoder utf8(QStringConverter::Utf8, kStrictUtf8);
    QString text = utf8.decode(QByteArrayView(data, size));
    if (!utf8.hasError()) {
        out += text;
        return;
    }
    qsizetype i = 0;
    while (i < size) {
        // Each line goes through appendLine alone, so a bad byte switches only its own line to
        // Windows-1252. The CR or LF is copied as the ASCII it is, and a CR LF pair yields an
        // empty line between them that adds nothing.
        qsizetype j = i;
        while (j < size && data[j] != '\r' && data[j] != '\n')
            ++j;
        appendLine(out, data + i, j - i);
        if (j < size)
            out += QLatin1Char(data[j]);
        i = j + 1;
    }
}

// Sizes below 16 are raised to 16, so neither the piece size nor the limit can be zero or
// negative.
ReportReader::ReportReader(QIODevice& in, qsizetype pieceSize, qsizetype lineLimit)
    : m_in(in), m_pieceSize(qMax<qsizetype>(pieceSize, 16)), m_lineLimit(qMax<qsizetype>(lineLimit, 16)) {}

// Copies decoded UTF-16 text to out and keeps m_lineLength across calls, so a line split over
// several pieces is measured whole. When a line would pass m_lineLimit, only the room left is
// kept, the line is counted in m_cutLines, and m_skipping drops characters up to the next break,
// which is kept. Example: with limit 16, 10 characters already out and a run of 20 more, 6 are
// kept and 14 dropped.
void ReportReader::appendBounded(QString& out, QStringView text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        if (m_skipping) {
            while (i < n && !isBreak(text[i]))
                ++i;
            if (i == n)
                return;
            m_skipping = false;
            m_lineLength = 0;
        }
        qsizetype j = i;
        while (j < n && !isBreak(text[j]))
            ++j;
        const qsizetype room = m_lineLimit - m_lineLength;
        if (j - i > room) {
            qsizetype cut = i + room;
            // A cut between a high and a low surrogate would leave half a character, so the cut
            // moves back one unit.
            if (cut > i && text[cut - 1].isHighSurrogate())
                --cut;
            out.append(text.mid(i, cut - i));
            m_skipping = true;
            ++m_cutLines;
            i = cut;
            continue;
        }
        out.append(text.mid(i, j - i));
        m_lineLength += j - i;
        if (j < n) {
            out.append(text[j]);
            // A CR or an LF each resets the count, so a CR LF pair simply resets it twice.
            m_lineLength = 0;
            ++j;
        }
        i = j;
    }
}

// Appends up to m_pieceSize bytes. A negative read sets m_failed, and both a failure and a
// zero-byte read set m_eof. Only bytes actually read are added to m_bytesRead.
bool ReportReader::fillBytes() {
    const qsizetype at = m_bytes.size();
    m_bytes.resize(at + m_pieceSize);
    const qint64 n = m_in.read(m_bytes.data() + at, m_pieceSize);
    m_bytes.resize(at + qMax<qint64>(n, 0));
    if (n < 0)
        m_failed = true;
    if (n <= 0)
        m_eof = true;
    else
        m_bytesRead += n;
    return n > 0;
}

bool ReportReader::readPiece(QString& text) {
    // On the first call only, at least 1,024 bytes (or the whole shorter file) are gathered, so
    // that the mark and NUL tests see enough. They are kept as m_head before any mark is removed.
    if (!m_started) {
        while (m_bytes.size() < 1024 && !m_eof)
            fillBytes();
        m_started = true;
        m_head = m_bytes.left(1024);
        // With the UTF-8 mark removed, the text takes the 8-bit path below.
        if (m_bytes.startsWith("\xEF\xBB\xBF")) {
            m_bytes.remove(0, 3);
        } else if (m_bytes.startsWith("\xFF\xFE") || m_bytes.startsWith("\xFE\xFF")) {
            m_isUtf16 = true;
            m_utf16 = QStringDecoder(m_bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                                    : QStringConverter::Utf16BE);
            m_bytes.remove(0, 2);
        } else if (const int order = utf16WithoutMark(m_bytes)) {
            m_isUtf16 = true;
            m_utf16 = QStringDecoder(order == 1 ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        }
    }
    for (;;) {
        if (m_isUtf16) {
            // UTF-16 needs no line-by-line decision: the record reader waits for a line's end.
            if (!m_bytes.isEmpty()) {
                const qsizetype before = text.size();
                // The decoder keeps a split code unit between calls, so m_bytes can be cleared
                // whole. A call returns true only when text was added, since bytes belonging to a
                // dropped line add nothing.
                appendBounded(text, QString(m_utf16.decode(m_bytes)));
                m_bytes.clear();
                if (text.size() > before)
                    return true;
            }
            if (m_eof)
                return false;
            fillBytes();
            continue;
        }
        // For the rest of a cut line, bytes up to the next CR or LF are thrown away undecoded. The
        // break itself stays, so the cut line still ends there.
        if (m_skipping) {
            const qsizetype b = firstBreak(m_bytes);
            if (b < 0) {
                m_bytes.clear();
                if (m_eof)
                    return false;
                fillBytes();
                continue;
            }
            m_bytes.remove(0, b);
            m_skipping = false;
        }
        // Only a buffer longer than the limit can hold an overlong line.
        if (m_bytes.size() > m_lineLimit) {
            qsizetype lineStart = 0;
            qsizetype at = overlongAt(m_bytes.constData(), m_bytes.size(), m_lineLimit, &lineStart);
            // Everything up to limit bytes into that line is handed out now, earlier whole lines
            // included. Stepping back over at most three 10xxxxxx continuation bytes lands on the
            // lead byte of the character that straddles the cut, so that character is left out
            // whole.
            if (at >= 0) {
                // The kept part ends on a whole UTF-8 character, so that it decodes as the line would.
                for (int k = 0; k < 3 && at > lineStart && (uchar(m_bytes[at]) & 0xC0) == 0x80; ++k)
                    --at;
                appendDecodedLines(text, m_bytes.constData(), at);
                m_bytes.remove(0, at);
                m_skipping = true;
                ++m_cutLines;
                return true;
            }
        }
        // Each line is decoded whole, so a piece ends after a line break, or at the file's end.
        qsizetype cut = m_bytes.size();
        // Before EOF a piece ends at the last CR or LF in the buffer, and later bytes wait for the
        // next read. At EOF everything left goes, including an unterminated last line.
        if (!m_eof) {
            cut = 0;
            for (qsizetype i = m_bytes.size(); i > 0; --i) {
                if (m_bytes[i - 1] == '\n' || m_bytes[i - 1] == '\r') {
                    cut = i;
                    break;
                }
            }
        }
        // cut stays 0 while the buffer holds no break, so more bytes are read and the search
        // repeats.
        if (cut > 0) {
            appendDecodedLines(text, m_bytes.constData(), cut);
            m_bytes.remove(0, cut);
            return true;
        }
        if (m_eof)
            return false;
        fillBytes();
    }
}

// Drains a ReportReader over an in-memory buffer, so the text gets the same decoding and the same
// line cuts as a file read in pieces.
QString decodeReport(const QByteArray& bytes) {
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    ReportReader reader(in);
    QString text;
    while (reader.readPiece(text)) {
    }
    return text;
}

QString trimControl(QStringView text) {
    // Anything at or below a space, plus DEL, counts as blank at either end; characters inside the
    // text are kept. All-blank input gives an empty string.
    auto blank = [](QChar c) { return c.unicode() <= ' ' || c.unicode() == 0x7F; };
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && blank(text[b]))
        ++b;
    while (e > b && blank(text[e - 1]))
        --e;
    return text.mid(b, e - b).toString();
}

// Scans one record starting at from and stores its fields as ranges into m_text. Returns Line with
// next just past the record's break. Returns NeedMore when the buffer ends first, or on a final
// quote or CR whose meaning hangs on the next character, and more text can come. Returns Open when
// a quote stays open too long, too far, or to the end of the file. next() uses lines and
// firstLineEnd to fall back to the first line.
CsvRecords::End CsvRecords::parse(qsizetype from, qsizetype& next, int& lines, qsizetype& firstLineEnd) {
    m_fields.clear();
    const QChar* p = m_text.constData();
    const qsizetype n = m_text.size();
    const char16_t delimiter = m_delimiter.unicode();
    qsizetype i = from, fieldStart = from;
    bool quoted = false, atFieldStart = true, fieldQuoted = false;
    lines = 1;
    firstLineEnd = -1;
    while (i < n) {
        const char16_t c = p[i].unicode();
        if (quoted) {
            if (c == '"') {
                if (i + 1 == n && !m_eof)
                    return End::NeedMore; // a closing quote or the first of a doubled one
                if (i + 1 < n && p[i + 1].unicode() == '"')
                    ++i;
                else
                    quoted = false;
            } else if (c == '\r' || c == '\n') {
                if (firstLineEnd < 0)
                    firstLineEnd = i;
                if (c == '\r') {
                    if (i + 1 == n && !m_eof)
                        return End::NeedMore;
                    if (i + 1 < n && p[i + 1].unicode() == '\n')
                        ++i;
                }
                if (++lines > kMaxRecordLines || i - from > m_recordLimit)
                    return End::Open;
            }
            ++i;
            continue;
        }
        // A quote opens quoting only as a field's first character; anywhere else, as in a"b, it is
        // plain text.
        if (c == '"' && atFieldStart) {
            quoted = fieldQuoted = true;
            atFieldStart = false;
        } else if (c == delimiter) {
            m_fields.push_back({fieldStart, i, fieldQuoted});
            fieldStart = i + 1;
            atFieldStart = true;
            fieldQuoted = false;
        } else if (c == '\r' || c == '\n') {
            m_fields.push_back({fieldStart, i, fieldQuoted});
            if (firstLineEnd < 0)
                firstLineEnd = i;
            if (c == '\r') {
                if (i + 1 == n && !m_eof)
                    return End::NeedMore;
                if (i + 1 < n && p[i + 1].unicode() == '\n')
                    ++i;
            }
            next = i + 1;
            return End::Line;
        } else {
            atFieldStart = false;
        }
        ++i;
    }
    // At EOF with no break, the record ends at the end of the text. A quote still open there makes
    // it Open, so that next() reads its first line alone.
    if (!m_eof)
        return End::NeedMore;
    if (firstLineEnd < 0)
        firstLineEnd = n;
    if (quoted)
        return End::Open;
    m_fields.push_back({fieldStart, n, fieldQuoted});
    next = n;
    return End::Line;
}

// Splits one physical line [from, end) with the record rules, but no break can occur inside. When
// a field's quote is still open at end, the scan restarts at that field and treats the quote
// (plainQuote) as a plain character. Example: x,"a,b becomes x, "a and b.
void CsvRecords::parseLineAlone(qsizetype from, qsizetype end) {
    m_fields.clear();
    const QChar* p = m_text.constData();
    const char16_t delimiter = m_delimiter.unicode();
    qsizetype i = from, fieldStart = from, plainQuote = -1;
    bool quoted = false, atFieldStart = true, fieldQuoted = false;
    for (;;) {
        if (i == end) {
            if (!quoted)
                break;
            // The quote that opened this field is never closed on this line: read it as a plain
            // character, and the field again from there.
            plainQuote = i = fieldStart;
            quoted = fieldQuoted = false;
            atFieldStart = true;
            continue;
        }
        const char16_t c = p[i].unicode();
        if (quoted) {
            if (c == '"') {
                if (i + 1 < end && p[i + 1].unicode() == '"')
                    ++i;
                else
                    quoted = false;
            }
        } else if (c == '"' && atFieldStart && i != plainQuote) {
            quoted = fieldQuoted = true;
            atFieldStart = false;
        } else if (c == delimiter) {
            m_fields.push_back({fieldStart, i, fieldQuoted});
            fieldStart = i + 1;
            atFieldStart = true;
            fieldQuoted = false;
        } else {
            atFieldStart = false;
        }
        ++i;
    }
    m_fields.push_back({fieldStart, end, fieldQuoted});
}

// Drops the consumed text before m_pos and then appends the next piece, so positions in m_text
// shift and the previous record's field ranges stop holding. With no reader, it only sets EOF.
bool CsvRecords::fill() {
    if (m_eof || !m_reader) {
        m_eof = true;
        return false;
    }
    m_text.remove(0, m_pos);
    m_pos = 0;
    if (!m_reader->readPiece(m_text)) {
        m_eof = true;
        return false;
    }
    return true;
}

// Takes the first physical line that is not made only of NUL characters. It waits until the line's
// break is buffered, and after a CR the next character too, so that CR LF is told apart. The line
// is split alone, so a quote in the header cannot spread over lines. This sets m_headerFields.
bool CsvRecords::readHeader(QString& line) {
    if (!m_reader)
        m_eof = true;
    for (;;) {
        const QChar* p = m_text.constData();
        const qsizetype n = m_text.size();
        qsizetype e = m_pos;
        while (e < n && !isBreak(p[e]))
            ++e;
        const bool needMore = !m_eof && (e == n || (p[e].unicode() == '\r' && e + 1 == n));
        if (needMore) {
            fill();
            continue;
        }
        if (e == m_pos && e == n)
            return false;
        if (onlyNul(p + m_pos, e - m_pos)) {
            if (e < n)
                e += (p[e].unicode() == '\r' && e + 1 < n && p[e + 1].unicode() == '\n') ? 2 : 1;
            m_pos = e;
            continue;
        }
        line = m_text.mid(m_pos, e - m_pos);
        m_delimiter = delimiterOf(line);
        parseLineAlone(m_pos, e);
        m_headerFields = int(m_fields.size());
        m_fields.clear();
        if (e < n)
            e += (p[e].unicode() == '\r' && e + 1 < n && p[e + 1].unicode() == '\n') ? 2 : 1;
        m_pos = e;
        return true;
    }
}

// Loops until it has a record. NeedMore reads another piece and parses again from the same m_pos,
// and a one-line record made only of NUL characters is passed over.
bool CsvRecords::next() {
    if (!m_reader)
        m_eof = true;
    for (;;) {
        if (m_pos >= m_text.size() && !fill())
            return false;
        qsizetype after = 0, firstLineEnd = 0;
        int lines = 1;
        const End end = parse(m_pos, after, lines, firstLineEnd);
        if (end == End::NeedMore) {
            fill();
            continue;
        }
        if (end == End::Line && lines == 1 && m_text.at(m_pos).unicode() == 0 &&
            onlyNul(m_text.constData() + m_pos, firstLineEnd - m_pos)) {
            m_pos = after;
            continue;
        }
        // A one-line record is always kept. A multi-line one is kept only when its field count
        // equals the header's, or when there is no header. For example, with a 5-field header, a
        // record over 3 lines giving 4 fields is not kept.
        if (end == End::Line &&
            (lines == 1 || m_headerFields < 0 || int(m_fields.size()) == m_headerFields)) {
            m_pos = after;
            return true;
        }
        // Otherwise (Open, or a field count that differs) the first physical line is read alone
        // and reading resumes after its break. The lines the quote would have taken are then
        // parsed again as records of their own.
        parseLineAlone(m_pos, firstLineEnd);
        const QChar* p = m_text.constData();
        const qsizetype n = m_text.size();
        qsizetype e = firstLineEnd;
        if (e < n)
            e += (p[e].unicode() == '\r' && e + 1 < n && p[e + 1].unicode() == '\n') ? 2 : 1;
        m_pos = e;
        ++m_strayQuoteLines;
        return true;
    }
}

// An out-of-range index gives an empty QString, and an unquoted field comes back as it stands. For
// a quoted field the runs between quotes are copied: "a""b"c gives a"bc, with the c after the
// closing quote kept.
QString CsvRecords::field(int index) const {
    if (index < 0 || index >= int(m_fields.size()))
        return QString();
    const CsvField& f = m_fields[size_t(index)];
    if (!f.quoted)
        return m_text.mid(f.begin, f.end - f.begin);
    // From the opening quote: a doubled quote is one quote, a single one closes the quotes, and
    // what follows the closing quote is kept as it stands.
    QString out;
    out.reserve(f.end - f.begin);
    const QChar* p = m_text.constData();
    qsizetype run = f.begin + 1;
    bool quoted = true;
    for (qsizetype i = f.begin + 1; i < f.end && quoted; ++i) {
        if (p[i].unicode() != '"')
            continue;
        out.append(p + run, i - run);
        if (i + 1 < f.end && p[i + 1].unicode() == '"') {
            out.append(QLatin1Char('"'));
            ++i;
        } else {
            quoted = false;
        }
        run = i + 1;
    }
    out.append(p + run, f.end - run);
    return out;
}

QStringList CsvRecords::fields() const {
    QStringList out;
    out.reserve(fieldCount());
    for (int i = 0; i < fieldCount(); ++i)
        out << field(i);
    return out;
}

// Parses the string with no reader and no header, so any field count passes and only the first
// record is returned. Empty input gives one empty field, because next() fails at once.
QStringList CsvRecords::splitRecord(QStringView record, QChar delimiter) {
    CsvRecords r(record.toString());
    r.m_delimiter = delimiter;
    return r.next() ? r.fields() : QStringList{QString()};
}

QChar CsvRecords::delimiterOf(QStringView headerLine) {
    // A delimiter stands outside quotes when the line, read with it by the record rules (an
    // unclosed quote included), falls into more than one field.
    CsvRecords r(trimControl(headerLine));
    // Tab is tried before comma and comma before semicolon, so a;b,c gives a comma.
    for (const char16_t d : {u'\t', u',', u';'}) {
        r.m_delimiter = QChar(d);
        r.parseLineAlone(0, r.m_text.size());
        if (r.m_fields.size() > 1)
            return QChar(d);
    }
    return QLatin1Char(',');
}

// Trimming first keeps a stray CR or NUL at either end out of the first or last name; quoted names
// come back unquoted.
QStringList CsvRecords::columnNames(QStringView headerLine) {
    CsvRecords r(trimControl(headerLine));
    r.m_delimiter = delimiterOf(r.m_text);
    r.parseLineAlone(0, r.m_text.size());
    return r.fields();
}
