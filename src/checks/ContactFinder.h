#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// What a reviewer looks for on a site besides the verdict: where to submit, and whom to ask. The
// functions read one page each (libxml2's HTML parser, forgiving as a browser is) and know nothing
// of the network or the campaign.
namespace contactfinder {

// Kinds, as the campaign stores them.
inline QString kindSubmit() {
    return QStringLiteral("submit");
}
inline QString kindEmail() {
    return QStringLiteral("email");
}
inline QString kindForm() {
    return QStringLiteral("form");
}
inline QString kindSocial() {
    return QStringLiteral("social");
}

struct Contact {
    QString kind;
    QString value;   // an absolute address, or an e-mail address in lower case
    QString foundOn; // the page it was read on
    bool operator==(const Contact& o) const {
        return kind == o.kind && value == o.value && foundOn == o.foundOn;
    }
};

// What one page holds.
struct PageScan {
    QString submitPage;       // the first link whose text or address holds a key phrase (absolute)
    QString contactPage;      // the first link of the same site to its contact page (absolute)
    QStringList emails;       // lower case, each once, in the order met
    QStringList socials;      // profile addresses, each once
    bool contactForm = false; // a <form> with a <textarea> or an e-mail input
};

// html is the page as decoded text; pageUrl resolves its relative links (a <base> counts).
PageScan scanPage(const QString& html, const QString& pageUrl, const QStringList& phrases);

// The e-mail addresses written in plain text, the bracketed [at]/(at)/[dot]/(dot) forms undone.
QStringList emailsInText(const QString& text);
// The address itself when it is one (lower case), else empty: a file name such as logo@2x.png, a
// version string, a domain without a dot are none.
QString usableEmail(const QString& candidate);
// The address behind a mailto: link (its ?subject=... dropped), else empty.
QString emailOfMailto(const QString& href);
// The address a CDN's protected-e-mail hex hides (the first byte is the key), else empty.
QString decodeCfEmail(const QString& hex);
// Whether the absolute address is a profile on a social site (share and intent links are not).
bool isSocialProfile(const QString& url);
// Whether a link's text or address names a contact page.
bool looksLikeContactLink(const QString& text, const QString& href);
// Whether two addresses are of the same site (the host without a leading "www.").
bool sameSite(const QString& a, const QString& b);

// The contacts of a site from its pages: the home page's scan first, then the others fetched
// (contact page, submission page), each with its own address. The submission page is the home
// page's, else the first other page's; every e-mail and profile once, where first met.
struct FetchedPage {
    QString url;
    PageScan scan;
};
std::vector<Contact> collect(const std::vector<FetchedPage>& pages);

} // namespace contactfinder
