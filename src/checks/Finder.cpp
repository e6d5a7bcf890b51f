/*
 * Walks the links table for records with no verdict yet (FoundKeyText -1), in ID order, and
 * fetches each site's home page through a FetchEngine. Each page is searched for the key phrases
 * and scanned for contacts; up to two more pages of the same site (contact and submission) are
 * fetched and scanned. The verdict, final URL and contacts then go to a BatchWriter, whose
 * completions update the counts and pump the next sites. A generation counter makes callbacks from
 * an aborted run drop their results, and a phase counter cancels a finished signal queued before a
 * later stop, resume or abort.
 */
#include "Finder.h"

#include "ContactStore.h"
#include "FinderPages.h"
#include "HomePage.h"
#include "db/SQLiteTable.h"
#include "platform/SafeFile.h"
#include "platform/TextFile.h"
#include "review/TextRules.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <cerrno>
#include <limits>
#include <memory>

namespace {
// Shown with the SQLite exception's message appended, both by pump() and by run().
const QString kReadError = QStringLiteral("Error reading from Database - please contact tech support.\r\n");
const QString kWriteError = QStringLiteral("Error writing to Database - please contact tech support.\r\n");
// Pages up to this size are searched at once; bigger ones on a worker, so the loop keeps turning.
constexpr qsizetype kInlineSearch = 64 * 1024;
} // namespace

// Built once on first use. searchKeyPhrases lowers both sides, so the capitals here do not affect
// matching.
const QStringList& builtInKeyPhrases() {
    static const QStringList list = {QStringLiteral("/Submit"),
                                     QStringLiteral("Comments"),
                                     QStringLiteral("Suggest"),
                                     QStringLiteral("Add Link"),
                                     QStringLiteral("Add Site"),
                                     QStringLiteral("Add Website"),
                                     QStringLiteral("Add URL"),
                                     QStringLiteral("Add a Link"),
                                     QStringLiteral("Add a Site"),
                                     QStringLiteral("Add a Website"),
                                     QStringLiteral("Add a URL"),
                                     QStringLiteral("Add my Link"),
                                     QStringLiteral("Add my Site"),
                                     QStringLiteral("Add my Website"),
                                     QStringLiteral("Add my URL"),
                                     QStringLiteral("Add your Link"),
                                     QStringLiteral("Add your Site"),
                                     QStringLiteral("Add your Website"),
                                     QStringLiteral("Add your URL"),
                                     QStringLiteral("Submit Link"),
                                     QStringLiteral("Submit Site"),
                                     QStringLiteral("Submit Website"),
                                     QStringLiteral("Submit URL"),
                                     QStringLiteral("Submit a Link"),
                                     QStringLiteral("Submit a Site"),
                                     QStringLiteral("Submit a Website"),
                                     QStringLiteral("Submit a URL"),
                                     QStringLiteral("Submit my Link"),
                                     QStringLiteral("Submit my Site"),
                                     QStringLiteral("Submit my Website"),
                                     QStringLiteral("Submit my URL"),
                                     QStringLiteral("Submit to Site"),
                                     QStringLiteral("Submit your Link"),
                                     QStringLiteral("Submit your Site"),
                                     QStringLiteral("Submit your Website"),
                                     QStringLiteral("Submit your URL"),
                                     QStringLiteral("Suggest Link"),
                                     QStringLiteral("Suggest Site"),
                                     QStringLiteral("Suggest Website"),
                                     QStringLiteral("Suggest URL"),
                                     QStringLiteral("Suggest a Link"),
                                     QStringLiteral("Suggest a Site"),
                                     QStringLiteral("Suggest a Website"),
                                     QStringLiteral("Suggest a URL"),
                                     QStringLiteral("Suggest my Link"),
                                     QStringLiteral("Suggest my Site"),
                                     QStringLiteral("Suggest my Website"),
                                     QStringLiteral("Suggest my URL"),
                                     QStringLiteral("Suggest your Link"),
                                     QStringLiteral("Suggest your Site"),
                                     QStringLiteral("Suggest your Website"),
                                     QStringLiteral("Suggest your URL")};
    return list;
}

// Returns 1 at the first phrase whose ASCII-lowered form occurs in the lowered page, else 0. Empty
// phrases are skipped because contains() of an empty string is always true, so a list of blanks
// would otherwise mark every page as found.
int searchKeyPhrases(const QString& page, const QStringList& phrases) {
    const QString text = LowerAscii(page);
    for (const QString& phrase : phrases) {
        if (phrase.isEmpty())
            continue;
        if (text.contains(LowerAscii(phrase)))
            return 1;
    }
    return 0;
}

// Reads only its arguments, so the worker in fetched() can call it with its own copy of the
// phrases.
int Finder::verdict(const QString& page, const QStringList& phrases) {
    return searchKeyPhrases(page, phrases);
}
const QStringList& Finder::builtInPhrases() {
    return builtInKeyPhrases();
}

QString Finder::phraseFile(const QString& programDir) {
    return QDir(programDir).filePath(QStringLiteral("phrases.txt"));
}

// A missing file counts as success and leaves phrases as the caller had them. A read failure
// returns false and also leaves them untouched. On success the file's lines replace the whole
// list.
bool Finder::loadPhrases(const QString& path, QStringList& phrases) {
    if (!QFileInfo::exists(path))
        return true;
    QStringList lines;
    if (!platform::readLines(path, lines))
        return false;
    phrases = lines;
    return true;
}

bool Finder::savePhrases(const QString& path, const QStringList& phrases, QString* cause) {
    // The write replaces the file by renaming, which the administrator may do to a read-only
    // file; the user marked it read-only to keep it.
    if (platform::isReadOnlyFile(path)) {
        // An empty cause is what saveError() takes for a permission problem.
        if (cause)
            cause->clear();
        return false;
    }
    QString why;
    const bool ok = platform::writeLines(path, phrases, &why);
    if (cause)
        *cause = why;
    return ok;
}

QString Finder::loadError(const QString& path) {
    return QStringLiteral("Unable to Load phrase file: ") + path +
           QStringLiteral("\r\n\r\nPlease check file permissions!");
}

// For example, a cause of "disk full" gives the file line, a blank line and "Disk full.". An empty
// cause, or the EACCES or EPERM description, gives the permissions advice instead.
QString Finder::saveError(const QString& path, const QString& cause) {
    // The permissions are blamed only where they are at fault; a full disk is said as such.
    const bool permissions = cause.isEmpty() || cause == platform::describeWriteError(EACCES) ||
                             cause == platform::describeWriteError(EPERM);
    QString text = QStringLiteral("Unable to Save phrase file: ") + path + QStringLiteral("\r\n\r\n");
    if (permissions)
        return text + QStringLiteral("Please check file permissions!");
    return text + cause.left(1).toUpper() + cause.mid(1) + QLatin1Char('.');
}

// The writer receives the table setup, the statements for one Verdict, the completion handler
// written(), and a function that reports how many sites are in flight.
Finder::Finder(TSQLiteDatabase* db, QObject* parent) : QObject(parent), m_db(db) {
    m_writer = std::make_unique<BatchWriter<Verdict>>(
        this, db, kWriteError,
        // The finder's own tables are made with its first write, not at the start: a start that
        // wrote would wait on a reader of the campaign as long as the write does.
        [](TSQLiteDatabase* d) {
            finderpages::ensureTable(d);
            contactstore::ensureTable(d);
        },
        [](TSQLiteDatabase* d, const Verdict& w) {
            // One Verdict sets the record's FoundKeyText, records its final URL in the finder's
            // page table and replaces its stored contacts.
            d->RunStatement(QStringLiteral("UPDATE links SET FoundKeyText=? WHERE ID=?"),
                            {QVariant(qint64(w.verdict)), QVariant(w.id)});
            finderpages::record(d, w.id, w.finalUrl);
            contactstore::replace(d, w.id, w.contacts);
        },
        [this](const BatchWriter<Verdict>::Batch& batch) { written(batch); },
        [this] { return size_t(m_inFlight.size()); });
}

// The workers started in fetched() capture this, so the pool must finish before the members go.
// abort() first makes their results stale.
Finder::~Finder() {
    abort();
    m_pool.waitForDone();
}

// Five separate counts. A failing query throws ESQLiteException, which run() catches. A NULL
// FoundKeyText fails both "<>-1" and "=-1", so such a record counts as to be checked: with 100
// rows and 60 not -1, toBeChecked is 40.
void Finder::countRecords() {
    auto count = [this](const char* sql) {
        return m_db->RunQuery(QString::fromLatin1(sql))->FieldInteger(QStringLiteral("id"));
    };
    FinderCounts c;
    const qint64 all = count("SELECT COUNT(*) AS id FROM links");
    c.checked = count("SELECT COUNT(*) AS id FROM links WHERE FoundKeyText<>-1");
    c.found = count("SELECT COUNT(*) AS id FROM links WHERE FoundKeyText=1");
    c.notFound = count("SELECT COUNT(*) AS id FROM links WHERE FoundKeyText=0");
    c.errors = count("SELECT COUNT(*) AS id FROM links WHERE FoundKeyText=-2");
    c.toBeChecked = all - c.checked;
    m_counts = c;
}

// The counts are adjusted in memory rather than recounted. Everything checked moves back to
// toBeChecked.
void Finder::resetRecords() {
    m_db->RunStatement(QStringLiteral("UPDATE links SET FoundKeyText=-1"));
    finderpages::clear(m_db);
    contactstore::clear(m_db);
    m_counts.toBeChecked += m_counts.checked;
    m_counts.checked = m_counts.found = m_counts.notFound = m_counts.errors = 0;
}

// abort() first, so callbacks of an earlier run are stale. The engine is made once and reuses its
// queue; the settings are applied again on every start.
void Finder::start(const QStringList& phrases) {
    abort();
    m_phrases = phrases;
    m_runSites = m_runFailed = 0;
    m_failed = false;
    m_failure.clear();
    if (!m_engine)
        m_engine = new FetchEngine(m_settings, this);
    m_engine->setSettings(m_settings);
    resume();
}

// Does nothing after a failure until start() clears it. The cursor goes back to the lowest
// possible ID so the query starts over. Records already in flight from before a stop are passed
// over in pump().
void Finder::resume() {
    if (m_failed)
        return;
    m_running = true;
    m_exhausted = false;
    m_cursor = std::numeric_limits<qint64>::min();
    m_announced = false;
    ++m_phase;
    pump();
}

// Running transfers stay in m_inFlight to be answered and written. settle() announces Stopped only
// once they have all drained.
void Finder::stop() {
    if (!m_running)
        return;
    m_running = false;
    m_announced = false;
    ++m_phase;
    if (m_engine)
        cancelNotStarted(*m_engine, m_inFlight);
    settle();
}

// Bumping the generation makes every outstanding home-page, worker and extra-page callback discard
// its result. Bumping the phase drops a finished signal that is already queued.
void Finder::abort() {
    if (m_engine)
        m_engine->abortAll();
    ++m_generation;
    ++m_phase;
    m_inFlight.clear();
    m_running = false;
    // A write under way ends before anyone else uses the connection: only the end of a run waits.
    m_writer->abort();
}

// Unlike abort(), lets the writer finish what it already holds. Returns false only when that last
// write fails. A failure there calls fail(), whose queued announcement the closing abort() cancels
// by bumping the phase.
bool Finder::interrupt() {
    if (m_engine)
        m_engine->abortAll();
    ++m_generation; // pages still being searched are dropped with the requests
    m_running = false;
    const bool failedBefore = m_failed;
    m_writer->finish();
    const bool ok = failedBefore || !m_failed;
    abort();
    return ok;
}

// Keeps the in-flight count near want. It stops while a write holds the connection and settles
// when nothing more is to be done.
void Finder::pump() {
    if (!m_running || m_failed)
        return settle();
    if (m_writer->busy())
        return; // the connection is busy with the write; written() pumps when it is back
    // A few more than the connections, so that a free connection finds a site of a free host.
    const int want = std::max(1, m_settings.connections) * 2;
    // Each query asks only for as many rows as are missing, starting after the last ID seen.
    while (!m_exhausted && inFlight() < want) {
        std::unique_ptr<TSQLiteTable> rows;
        try {
            rows = m_db->RunQuery(
                // A record whose ID is no number cannot be written back; it is passed over, not fetched
                // forever.
                QStringLiteral(
                    "SELECT ID,SourceDomain FROM links WHERE FoundKeyText = -1 AND CAST(ID AS INTEGER) = ID "
                    "AND ID > ? ORDER BY ID LIMIT ?"),
                {QVariant(m_cursor), QVariant(want - inFlight())});
        } catch (const ESQLiteException& e) {
            return fail(Outcome::ReadFailed, kReadError + e.message());
        }
        // An empty batch means no unchecked record remains past the cursor.
        if (rows->RowCount() == 0) {
            m_exhausted = true;
            break;
        }
        const int idColumn = rows->columnIndex(QStringLiteral("ID"));
        const int domainColumn = rows->columnIndex(QStringLiteral("SourceDomain"));
        for (int r = 0; r < rows->RowCount(); ++r) {
            qint64 id = 0;
            // The cursor moves to every row's ID, so the next query continues after this batch
            // even when rows are skipped.
            usableId(rows->value(r, idColumn), &id);
            m_cursor = id;
            if (m_inFlight.contains(id))
                continue; // still fetching from before a STOP
            const QString domain = rows->value(r, domainColumn).toString();
            const quint64 generation = m_generation;
            // A ticket of 0 marks an entry that cancelNotStarted leaves alone. The real ticket
            // replaces it once the request is queued.
            m_inFlight.insert(id, 0);
            emit siteStarted(domain);
            const quint64 ticket =
                fetchHomePage(*m_engine, domain, [this, id, domain, generation](const FetchResult& result) {
                    // Answers that arrive after an abort() or a new start() are ignored.
                    if (generation == m_generation)
                        fetched(id, domain, result);
                });
            m_inFlight[id] = ticket;
        }
    }
    // When nothing is selected and nothing is in flight, this is where the run's end is announced.
    settle();
}

void Finder::fetched(qint64 id, const QString& domain, const FetchResult& result) {
    m_inFlight[id] = 0; // started and answered: no longer cancellable
    const quint64 generation = m_generation;
    // Only a failed exchange gives -2, with no page or contacts. An answer with an error status is
    // still ok and gets searched.
    if (!result.ok)
        return write(id, domain, -2, QString(), QString(), {}, generation);
    // Pages up to 64 KiB are searched here. For bigger ones the result and a copy of the phrases
    // go to a worker, and the outcome comes back through the event loop, where gather() checks the
    // generation.
    if (result.body.size() <= kInlineSearch) {
        const QString page = result.text();
        return gather(id, domain, verdict(page, m_phrases), page, result.finalUrl,
                      contactfinder::scanPage(page, result.finalUrl, m_phrases), generation);
    }
    const QStringList phrases = m_phrases;
    m_pool.start([this, id, domain, result, phrases, generation] {
        const QString page = result.text();
        const int v = verdict(page, phrases);
        const contactfinder::PageScan scan = contactfinder::scanPage(page, result.finalUrl, phrases);
        QMetaObject::invokeMethod(
            this,
            [this, id, domain, v, page, url = result.finalUrl, scan, generation] {
                gather(id, domain, v, page, url, scan, generation);
            },
            Qt::QueuedConnection);
    });
}

void Finder::gather(qint64 id, const QString& domain, int v, const QString& page, const QString& finalUrl,
                    const contactfinder::PageScan& home, quint64 generation) {
    if (generation != m_generation)
        return;
    // At most two more pages, of the site itself: its contact page and its submission page. The
    // verdict stays the home page's.
    QStringList more;
    // At most two candidates, contact page then submission page. Each is kept only when it is
    // non-empty, on the same site as the final URL, not that URL itself and not already listed.
    for (const QString& url : {home.contactPage, home.submitPage})
        if (!url.isEmpty() && contactfinder::sameSite(url, finalUrl) && url != finalUrl &&
            !more.contains(url))
            more << url;
    struct Pending {
        std::vector<contactfinder::FetchedPage> pages;
        std::vector<contactfinder::FetchedPage> extra;
        int left = 0;
    };
    // Shared by every extra-page callback so that it lives until the last one answers. The extra
    // slots are indexed by position, so pages keep their order whatever order the answers arrive
    // in.
    auto pending = std::make_shared<Pending>();
    pending->pages.push_back({finalUrl, home});
    pending->extra.resize(size_t(more.size()));
    pending->left = int(more.size());
    if (more.isEmpty())
        return write(id, domain, v, page, finalUrl, contactfinder::collect(pending->pages), generation);
    FetchOptions options;
    options.maxRedirects = kHomeRedirects;
    for (int i = 0; i < more.size(); ++i) {
        m_engine->get(more[i], options,
                      [this, pending, i, id, domain, v, page, finalUrl, generation](const FetchResult& r) {
                          if (generation != m_generation)
                              return;
                          // Failed answers and answers of 400 or more leave their slot with an
                          // empty URL, and that slot is skipped below.
                          if (r.ok && r.status < 400) {
                              const QString text = r.text();
                              pending->extra[size_t(i)] = {
                                  r.finalUrl, contactfinder::scanPage(text, r.finalUrl, m_phrases)};
                          }
                          // Only the last answer to arrive writes. The record's in-flight entry,
                          // with ticket 0, keeps settle() waiting meanwhile.
                          if (--pending->left > 0)
                              return;
                          for (const contactfinder::FetchedPage& p : pending->extra)
                              if (!p.url.isEmpty())
                                  pending->pages.push_back(p);
                          write(id, domain, v, page, finalUrl, contactfinder::collect(pending->pages),
                                generation);
                      });
    }
}

// Results of an aborted run are not written. Otherwise the writer collects them into batches.
void Finder::write(qint64 id, const QString& domain, int v, const QString& page, const QString& finalUrl,
                   std::vector<contactfinder::Contact> contacts, quint64 generation) {
    if (generation != m_generation)
        return;
    m_writer->add({id, domain, v, page, finalUrl, std::move(contacts)});
}

// Every written record leaves m_inFlight and updates the counts. Any verdict other than 1 or 0
// counts as an error, and m_lastPage keeps the page of the last record that did not fail. Records
// of a batch that also reports a failure are still counted before fail().
void Finder::written(const BatchWriter<Verdict>::Batch& batch) {
    for (const Verdict& w : batch.written) {
        m_inFlight.remove(w.id);
        if (w.verdict == 1)
            ++m_counts.found;
        else if (w.verdict == 0)
            ++m_counts.notFound;
        else
            ++m_counts.errors;
        ++m_counts.checked;
        --m_counts.toBeChecked;
        ++m_runSites;
        if (w.verdict == -2)
            ++m_runFailed;
        else
            m_lastPage = w.page;
        if (endedElsewhere(w.domain, w.finalUrl))
            emit pageEnded(w.domain, w.finalUrl);
        emit siteDone(w.domain, w.verdict);
    }
    if (!batch.failure.isEmpty())
        return fail(Outcome::WriteFailed, batch.failure);
    pump();
}

// Announces at most once, and only when nothing is in flight. While running and not exhausted it
// waits for more results.
void Finder::settle() {
    if (m_failed || !m_inFlight.isEmpty() || m_announced)
        return;
    if (m_running && m_exhausted) {
        // Records without a verdict value count as unchecked but are never selected.
        m_counts.toBeChecked = 0;
        m_running = false;
        announce(Outcome::Finished);
    } else if (!m_running) {
        announce(Outcome::Stopped);
    }
}

// m_failed makes resume() refuse to run until start(). The text is kept for failure().
void Finder::fail(Outcome outcome, const QString& text) {
    abort();
    m_failed = true;
    m_failure = text;
    announce(outcome);
}

// m_announced is set at once so that settle() does not queue a second announcement. The phase
// captured here drops this one if a stop, resume or abort comes first.
void Finder::announce(Outcome outcome) {
    m_announced = true;
    // From the loop, so that a listener may show a message box or close a window there.
    QTimer::singleShot(0, this, [this, outcome, phase = m_phase] {
        if (phase == m_phase)
            emit finished(outcome);
    });
}

// A blocking run on a local Finder. The counts are read before starting, and a read failure
// returns ReadFailed without any fetching. The nested loop runs until finished is emitted or a
// stop interrupts.
Finder::Outcome Finder::run(TSQLiteDatabase* db, const QStringList& phrases, const FetchSettings& settings,
                            const Progress& progress, FinderCounts* counts, QString* message,
                            const Ended& ended) {
    Finder f(db);
    if (ended)
        QObject::connect(&f, &Finder::pageEnded, &f, ended);
    f.setSettings(settings);
    try {
        f.countRecords();
    } catch (const ESQLiteException& e) {
        if (message)
            *message = kReadError + e.message();
        return Outcome::ReadFailed;
    }
    QEventLoop loop;
    Outcome outcome = Outcome::Finished;
    // A stop reports Stopped unless the final write it waits for fails.
    RunInterrupt::connectStop(&f, [&] {
        outcome = f.interrupt() ? Outcome::Stopped : Outcome::WriteFailed;
        loop.quit();
    });
    QObject::connect(&f, &Finder::siteDone, &f, [&](const QString& domain, int v) {
        if (progress)
            progress(domain, v, f.counts());
    });
    QObject::connect(&f, &Finder::finished, &f, [&](Outcome o) {
        outcome = o;
        loop.quit();
    });
    f.start(phrases);
    loop.exec();
    if (counts)
        *counts = f.counts();
    // When the run finished but allFailed() holds, the message is allFailedMessage(). Otherwise it
    // is the failure text, which is empty when nothing failed.
    if (message)
        *message = outcome == Outcome::Finished && f.allFailed() ? allFailedMessage() : f.failure();
    return outcome;
}
