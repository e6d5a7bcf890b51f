/*
 * Reads one HTML page with libxml2's forgiving parser and pulls out the ways to reach its site:
 * e-mail addresses, social profiles, a contact form, a link to the contact page and a link holding
 * one of the caller's key phrases. scanPage walks the element tree twice, first for a <base> that
 * changes how links resolve and then for the links, forms and protected addresses. It finishes
 * with a pass over the page's visible text for addresses written out in prose. collect then merges
 * the scans of several pages of a site into one ordered list of contacts, each value kept once per
 * kind.
 */
#include "ContactFinder.h"
#include "HtmlNodes.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <climits>
#include <functional>

namespace contactfinder {

namespace {

// Only A–Z are lowered, so any non-ASCII letter keeps its case; the key words, phrases and address
// shapes compared against this output are matched in ASCII.
QString lowerAscii(const QString& s) {
    QString out = s;
    for (QChar& c : out)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + ('a' - 'A'));
    return out;
}

using htmlnodes::attribute;
using htmlnodes::named;

bool hasAttribute(xmlNode* n, const char* name) {
    return xmlHasProp(n, reinterpret_cast<const xmlChar*>(name)) != nullptr;
}

// xmlNodeGetContent joins the text of every descendant, so a link's text includes its nested
// elements; simplified() collapses the runs of whitespace, and the returned buffer belongs to the
// caller, hence the xmlFree.
QString content(xmlNode* n) {
    xmlChar* value = xmlNodeGetContent(n);
    if (!value)
        return QString();
    const QString out = QString::fromUtf8(reinterpret_cast<const char*>(value)).simplified();
    xmlFree(value);
    return out;
}

// Depth first, in document order: each element is handed to f before its children, and text and
// comment nodes are passed over without visiting anything under them.
void forEachElement(xmlNode* n, const std::function<void(xmlNode*)>& f) {
    for (; n; n = n->next) {
        if (n->type == XML_ELEMENT_NODE) {
            f(n);
            forEachElement(n->children, f);
        }
    }
}

// Text as a reader sees it: inline elements run on, every other element breaks the line, so that an
// address split by <b> stays whole and two paragraphs do not run together.
void appendText(xmlNode* n, QString& out) {
    static const QSet<QByteArray> inlineNames{"a",    "abbr",   "b",   "bdi",  "bdo", "cite", "code", "em",
                                              "font", "i",      "kbd", "mark", "q",   "s",    "samp", "small",
                                              "span", "strong", "sub", "sup",  "tt",  "u",    "var"};
    for (; n; n = n->next) {
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
            if (n->content)
                out += QString::fromUtf8(reinterpret_cast<const char*>(n->content));
        } else if (n->type == XML_ELEMENT_NODE) {
            // Skipping these skips their children too, so script code and style rules never reach
            // the text scanned for addresses.
            if (named(n, "script") || named(n, "style") || named(n, "template"))
                continue;
            const bool isInline =
                inlineNames.contains(QByteArray(reinterpret_cast<const char*>(n->name)).toLower());
            if (!isInline)
                out += QLatin1Char('\n');
            appendText(n->children, out);
            if (!isInline)
                out += QLatin1Char('\n');
        }
    }
}

// A linear contains keeps the first-met order that PageScan promises; an empty value, which the
// e-mail helpers return for a rejected candidate, is dropped here.
void addOnce(QStringList& list, const QString& value) {
    if (!value.isEmpty() && !list.contains(value))
        list << value;
}

bool isWeb(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QString siteHost(const QString& url) {
    QString host = QUrl(url).host().toLower();
    if (host.startsWith(QLatin1String("www.")))
        host = host.mid(4);
    return host;
}

// lowerText must already be lower case; each phrase is lowered here, and an empty phrase would
// match everything, so it is skipped.
bool holdsPhrase(const QString& lowerText, const QStringList& phrases) {
    for (const QString& phrase : phrases)
        if (!phrase.isEmpty() && lowerText.contains(lowerAscii(phrase)))
            return true;
    return false;
}

} // namespace

QString usableEmail(const QString& candidate) {
    static const QRegularExpression shape(QStringLiteral(
        "^[a-z0-9!#$%&'*+/=?^_`{|}~-]+(\\.[a-z0-9!#$%&'*+/=?^_`{|}~-]+)*@([a-z0-9]([a-z0-9-]*[a-z0-9])?\\.)+"
        "[a-z]{2,24}$"));
    // The names of files that carry an @ (logo@2x.png, the retina images) end like a domain.
    static const QSet<QString> fileEndings{
        QStringLiteral("png"),  QStringLiteral("jpg"),   QStringLiteral("jpeg"), QStringLiteral("gif"),
        QStringLiteral("webp"), QStringLiteral("svg"),   QStringLiteral("avif"), QStringLiteral("bmp"),
        QStringLiteral("ico"),  QStringLiteral("tif"),   QStringLiteral("tiff"), QStringLiteral("css"),
        QStringLiteral("js"),   QStringLiteral("pdf"),   QStringLiteral("mp4"),  QStringLiteral("webm"),
        QStringLiteral("woff"), QStringLiteral("woff2"), QStringLiteral("ttf"),  QStringLiteral("zip")};
    const QString address = lowerAscii(candidate.trimmed());
    if (!shape.match(address).hasMatch())
        return QString();
    // Only the text after the last dot is compared, that is the top-level label of the domain.
    if (fileEndings.contains(address.mid(address.lastIndexOf(QLatin1Char('.')) + 1)))
        return QString();
    return address;
}

QStringList emailsInText(const QString& text) {
    static const QRegularExpression at(QStringLiteral("\\s*[\\[({<]\\s*at\\s*[\\])}>]\\s*"),
                                       QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression dot(QStringLiteral("\\s*[\\[({<]\\s*dot\\s*[\\])}>]\\s*"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression candidate(
        QStringLiteral("[A-Za-z0-9!#$%&'*+/=?^_`{|}~.-]+@[A-Za-z0-9-]+(?:\\.[A-Za-z0-9-]+)*"));
    QString plain = text;
    plain.replace(at, QStringLiteral("@"));
    plain.replace(dot, QStringLiteral("."));
    QStringList out;
    auto it = candidate.globalMatch(plain);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // @user@host is a Mastodon handle, not an address.
        if (m.capturedStart() > 0 && plain.at(m.capturedStart() - 1) == QLatin1Char('@'))
            continue;
        QString found = m.captured();
        while (found.startsWith(QLatin1Char('.')))
            found.remove(0, 1);
        while (found.endsWith(QLatin1Char('.')) || found.endsWith(QLatin1Char('-')))
            found.chop(1);
        addOnce(out, usableEmail(found));
    }
    return out;
}

QString emailOfMailto(const QString& href) {
    const QString h = href.trimmed();
    if (!h.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        return QString();
    // 7 is the length of "mailto:". The query is cut before percent-decoding, so an encoded "?"
    // inside the address is not mistaken for the start of the query, and "%40" becomes "@".
    QString address = h.mid(7);
    const qsizetype question = address.indexOf(QLatin1Char('?'));
    if (question >= 0)
        address.truncate(question);
    address = QUrl::fromPercentEncoding(address.toUtf8());
    // mailto:a@x.org,b@x.org names two; the first is the one kept here, the rest by the caller.
    return usableEmail(address.section(QLatin1Char(','), 0, 0));
}

// The first byte is the key and every later byte is XORed with it. fromHex skips characters that
// are not hex digits, so comparing twice the byte count with the trimmed length rejects odd
// lengths and any non-hex input. A key with no byte after it is rejected as well.
QString decodeCfEmail(const QString& hex) {
    const QByteArray bytes = QByteArray::fromHex(hex.trimmed().toLatin1());
    if (bytes.size() < 2 || bytes.size() * 2 != hex.trimmed().size())
        return QString();
    const char key = bytes.at(0);
    QByteArray plain;
    for (qsizetype i = 1; i < bytes.size(); ++i)
        plain += char(bytes.at(i) ^ key);
    return usableEmail(QString::fromUtf8(plain));
}

bool isSocialProfile(const QString& address) {
    const QUrl url(address);
    if (!isWeb(url))
        return false;
    QString host = url.host().toLower();
    for (const char* prefix : {"www.", "m.", "mobile.", "de.", "fr.", "es.", "uk."})
        if (host.startsWith(QLatin1String(prefix)))
            host = host.mid(int(qstrlen(prefix)));
    const QString path = url.path();
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    static const QSet<QString> networks{QStringLiteral("twitter.com"),  QStringLiteral("x.com"),
                                        QStringLiteral("facebook.com"), QStringLiteral("fb.com"),
                                        QStringLiteral("linkedin.com"), QStringLiteral("instagram.com"),
                                        QStringLiteral("youtube.com")};
    if (networks.contains(host)) {
        if (parts.isEmpty())
            return false;
        // What shares a page, or shows one post, is no profile of the site.
        static const QSet<QString> notProfiles{
            QStringLiteral("intent"),     QStringLiteral("share"),        QStringLiteral("sharer"),
            QStringLiteral("sharer.php"), QStringLiteral("sharearticle"), QStringLiteral("sharing"),
            QStringLiteral("dialog"),     QStringLiteral("plugins"),      QStringLiteral("home"),
            QStringLiteral("watch"),      QStringLiteral("embed"),        QStringLiteral("login"),
            QStringLiteral("search"),     QStringLiteral("hashtag"),      QStringLiteral("tr")};
        for (const QString& part : parts)
            if (notProfiles.contains(part.toLower()) || part.toLower().startsWith(QLatin1String("share")))
                return false;
        return true;
    }
    // Mastodon and its kin: https://host/@user
    static const QRegularExpression handle(QStringLiteral("^/@[A-Za-z0-9_][A-Za-z0-9_.-]*/?$"));
    // Elsewhere only a lone "/@name" path, with at most a trailing slash and no query, counts;
    // "/@name/123" (one post) does not.
    return handle.match(path).hasMatch() && url.query().isEmpty();
}

bool looksLikeContactLink(const QString& text, const QString& href) {
    static const QStringList words{QStringLiteral("contact"),  QStringLiteral("kontakt"),
                                   QStringLiteral("contacto"), QStringLiteral("contato"),
                                   QStringLiteral("contatti"), QStringLiteral("contactez"),
                                   QStringLiteral("impressum")};
    // The match is by substring over text and address together, so "/contact-us",
    // "Kontaktformular" and "impressum.html" all qualify.
    const QString both = lowerAscii(text) + QLatin1Char(' ') + lowerAscii(href);
    for (const QString& w : words)
        if (both.contains(w))
            return true;
    return false;
}

// An address with no host is never the same site, not even as itself.
bool sameSite(const QString& a, const QString& b) {
    const QString ha = siteHost(a);
    return !ha.isEmpty() && ha == siteHost(b);
}

// The returned scan is empty when the html is blank or cannot be parsed.
PageScan scanPage(const QString& html, const QString& pageUrl, const QStringList& phrases) {
    PageScan out;
    if (html.trimmed().isEmpty())
        return out;
    const QByteArray bytes = html.toUtf8();
    const QByteArray url = pageUrl.toUtf8();
    // libxml2 takes an int length, so a body past INT_MAX bytes is cut there. HTML_PARSE_NONET
    // keeps the parser from loading anything from the network, and XML_PARSE_HUGE lifts its limits
    // on very large pages.
    htmlDocPtr doc = htmlReadMemory(
        bytes.constData(), int(std::min<qsizetype>(bytes.size(), INT_MAX)), url.constData(), "UTF-8",
        HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | XML_PARSE_HUGE);
    if (!doc)
        return out;
    xmlNode* root = xmlDocGetRootElement(doc);
    QUrl base(pageUrl);
    bool baseSeen = false;
    // Only the first <base> with a non-empty href counts, resolved against the page's own address,
    // and it is found before the second pass because every link, including those above it,
    // resolves against it.
    forEachElement(root, [&](xmlNode* n) {
        if (!baseSeen && named(n, "base") && !attribute(n, "href").trimmed().isEmpty()) {
            base = base.resolved(QUrl(attribute(n, "href").trimmed()));
            baseSeen = true;
        }
    });
    forEachElement(root, [&](xmlNode* n) {
        // The protected address may sit on any element, not only on links.
        if (hasAttribute(n, "data-cfemail"))
            addOnce(out.emails, decodeCfEmail(attribute(n, "data-cfemail")));
        // Once one form has qualified, later forms are not searched; a form qualifies if any
        // descendant is a textarea or an input of type email.
        if (named(n, "form") && !out.contactForm) {
            forEachElement(n->children, [&](xmlNode* field) {
                if (named(field, "textarea") ||
                    (named(field, "input") &&
                     attribute(field, "type")
                             .trimmed()
                             .compare(QLatin1String("email"), Qt::CaseInsensitive) == 0))
                    out.contactForm = true;
            });
        }
        if (!named(n, "a") && !named(n, "area"))
            return;
        const QString href = attribute(n, "href").trimmed();
        if (href.isEmpty())
            return;
        if (href.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) {
            // A mailto can list several addresses before its query; each is put back behind
            // "mailto:" so emailOfMailto decodes and checks it on its own.
            QString list = href.mid(7);
            const qsizetype question = list.indexOf(QLatin1Char('?'));
            if (question >= 0)
                list.truncate(question);
            for (const QString& one : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
                addOnce(out.emails, emailOfMailto(QStringLiteral("mailto:") + one));
            return;
        }
        const qsizetype protectedAt = href.indexOf(QLatin1String("/cdn-cgi/l/email-protection#"));
        if (protectedAt >= 0) {
            // The hex follows the first "#" after the marker; a link with no "#" hands
            // decodeCfEmail a string that does not decode, so nothing is added.
            addOnce(out.emails, decodeCfEmail(href.mid(href.indexOf(QLatin1Char('#'), protectedAt) + 1)));
            return;
        }
        QUrl target = base.resolved(QUrl(href));
        if (!isWeb(target))
            return;
        // Without the fragment, "/contact#form" and "/contact" give one address, and the contact
        // page is not taken for a link to the page itself.
        target.setFragment(QString());
        const QString absolute = target.toString(QUrl::FullyEncoded);
        const QString text = content(n);
        // A profile link returns here, so it never becomes the submission or contact page, even
        // when its text holds a key phrase.
        if (isSocialProfile(absolute)) {
            addOnce(out.socials, absolute);
            return;
        }
        if (out.submitPage.isEmpty() && holdsPhrase(lowerAscii(text + QLatin1Char(' ') + href), phrases))
            out.submitPage = absolute;
        // The first link that passes wins. It must be on the page's own site, name a contact page
        // and not be the page itself; trailing slashes are ignored when comparing, so "/contact/"
        // read on "/contact" is passed over.
        if (out.contactPage.isEmpty() && sameSite(absolute, pageUrl) && looksLikeContactLink(text, href) &&
            QUrl(absolute).adjusted(QUrl::StripTrailingSlash) !=
                QUrl(pageUrl).adjusted(QUrl::StripTrailingSlash))
            out.contactPage = absolute;
    });
    // The text pass runs after the element pass, so addresses from links and protected markup come
    // first in the list and one also written in the text is not added twice.
    QString text;
    appendText(root, text);
    for (const QString& e : emailsInText(text))
        addOnce(out.emails, e);
    xmlFreeDoc(doc);
    return out;
}

// The submission page comes from the first page that has one, and only one is kept. After it come
// every e-mail address, then every page with a contact form (its own address as the value), then
// every profile. Each pass goes through the pages in order, and an address seen on two pages keeps
// the first page's foundOn.
std::vector<Contact> collect(const std::vector<FetchedPage>& pages) {
    std::vector<Contact> out;
    if (pages.empty())
        return out;
    for (const FetchedPage& p : pages) {
        if (!p.scan.submitPage.isEmpty()) {
            out.push_back({kindSubmit(), p.scan.submitPage, p.url});
            break;
        }
    }
    QSet<QString> seen;
    // Kind and value are keyed together, so one address found as an e-mail and again as something
    // else is kept under each kind.
    auto once = [&](const QString& kind, const QString& value, const QString& on) {
        if (seen.contains(kind + QLatin1Char(' ') + value))
            return;
        seen.insert(kind + QLatin1Char(' ') + value);
        out.push_back({kind, value, on});
    };
    for (const FetchedPage& p : pages)
        for (const QString& e : p.scan.emails)
            once(kindEmail(), e, p.url);
    for (const FetchedPage& p : pages)
        if (p.scan.contactForm)
            once(kindForm(), p.url, p.url);
    for (const FetchedPage& p : pages)
        for (const QString& s : p.scan.socials)
            once(kindSocial(), s, p.url);
    return out;
}

} // namespace contactfinder
