#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QStringView>

#include <vector>

class QIODevice;

// Reads a report's bytes in pieces of whole lines and decodes them. A UTF-16 byte-order mark makes
// the whole file UTF-16; so do first bytes that alternate with NUL bytes (the side of the NULs
// gives the byte order). Otherwise every physical line is read on its own: as UTF-8 when it is
// valid UTF-8, else as Windows-1252. A UTF-8 byte-order mark is skipped.
//
// No line is held whole beyond kMaxLineChars: a longer physical line keeps its first
// kMaxLineChars characters (bytes, for 8-bit text) and loses the rest up to its line break;
// cutLines() counts such lines. A report with one endless line thus costs a few megabytes, not
// the line's size several times over.
class ReportReader {
public:
    static constexpr qsizetype kMaxLineChars = 1 << 20;
    explicit ReportReader(QIODevice& in, qsizetype pieceSize = 1 << 20, qsizetype lineLimit = kMaxLineChars);
    // Appends the next piece of text to text; a piece ends after a line break or at the end of the
    // file. Returns false, appending nothing, once the file is read.
    bool readPiece(QString& text);
    bool failed() const { return m_failed; }
    qint64 bytesRead() const { return m_bytesRead; }
    int cutLines() const { return m_cutLines; }
    qsizetype lineLimit() const { return m_lineLimit; }
    // The first bytes of the stream (up to 1,024), as read, and whether they are UTF-16 text.
    QByteArray head() const { return m_head; }
    bool isUtf16() const { return m_isUtf16; }

private:
    bool fillBytes();
    void appendBounded(QString& out, QStringView text);
    QIODevice& m_in;
    qsizetype m_pieceSize;
    QByteArray m_bytes; // read, not yet decoded
    QString m_pending;  // decoded UTF-16 text after its last line break
    QStringDecoder m_utf16;
    QByteArray m_head;
    qsizetype m_lineLimit;
    qsizetype m_lineLength = 0; // UTF-16: characters of the current line handed out so far
    bool m_started = false, m_isUtf16 = false, m_eof = false, m_failed = false;
    bool m_skipping = false; // dropping the rest of a line that was cut
    int m_cutLines = 0;
    qint64 m_bytesRead = 0;
};

// Appends bytes that hold no UTF-16 to out, each physical line as UTF-8 when valid, else as
// Windows-1252 (its five unassigned codes read as the Latin-1 characters of the same code).
void appendDecodedLines(QString& out, const char* data, qsizetype size);
// A whole report decoded as ReportReader decodes it.
QString decodeReport(const QByteArray& bytes);
// Leading and trailing blanks, control characters and DEL removed.
QString trimControl(QStringView text);

// One field of a record: a stretch of the reader's text, quotes and all.
struct CsvField {
    qsizetype begin = 0, end = 0;
    bool quoted = false; // begins with an opening quote whose text is to be unquoted
};

// Splits decoded report text into records as RFC 4180 describes them: a quoted field may hold
// delimiters, line breaks and doubled double quotes; text after a closing quote is kept; nothing is
// trimmed. Records end at CR LF, a lone CR or a lone LF outside quotes.
//
// The delimiter is the header line's (delimiterOf): providers write tabs or, from Excel in many
// European locales, semicolons as well as commas.
//
// A quote must not swallow other lines: a record that runs over line breaks is kept only when it
// closes within kMaxRecordLines lines and has as many fields as the header line. Otherwise its
// first line is read on its own, the quote that stays open there read as a plain character, and
// reading goes on with the next line; strayQuoteLines() counts the lines read that way. So is a
// record that would grow past ReportReader::kMaxLineChars characters.
//
// A line of NUL bytes only (what a file system leaves of a write cut short) is not a record.
class CsvRecords {
public:
    static constexpr int kMaxRecordLines = 1000;
    explicit CsvRecords(ReportReader& reader) : m_reader(&reader), m_recordLimit(reader.lineLimit()) {}
    explicit CsvRecords(const QString& text) : m_text(text) {}

    // The first physical line as it stands, without its line break; sets the delimiter of every
    // record and the field count that a record running over several lines must have. False when
    // the text is empty.
    bool readHeader(QString& line);
    QChar delimiter() const { return m_delimiter; }
    // The next record; its fields stay readable until the following call. False at the end.
    bool next();
    int fieldCount() const { return int(m_fields.size()); }
    QString field(int index) const;
    QStringList fields() const;
    int strayQuoteLines() const { return m_strayQuoteLines; }

    // The fields of one line or record given whole.
    static QStringList splitRecord(QStringView record, QChar delimiter = QLatin1Char(','));
    // A header line's delimiter: a tab outside quotes, else a comma outside quotes, else a
    // semicolon outside quotes, else a comma. Blanks and control characters around the line do
    // not count.
    static QChar delimiterOf(QStringView headerLine);
    // A header line's column names: split with its own delimiter, quotes read.
    static QStringList columnNames(QStringView headerLine);

private:
    enum class End { Line, NeedMore, Open };
    End parse(qsizetype from, qsizetype& next, int& lines, qsizetype& firstLineEnd);
    void parseLineAlone(qsizetype from, qsizetype end);
    QChar m_delimiter = QLatin1Char(',');
    bool fill();
    ReportReader* m_reader = nullptr;
    QString m_text;
    qsizetype m_pos = 0;
    bool m_eof = false;
    int m_headerFields = -1;
    qsizetype m_recordLimit = ReportReader::kMaxLineChars;
    int m_strayQuoteLines = 0;
    std::vector<CsvField> m_fields;
};
