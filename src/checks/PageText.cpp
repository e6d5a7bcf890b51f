/*
 * Works out the character set of a fetched page the way a browser does, decodes the page with it,
 * and finds where a meta refresh sends the browser. pageCharset checks, in order, a byte order
 * mark, the charset in the Content-Type, a charset named by a <meta> tag in the first 4096 bytes,
 * and at last whether the bytes are valid UTF-8. decodePage decodes with that name and drops a
 * leading U+FEFF. metaRefreshTarget scans the first 64 KiB for a refresh <meta> and resolves its
 * address against the page's own.
 */
#include "PageText.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

namespace {

// Browsers look this far for a <meta charset>, and a refresh stub is short.
constexpr qsizetype kCharsetScan = 4096;
constexpr qsizetype kRefreshScan = 64 * 1024;

// Takes the first charset=NAME in the text, with quotes and spaces around the value allowed:
// 'text/html; charset="UTF-8"' gives "UTF-8". It is empty when there is none, and the name keeps
// its case until webName lowers it.
QByteArray charsetIn(const QString& text) {
    static const QRegularExpression re(QStringLiteral("charset\\s*=\\s*[\"']?\\s*([A-Za-z0-9._:-]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray();
}

// The head is read as Latin-1, one character per byte whatever the real encoding. The first <meta>
// tag that names a charset decides, whether it is <meta charset> or the content of an http-equiv
// tag.
QByteArray metaCharset(const QByteArray& body) {
    static const QRegularExpression meta(QStringLiteral("<meta\\b[^>]*>"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QString head = QString::fromLatin1(body.left(kCharsetScan));
    for (auto it = meta.globalMatch(head); it.hasNext();) {
        const QByteArray name = charsetIn(it.next().captured(0));
        if (!name.isEmpty())
            return name;
    }
    return QByteArray();
}

// The names the web uses for what is Windows-1252 in practice, as browsers treat them.
QByteArray webName(QByteArray name) {
    // Names are compared in lower case, so "UTF8" also becomes "UTF-8". Any other name comes back
    // lowered, so "Shift_JIS" becomes "shift_jis".
    name = name.toLower();
    if (name == "iso-8859-1" || name == "latin1" || name == "us-ascii" || name == "ascii" ||
        name == "iso8859-1" || name == "l1")
        return "windows-1252";
    if (name == "utf8")
        return "UTF-8";
    return name;
}

// True only when decoding the whole body in one piece raised no error.
bool validUtf8(const QByteArray& body) {
    QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString s = d.decode(body);
    return !d.hasError();
}

} // namespace

QByteArray pageCharset(const QByteArray& body, const QByteArray& contentType) {
    // A byte order mark wins over any declared name.
    if (body.startsWith("\xEF\xBB\xBF"))
        return "UTF-8";
    if (body.startsWith("\xFF\xFE"))
        return "UTF-16LE";
    if (body.startsWith("\xFE\xFF"))
        return "UTF-16BE";
    // The header's name is tried before the meta one. A name that is empty, says UTF-16, or is
    // unknown to QStringDecoder falls through to the next.
    for (QByteArray name : {charsetIn(QString::fromLatin1(contentType)), metaCharset(body)}) {
        name = webName(name);
        // A page that says UTF-16 without a byte order mark is read as UTF-8, as browsers do.
        if (name.isEmpty() || name.startsWith("utf-16"))
            continue;
        // A lowered "utf-8" is given back as "UTF-8", so callers can compare with one spelling.
        if (QStringDecoder(name.constData()).isValid())
            return name == "utf-8" ? QByteArray("UTF-8") : name;
    }
    // When nothing usable is declared, bytes that decode cleanly as UTF-8 are UTF-8 and anything
    // else is windows-1252.
    return validUtf8(body) ? QByteArray("UTF-8") : QByteArray("windows-1252");
}

QString decodePage(const QByteArray& body, const QByteArray& contentType) {
    const QByteArray name = pageCharset(body, contentType);
    QStringDecoder d(name.constData(), QStringDecoder::Flag::Stateless);
    if (!d.isValid())
        return QString::fromUtf8(body);
    QString text = d.decode(body);
    // Any U+FEFF still left at the start is dropped, so the text begins with the markup.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

// Only the first refresh <meta> that has a content value counts, and it decides the result even
// when it names no address.
QString metaRefreshTarget(const QByteArray& body, const QString& pageUrl) {
    static const QRegularExpression meta(QStringLiteral("<meta\\b[^>]*>"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression refresh(QStringLiteral("http-equiv\\s*=\\s*[\"']?\\s*refresh"),
                                            QRegularExpression::CaseInsensitiveOption);
    // The value may be double-quoted, single-quoted or bare, and each form has its own capture
    // group.
    static const QRegularExpression content(
        QStringLiteral("content\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"),
        QRegularExpression::CaseInsensitiveOption);
    // Skips the delay, the ; or , after it and an optional url=, then takes everything up to a
    // quote: "5; url='/next'" yields "/next".
    static const QRegularExpression target(
        QStringLiteral("^\\s*[0-9.]*\\s*[;,]?\\s*(?:url\\s*=\\s*)?[\"']?([^\"']*)"),
        QRegularExpression::CaseInsensitiveOption);
    const QString head = QString::fromLatin1(body.left(kRefreshScan));
    for (auto it = meta.globalMatch(head); it.hasNext();) {
        const QString tag = it.next().captured(0);
        if (!refresh.match(tag).hasMatch())
            continue;
        const QRegularExpressionMatch c = content.match(tag);
        if (!c.hasMatch())
            continue;
        QString value;
        // Of the three groups, only the one that matched is non-empty.
        for (int i = 1; i <= 3; ++i)
            if (c.capturedLength(i) > 0)
                value = c.captured(i);
        const QString address = target.match(value).captured(1).trimmed();
        // For example, content="0" names no address.
        if (address.isEmpty())
            return QString(); // a refresh of the page itself
        // A relative path such as /next takes the scheme and host of pageUrl. A resolved address
        // that is not http or https, such as javascript:, gives empty.
        const QUrl resolved = QUrl(pageUrl).resolved(QUrl(address));
        const QString scheme = resolved.scheme().toLower();
        if (!resolved.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
            return QString();
        return resolved.toString(QUrl::FullyEncoded);
    }
    return QString();
}
