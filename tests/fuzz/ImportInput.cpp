/*
 * Checks that reading a report gives the same result however the input is cut into pieces. read
 * runs a ReportReader twice over fresh buffers: first only to collect the decoded text, then
 * through CsvRecords for the header, the records and the counts of stray-quote and cut lines.
 * Every field is lowered and passed to ExtractDomain, and each domain found goes to
 * CheckWWWVariations, so those functions also run on fuzzed input. importInputFault reads each
 * input in small pieces and in one piece, first at the default line limit and then with lines cut
 * at 24 characters. It returns a message naming the first disagreement, or empty text.
 */
#include "ImportInput.h"

#include "import/CsvReader.h"
#include "import/Domains.h"
#include "review/TextRules.h"

#include <QBuffer>
#include <QStringList>

#include <vector>

namespace {

struct Reading {
    QString text;
    QString header;
    std::vector<QStringList> records;
    int strayQuoteLines = 0;
    int cutLines = 0;
};

Reading read(const QByteArray& bytes, qsizetype pieceSize, qsizetype lineLimit = ReportReader::kMaxLineChars) {
    Reading r;
    {
        QBuffer in;
        in.setData(bytes);
        in.open(QIODevice::ReadOnly);
        ReportReader reader(in, pieceSize, lineLimit);
        while (reader.readPiece(r.text)) {
        }
    }
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    ReportReader reader(in, pieceSize, lineLimit);
    CsvRecords records(reader);
    // Without a header, the records stay empty and both counts stay zero, so readings in different
    // pieces still compare equal.
    if (!records.readHeader(r.header))
        return r;
    while (records.next()) {
        QStringList fields = records.fields();
        for (const QString& f : fields) {
            const QString domain = ExtractDomain(LowerAscii(f));
            if (!domain.isEmpty())
                CheckWWWVariations(domain);
        }
        r.records.push_back(std::move(fields));
    }
    r.strayQuoteLines = records.strayQuoteLines();
    r.cutLines = reader.cutLines();
    return r;
}

} // namespace

QString importInputFault(const QByteArray& bytes) {
    // The small piece size falls between 16 and 63 and is taken from the first byte, so the fuzzer
    // can steer it. For example, a first byte of 100 gives 100 % 48 = 4, which is 20 bytes; empty
    // input gives 16.
    const qsizetype small = 16 + (bytes.isEmpty() ? 0 : static_cast<unsigned char>(bytes[0]) % 48);
    const Reading a = read(bytes, small);
    const Reading b = read(bytes, 1 << 20);
    // The results of these two calls are discarded; they run only so that trimControl and
    // splitRecord also see the fuzzed header.
    trimControl(a.header);
    CsvRecords::splitRecord(a.header);
    if (a.text != b.text)
        return QStringLiteral("the text differs between pieces of %1 bytes and one piece").arg(small);
    // decodeReport of the whole input must agree with the piecewise decoding.
    if (a.text != decodeReport(bytes))
        return QStringLiteral("decodeReport differs from the reader");
    if (a.header != b.header || a.records != b.records || a.strayQuoteLines != b.strayQuoteLines)
        return QStringLiteral("the records differ between pieces of %1 bytes and one piece").arg(small);
    // Lines cut at a small limit, so that short inputs reach the cutting too: the same in any pieces.
    const Reading c = read(bytes, small, 24);
    const Reading d = read(bytes, 1 << 20, 24);
    if (c.text != d.text || c.header != d.header || c.records != d.records || c.cutLines != d.cutLines ||
        c.strayQuoteLines != d.strayQuoteLines)
        return QStringLiteral("lines cut at 24 characters differ between pieces of %1 bytes and one piece").arg(small);
    return QString();
}
