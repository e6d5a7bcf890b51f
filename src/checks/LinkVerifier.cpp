/*
 * Checks whether each record's LiveURL page still links to its target site: LinkVerifier selects
 * the records, fetches their pages a few at a time on the fetch engine, judges each answer with
 * judgeAnswer and findSiteLinks, and hands the checks to a BatchWriter that appends them to
 * linkChecks. Counts and signals move only once a check is written, in written(), which then calls
 * pump() for more. m_generation drops answers of an aborted run, and m_phase drops finished
 * announcements made stale by stop, resume or abort.
 */
#include "LinkVerifier.h"
#include "HtmlNodes.h"

#include "RunInterrupt.h"
#include "LinkChecks.h"
#include "db/SQLiteTable.h"

#include <QDateTime>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <libpsl.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace {

const QString kReadError = QStringLiteral("Error reading from Database - please contact tech support.\r\n");
const QString kWriteError = QStringLiteral("Error writing to Database - please contact tech support.\r\n");

const psl_ctx_t* suffixList() {
    // The system's list when it is newer than the one built into the library.
    static const psl_ctx_t* ctx = [] {
        const psl_ctx_t* c = psl_latest(nullptr);
        return c ? c : psl_builtin();
    }();
    return ctx;
}

bool isIpAddress(const QString& host) {
    static const QRegularExpression v4(QStringLiteral("^\\d{1,3}(\\.\\d{1,3}){3}$"));
    // Any colon means IPv6, since brackets were already stripped; four dotted groups of one to
    // three digits mean IPv4. Such hosts are returned as they are, for a suffix list does not
    // apply to them.
    return host.contains(QLatin1Char(':')) || v4.match(host).hasMatch();
}

QString domainOfHost(QString host) {
    host = host.trimmed().toLower();
    while (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    if (host.startsWith(QLatin1Char('[')))
        host = host.mid(1, host.size() - 2);
    if (host.isEmpty() || isIpAddress(host))
        return host;
    // One form on both sides: a page may write a name in Unicode that the record holds in ACE.
    const QByteArray ace = QUrl::toAce(host);
    const QByteArray name = ace.isEmpty() ? host.toUtf8() : ace.toLower();
    if (const psl_ctx_t* ctx = suffixList()) {
        const char* registrable = psl_registrable_domain(ctx, name.constData());
        // None when the name is itself a public suffix: then it stands for itself.
        return QString::fromUtf8(registrable ? registrable : name.constData());
    }
    // Without a suffix list the last two labels are kept: "news.example.com" gives "example.com",
    // and a name of one or two labels stays whole.
    const QList<QByteArray> labels = name.split('.');
    return QString::fromUtf8(labels.size() <= 2 ? name : labels[labels.size() - 2] + '.' + labels.last());
}

using htmlnodes::attribute;
using htmlnodes::named;


// The text a reader sees: block elements and line breaks part the words around them.
QString textOf(xmlNode* root) {
    static const char* const blocks[] = {"br", "div", "p",  "li", "td", "th", "tr",
                                         "h1", "h2",  "h3", "h4", "h5", "h6"};
    QString text;
    // Walks the subtree without recursion: into the children, else up to the first ancestor with a
    // next sibling, stopping on reaching root, so root's own siblings are never read.
    xmlNode* n = root->children;
    while (n) {
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
            if (n->content)
                text += QString::fromUtf8(reinterpret_cast<const char*>(n->content));
        } else if (n->type == XML_ELEMENT_NODE) {
            // The space goes before the element's content, so "<p>a</p><p>b</p>" reads "a b"
            // rather than "ab"; simplified() later folds repeated spaces.
            for (const char* b : blocks)
                if (named(n, b))
                    text += QLatin1Char(' ');
            if (n->children) {
                n = n->children;
                continue;
            }
        }
        while (n && !n->next && n != root)
            n = n->parent;
        if (!n || n == root)
            break;
        n = n->next;
    }
    return text.simplified();
}


// Every element in document order, without recursion: a hostile page may nest deeply.
template <typename Fn> void forEachElement(xmlNode* root, Fn fn) {
    xmlNode* n = root;
    while (n) {
        if (n->type == XML_ELEMENT_NODE)
            fn(n);
        if (n->children && n->type == XML_ELEMENT_NODE) {
            n = n->children;
            continue;
        }
        while (n && !n->next && n != root)
            n = n->parent;
        if (!n || n == root)
            break;
        n = n->next;
    }
}

QByteArray charsetOf(const QByteArray& contentType) {
    static const QRegularExpression re(QStringLiteral("charset\\s*=\\s*\"?([A-Za-z0-9._:-]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(QString::fromLatin1(contentType));
    return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray();
}

bool hasRelToken(const QString& rel) {
    // Any one of nofollow, ugc or sponsored, in any case and among other tokens, marks the link as
    // not followed.
    const QStringList tokens =
        rel.toLower().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (const QString& t : tokens)
        if (t == QLatin1String("nofollow") || t == QLatin1String("ugc") || t == QLatin1String("sponsored"))
            return true;
    return false;
}

} // namespace

QString registrableDomain(const QString& urlOrHost) {
    const QString trimmed = urlOrHost.trimmed();
    if (trimmed.isEmpty())
        return QString();
    return domainOfHost(hostOf(trimmed));
}

void readRobotsRules(const QString& value, bool* noIndex, bool* noFollow) {
    // Tokens are split on commas, so "googlebot: noindex, nofollow" sets both flags and "none"
    // counts as both; flags are only ever set, so the meta tag and the header add up.
    for (QString token : value.toLower().split(QLatin1Char(','))) {
        // "googlebot: noindex" names a crawler; the rule is read all the same.
        const qsizetype colon = token.lastIndexOf(QLatin1Char(':'));
        if (colon >= 0)
            token = token.mid(colon + 1);
        for (const QString& word : token.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (word == QLatin1String("noindex") || word == QLatin1String("none"))
                *noIndex = true;
            if (word == QLatin1String("nofollow") || word == QLatin1String("none"))
                *noFollow = true;
        }
    }
}

PageLinks findSiteLinks(const QByteArray& html, const QString& pageUrl, const QByteArray& contentType,
                        const QString& siteDomain) {
    PageLinks out;
    // An empty page or no site to look for gives the default PageLinks, which judgeAnswer reads as
    // missing (no links).
    if (html.isEmpty() || siteDomain.isEmpty())
        return out;
    const QByteArray charset = charsetOf(contentType);
    const QByteArray url = pageUrl.toUtf8();
    htmlDocPtr doc = htmlReadMemory(html.constData(), int(std::min<qsizetype>(html.size(), INT_MAX)),
                                    url.constData(), charset.isEmpty() ? nullptr : charset.constData(),
                                    // Past 256 open elements the parser stops without XML_PARSE_HUGE, and a
                                    // link further down would read as missing.
                                    HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                        HTML_PARSE_NONET | XML_PARSE_HUGE);
    if (!doc)
        return out;
    xmlNode* root = xmlDocGetRootElement(doc);
    QUrl base(pageUrl);
    bool baseSeen = false;
    // The first pass settles the base and the robots rules before any link is resolved, so a
    // <base> placed after some links still applies to them.
    forEachElement(root, [&](xmlNode* n) {
        if (!baseSeen && named(n, "base")) {
            const QString href = attribute(n, "href").trimmed();
            if (!href.isEmpty()) {
                // Only the first <base> with a non-empty href counts, and a relative one is
                // resolved against the page's address.
                base = base.resolved(QUrl(href));
                baseSeen = true;
            }
        } else if (named(n, "meta") && attribute(n, "name").trimmed().compare(QLatin1String("robots"),
                                                                              Qt::CaseInsensitive) == 0) {
            readRobotsRules(attribute(n, "content"), &out.robotsNoIndex, &out.robotsNoFollow);
        }
    });
    forEachElement(root, [&](xmlNode* n) {
        if (!named(n, "a"))
            return;
        xmlChar* hrefValue = xmlGetProp(n, reinterpret_cast<const xmlChar*>("href"));
        if (!hrefValue)
            return;
        const QString href = QString::fromUtf8(reinterpret_cast<const char*>(hrefValue)).trimmed();
        xmlFree(hrefValue);
        const QUrl target = base.resolved(QUrl(href));
        const QString scheme = target.scheme().toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            return;
        // siteDomain comes from registrableDomain, so both sides pass through domainOfHost's ACE
        // form and a Unicode host in the page still matches.
        if (domainOfHost(target.host(QUrl::FullyDecoded)) != siteDomain)
            return;
        const QString rel = attribute(n, "rel").simplified();
        const bool follows = !hasRelToken(rel);
        QString anchor = textOf(n);
        if (anchor.isEmpty()) {
            // An image link: its alt text is the anchor.
            forEachElement(n, [&anchor](xmlNode* inner) {
                if (anchor.isEmpty() && named(inner, "img"))
                    anchor = attribute(inner, "alt").simplified();
            });
        }
        ++out.links;
        // The rel and anchor reported are those of the first followed link, else of the first
        // link: for a nofollow link A then followed links B and C, B's are kept.
        if (out.links == 1 || (follows && !out.followed)) {
            out.rel = rel;
            out.anchor = anchor;
        }
        out.followed = out.followed || follows;
    });
    xmlFreeDoc(doc);
    return out;
}

bool isLoginRedirect(const QString& fromUrl, const QString& finalUrl) {
    // Only a landing on another registrable domain can count as a login redirect.
    if (finalUrl.isEmpty() || registrableDomain(finalUrl) == registrableDomain(fromUrl))
        return false;
    static const QRegularExpression login(
        QStringLiteral("log[-_]?in|log[-_]?on|sign[-_]?in|/auth|/sso|/session|/account/?$|/accounts/"),
        QRegularExpression::CaseInsensitiveOption);
    const QUrl u(finalUrl);
    // The query follows a '?' so the patterns see path and query together; the host is tested too,
    // so a final address on login.example.net matches log[-_]?in.
    return login.match(u.path() + QLatin1Char('?') + u.query()).hasMatch() ||
           login.match(u.host()).hasMatch();
}

LinkCheck judgeAnswer(const FetchResult& r, const QString& liveUrl, const QString& siteDomain) {
    LinkCheck c;
    c.httpStatus = r.status;
    c.finalUrl = r.finalUrl;
    const long s = r.status;
    // The order matters: a 2xx page reached through a login redirect is judged blocked before its
    // links are read.
    if (r.tooManyRedirects || !r.ok) {
        c.verdict = verdict::unreachable();
    } else if (s == 404 || s == 410) {
        c.verdict = verdict::gone();
    } else if (s == 401 || s == 403 || s == 429 || s == 999 || isLoginRedirect(liveUrl, r.finalUrl)) {
        c.verdict = verdict::blocked();
    } else if (s >= 200 && s < 300) {
        const PageLinks page = findSiteLinks(r.body, r.finalUrl.isEmpty() ? liveUrl : r.finalUrl,
                                             r.header("Content-Type"), siteDomain);
        bool headerNoIndex = false, headerNoFollow = false;
        readRobotsRules(QString::fromLatin1(r.header("X-Robots-Tag")), &headerNoIndex, &headerNoFollow);
        c.noIndex = page.robotsNoIndex || headerNoIndex;
        c.rel = page.rel;
        c.anchor = page.anchor;
        // missing: no link to the site at all; live: at least one followed link and no nofollow
        // from the robots meta tag or X-Robots-Tag; otherwise nofollow, so a page-wide nofollow
        // makes every link count as nofollow.
        if (page.links == 0)
            c.verdict = verdict::missing();
        else if (page.followed && !page.robotsNoFollow && !headerNoFollow)
            c.verdict = verdict::live();
        else
            c.verdict = verdict::nofollow();
    } else {
        // A 5xx, or an answer that neither shows the page nor says it is gone (a 3xx without a
        // place to go, a 400): the link could not be verified, which is not a loss.
        c.verdict = verdict::unreachable();
    }
    return c;
}

void VerifyCounts::add(const QString& v) {
    // A verdict not among the five named ones counts as unreachable; each call moves one record
    // from toBeChecked to checked.
    if (v == verdict::live())
        ++live;
    else if (v == verdict::nofollow())
        ++nofollow;
    else if (v == verdict::missing())
        ++missing;
    else if (v == verdict::gone())
        ++gone;
    else if (v == verdict::blocked())
        ++blocked;
    else
        ++unreachable;
    ++checked;
    --toBeChecked;
}

LinkVerifier::LinkVerifier(TSQLiteDatabase* db, QObject* parent) : QObject(parent), m_db(db) {
    qRegisterMetaType<LinkCheck>();
    // The writer gets the table setup, the per-check insert, written() for each finished batch,
    // and the number of links still in flight.
    m_writer = std::make_unique<BatchWriter<LinkCheck>>(
        this, db, kWriteError, [](TSQLiteDatabase* d) { LinkChecks::ensureTable(d); },
        [](TSQLiteDatabase* d, const LinkCheck& c) { LinkChecks::insert(d, c); },
        [this](const BatchWriter<LinkCheck>::Batch& batch) { written(batch); },
        [this] { return size_t(m_inFlight.size()); });
}

LinkVerifier::~LinkVerifier() {
    abort();
}

void LinkVerifier::select(const QStringList& categoryIds) {
    QString sql = QStringLiteral(
        "SELECT ID, LiveURL, DestinationURL FROM links WHERE LiveURL IS NOT NULL AND TRIM(LiveURL) <> '' "
        "AND CAST(ID AS INTEGER) = ID");
    if (!categoryIds.isEmpty())
        sql += QStringLiteral(" AND Category IN (") + idList(categoryIds) + QStringLiteral(")");
    // The query runs before abort(), so when it throws, the previous selection and any run under
    // way stay as they were.
    auto t = m_db->RunQuery(sql + QStringLiteral(" ORDER BY ID"));
    std::vector<Record> records;
    records.reserve(size_t(t->RowCount()));
    const int idCol = t->columnIndex(QStringLiteral("ID"));
    const int liveCol = t->columnIndex(QStringLiteral("LiveURL"));
    const int destCol = t->columnIndex(QStringLiteral("DestinationURL"));
    for (int r = 0; r < t->RowCount(); ++r) {
        qint64 id = 0;
        usableId(t->value(r, idCol), &id);
        records.push_back(
            {id, t->value(r, liveCol).toString().trimmed(), t->value(r, destCol).toString(), {}});
    }
    abort();
    m_records = std::move(records);
    m_counts = VerifyCounts();
    m_counts.toBeChecked = qint64(m_records.size());
}

bool LinkVerifier::start(const QString& targetSite) {
    abort();
    m_failed = false;
    m_failure.clear();
    const QString target = registrableDomain(targetSite);
    // Every record needs a site before anything is fetched: one without DestinationURL takes the
    // target, and a single empty site fails the whole run with NoTargetSite.
    for (Record& r : m_records) {
        r.site = r.destination.trimmed().isEmpty() ? target : registrableDomain(r.destination);
        if (r.site.isEmpty()) {
            fail(Outcome::NoTargetSite, noTargetMessage());
            return false;
        }
    }
    m_counts = VerifyCounts();
    m_counts.toBeChecked = qint64(m_records.size());
    m_queue.clear();
    for (size_t i = 0; i < m_records.size(); ++i)
        m_queue.push_back(i);
    if (!m_engine)
        m_engine = new FetchEngine(m_settings, this);
    m_engine->setSettings(m_settings);
    resume();
    return true;
}

void LinkVerifier::resume() {
    // Only start() clears m_failed, so resuming after a failure does nothing.
    if (m_failed)
        return;
    m_running = true;
    m_announced = false;
    ++m_phase;
    pump();
}

void LinkVerifier::stop() {
    if (!m_running)
        return;
    m_running = false;
    m_announced = false;
    ++m_phase;
    if (m_engine) {
        // Links not yet on the wire go back to the front of the queue, in their order.
        std::vector<size_t> back;
        // A ticket of 0 marks an answered link whose check waits to be written; it stays in flight
        // and is still written.
        for (auto it = m_inFlight.cbegin(); it != m_inFlight.cend(); ++it)
            if (it.value() && m_engine->cancel(it.value()))
                back.push_back(it.key());
        // Sorted descending and pushed to the front one at a time, they end up in ascending order:
        // {5, 3} puts 3 then 5 ahead of the rest.
        std::sort(back.rbegin(), back.rend());
        for (size_t i : back) {
            m_inFlight.remove(i);
            m_queue.push_front(i);
        }
    }
    // With nothing in flight this announces Stopped at once; otherwise the last written batch
    // reaches settle() through pump() and announces it then.
    settle();
}

void LinkVerifier::abort() {
    if (m_engine)
        m_engine->abortAll();
    ++m_generation;
    ++m_phase;
    m_inFlight.clear();
    m_queue.clear();
    m_running = false;
    // A write under way ends before anyone else uses the connection: only the end of a run waits.
    m_writer->abort();
}

bool LinkVerifier::interrupt() {
    if (m_engine)
        m_engine->abortAll();
    // Links still fetching stay unchecked; the answers in hand are written.
    for (auto it = m_inFlight.begin(); it != m_inFlight.end();)
        it = it.value() ? m_inFlight.erase(it) : std::next(it);
    m_queue.clear();
    m_running = false;
    const bool failedBefore = m_failed;
    // A failed batch reaches written(), whose fail() sets m_failed; that is how a failure of this
    // final write shows here.
    m_writer->finish();
    const bool ok = failedBefore || !m_failed;
    abort();
    return ok;
}

void LinkVerifier::pump() {
    if (!m_running || m_failed)
        return settle();
    // Twice the connection count is kept on the engine, at least two: 4 connections keep 8 links
    // in flight.
    const int want = std::max(1, m_settings.connections) * 2;
    FetchOptions options;
    options.maxRedirects = kMaxRedirects;
    while (!m_queue.empty() && inFlight() < want) {
        const size_t index = m_queue.front();
        m_queue.pop_front();
        const quint64 generation = m_generation;
        // The entry exists before get() so the link already counts as in flight when linkStarted
        // is emitted; its ticket replaces the 0 once get() returns.
        m_inFlight.insert(index, 0);
        emit linkStarted(m_records[index].liveUrl);
        m_inFlight[index] =
            m_engine->get(m_records[index].liveUrl, options, [this, index, generation](const FetchResult& r) {
                if (generation == m_generation)
                    fetched(index, r);
            });
    }
    settle();
}

void LinkVerifier::fetched(size_t index, const FetchResult& result) {
    m_inFlight[index] = 0; // answered: no longer cancellable
    const Record& rec = m_records[index];
    LinkCheck c = judgeAnswer(result, rec.liveUrl, rec.site);
    c.linkId = rec.id;
    c.checkedAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    m_writer->add(std::move(c));
}

void LinkVerifier::written(const BatchWriter<LinkCheck>::Batch& batch) {
    for (const LinkCheck& c : batch.written) {
        for (auto it = m_inFlight.begin(); it != m_inFlight.end(); ++it)
            if (m_records[it.key()].id == c.linkId && it.value() == 0) {
                m_inFlight.erase(it);
                break;
            }
        m_counts.add(c.verdict);
        emit linkDone(c);
    }
    if (!batch.failure.isEmpty())
        return fail(Outcome::WriteFailed, batch.failure);
    pump();
}

void LinkVerifier::settle() {
    if (m_failed || !m_inFlight.isEmpty() || m_announced)
        return;
    // Running with an empty queue ends the run as Finished; a stopped run reports Stopped; a
    // running one with records still queued waits for the next pump().
    if (m_running && m_queue.empty()) {
        m_running = false;
        announce(Outcome::Finished);
    } else if (!m_running) {
        announce(Outcome::Stopped);
    }
}

void LinkVerifier::fail(Outcome outcome, const QString& text) {
    abort();
    m_failed = true;
    m_failure = text;
    announce(outcome);
}

void LinkVerifier::announce(Outcome outcome) {
    m_announced = true;
    // From the loop, so that a listener may show a message box or close a window there.
    QTimer::singleShot(0, this, [this, outcome, phase = m_phase] {
        if (phase == m_phase)
            emit finished(outcome);
    });
}

LinkVerifier::Outcome LinkVerifier::run(TSQLiteDatabase* db, const QStringList& categoryIds,
                                        const QString& targetSite, const FetchSettings& settings,
                                        const Progress& progress, VerifyCounts* counts, QString* message) {
    LinkVerifier v(db);
    v.setSettings(settings);
    try {
        v.select(categoryIds);
    } catch (const ESQLiteException& e) {
        if (message)
            *message = kReadError + e.message();
        return Outcome::ReadFailed;
    }
    QEventLoop loop;
    Outcome outcome = Outcome::Finished;
    // An interruption writes the answers in hand; if they cannot be written the outcome becomes
    // WriteFailed.
    RunInterrupt::connectStop(&v, [&] {
        outcome = v.interrupt() ? Outcome::Stopped : Outcome::WriteFailed;
        loop.quit();
    });
    QObject::connect(&v, &LinkVerifier::linkDone, &v, [&](const LinkCheck& c) {
        if (progress)
            progress(c, v.counts());
    });
    QObject::connect(&v, &LinkVerifier::finished, &v, [&](Outcome o) {
        outcome = o;
        loop.quit();
    });
    // If start() fails for want of a target site, fail() has already queued
    // finished(NoTargetSite), which ends the loop.
    v.start(targetSite);
    loop.exec();
    if (counts)
        *counts = v.counts();
    if (message)
        *message = v.failure();
    return outcome;
}
