/*
 * Imports backlink records into the campaign's links table, one per linking domain it does not
 * know yet. open and nextMember build the chain ReportFile, ReportReader, CsvRecords and read the
 * header. run reads the records, skips lost rows and known domains, inserts the rest and commits
 * on a timer. m_known, m_counts and m_uncommitted change together, so after a failed write
 * settleAfterWriteError can return them to the last commit and recount the stored rows.
 */
#include "Importer.h"

#include "Domains.h"
#include "FieldRules.h"
#include "db/SQLiteTable.h"
#include "review/TextRules.h"

#include <QElapsedTimer>

namespace importing {

namespace {
QString keyOf(const QString& domain) {
    // Domains that differ only in letter case count as the same site.
    return domain.toLower();
}
// tick runs this often while rows are imported.
constexpr qint64 kTickEveryMs = 40;
} // namespace

Importer::Importer(TSQLiteDatabase& campaign) : m_db(campaign) {}
Importer::~Importer() = default;

void Importer::loadKnownDomains() {
    m_known.clear();
    auto t = m_db.RunQuery(QStringLiteral("SELECT SourceDomain FROM links"));
    m_known.reserve(t->RowCount());
    for (int r = 0; r < t->RowCount(); ++r)
        m_known.insert(keyOf(t->value(r, 0).toString()));
}

bool Importer::isKnown(const QString& domain) const {
    return m_known.contains(keyOf(domain));
}

Importer::Opened Importer::open(const QString& path, QString* header) {
    // The readers go before what they read from: CsvRecords reads through ReportReader, which
    // reads the report's device.
    m_records.reset();
    m_bytes.reset();
    m_report.reset();
    m_counts = {};
    m_report = std::make_unique<ReportFile>();
    if (!m_report->open(path))
        return Opened::Unreadable;
    return nextMember(header);
}

Importer::Opened Importer::nextMember(QString* header) {
    m_records.reset();
    m_bytes.reset();
    m_counts = {};
    m_whatItIs.clear();
    if (!m_report)
        return Opened::NoMore;
    if (!m_report->nextMember()) {
        if (m_report->failed())
            return Opened::Unreadable;
        return Opened::NoMore;
    }
    return openMember(header);
}

Importer::Opened Importer::openMember(QString* header) {
    if (header)
        header->clear();
    m_bytes = std::make_unique<ReportReader>(m_report->device());
    m_records = std::make_unique<CsvRecords>(*m_bytes);
    QString firstLine;
    const bool any = m_records->readHeader(firstLine);
    // A failed read is reported before the binary and empty checks.
    if (m_bytes->failed())
        return Opened::Unreadable;
    // Signatures are checked even when a line was read, since the bytes of an image or PDF may
    // still split into a "line".
    m_whatItIs = describeBinary(m_bytes->head());
    if (!m_whatItIs.isEmpty())
        return Opened::NotText;
    if (!any)
        return Opened::Empty;
    const QString trimmed = trimControl(firstLine);
    // Control characters inside the first line: bytes of some other kind of file.
    for (const QChar c : trimmed) {
        // Tab stays allowed because it is a report delimiter.
        if (c.unicode() < 0x20 && c.unicode() != '\t') {
            m_whatItIs = QStringLiteral("a binary file, not a text report");
            return Opened::NotText;
        }
    }
    if (header)
        *header = trimmed;
    return trimmed.isEmpty() ? Opened::EmptyHeader : Opened::Ok;
}

int Importer::guessSourceUrlColumn() {
    if (!m_records)
        return -1;
    std::vector<int> urls;
    int rows = 0;
    // At most 200 records are sampled. These records are consumed, which is why the report must be
    // opened again before run().
    while (rows < 200 && m_records->next()) {
        ++rows;
        for (int c = 0; c < m_records->fieldCount(); ++c) {
            const QString v = m_records->field(c).trimmed();
            if (v.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                v.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
                if (urls.size() <= size_t(c))
                    urls.resize(size_t(c) + 1);
                ++urls[size_t(c)];
            }
        }
    }
    // Mostly addresses: more than half of the rows. Of several such columns the one with the most,
    // the first of equals: the linking page comes before the target in every known layout.
    int best = -1;
    for (size_t c = 0; c < urls.size(); ++c)
        if (urls[c] * 2 > rows && (best < 0 || urls[c] > urls[size_t(best)]))
            best = int(c);
    return best;
}

int Importer::strayQuoteLines() const {
    return m_records ? m_records->strayQuoteLines() : 0;
}

double Importer::fraction() const {
    if (!m_report || !m_bytes)
        return 0;
    // At least 1, so an empty file divides safely. Dividing by qMax(size, at) keeps the result at
    // or below 1.
    const qint64 size = qMax<qint64>(1, m_report->storedSize());
    // For gzip and ZIP, the stored position counts compressed bytes, which is what storedSize
    // measures.
    const qint64 at = m_report->kind() == ReportFile::Kind::Plain ? m_bytes->bytesRead() : m_report->storedPos();
    return double(at) / double(qMax(size, at));
}

QString Importer::readValue(int column) const {
    if (column < 0 || !m_records)
        return QString();
    return m_records->field(column);
}

bool Importer::isLost(const ImportConfig& cfg) const {
    for (const int c : cfg.lostWhenFilled)
        if (!readValue(c).trimmed().isEmpty())
            return true;
    for (const int c : cfg.lostWhenSet)
        if (isSet(readValue(c)))
            return true;
    return false;
}

bool Importer::commitPoint(QString& error) {
    if (m_db.InTransaction()) {
        try {
            m_db.Commit();
        } catch (const ESQLiteException& e) {
            error = e.message();
            return false;
        }
    }
    m_committed = m_counts;
    m_uncommitted.clear();
    return true;
}

bool Importer::commitNow() {
    // Inside run, a failure is kept in m_failedCommit, and the loop halts on it after tick
    // returns.
    if (!m_running)
        return true;
    return commitPoint(m_failedCommit);
}

void Importer::settleAfterWriteError(bool keepOpenWork) {
    // A failed statement may have taken its whole transaction with it (a full disk does); what the
    // counters say must be what the campaign holds.
    bool kept = false;
    if (m_db.InTransaction()) {
        // After a failed insert, earlier rows of the open transaction may still be intact.
        // Committing them keeps those rows and their counts.
        if (keepOpenWork) {
            QString ignored;
            kept = commitPoint(ignored);
        }
        if (!kept && m_db.InTransaction()) {
            try {
                m_db.Rollback();
            } catch (const ESQLiteException&) {
                // Nothing more can be undone; the count below tells what is stored.
            }
        }
    }
    // When nothing was kept, each domain added since the last commit becomes unknown again, and
    // the counters return to the last committed snapshot.
    if (!kept) {
        for (const QString& d : std::as_const(m_uncommitted))
            m_known.remove(keyOf(d));
        m_uncommitted.clear();
        m_counts = m_committed;
    }
    try {
        // Rows above the ID recorded before the run are this run's additions. With 500 processed
        // and 480 stored, added becomes 480 and duplicates 20.
        auto t =
            m_db.RunQuery(QStringLiteral("SELECT COUNT(*) AS n FROM links WHERE ID > ?"), {m_lastIdBefore});
        const qint64 stored = t->FieldInteger(QStringLiteral("n"));
        if (stored != m_counts.added) {
            m_counts.duplicates = qMax<qint64>(0, m_counts.processed - stored);
            m_counts.added = stored;
        }
    } catch (const ESQLiteException&) {
        // The counters stay as the last commit left them.
    }
}

Importer::Outcome Importer::run(const ImportConfig& cfg, const std::function<void()>& tick,
                                const std::function<void()>& onModified) {
    m_counts = {};
    m_committed = {};
    m_uncommitted.clear();
    m_failedCommit.clear();
    m_error.clear();
    m_stop = false;
    std::unique_ptr<TSQLiteDatabase::Prepared> insert;
    try {
        auto t = m_db.RunQuery(QStringLiteral("SELECT IFNULL(MAX(ID), 0) AS id FROM links"));
        m_lastIdBefore = t->FieldInteger(QStringLiteral("id"));
        // The ten placeholders take cols[0] to cols[9] in the listed column order; the remaining
        // columns get fixed values.
        insert = std::make_unique<TSQLiteDatabase::Prepared>(
            m_db, QStringLiteral(
                      "INSERT INTO links (DateLinkFound,SourceURL,SourceDomain,DestinationURL,AnchorText,"
                      "LinkAge,FlagMetaNoFollow,FlagMetaNoIndex,FlagRelNoFollow,FlagRefNoReferrer,Category,"
                      "Notes,LiveURL,Alexa,Backlinks,Reach,Delta,Description,FoundKeyText) VALUES "
                      "(?,?,?,?,?,?,?,?,?,?,1,\"\",\"\",50000001,-1,\"\",\"\",\"\",-1)"));
    } catch (const ESQLiteException& e) {
        m_error = e.message();
        return Outcome::WriteFailed;
    }
    m_running = true;
    QElapsedTimer sinceTick, sinceCommit;
    sinceTick.start();
    sinceCommit.start();
    QString failure;
    bool keepOpenWork = false;
    bool modified = false;
    SqlParams values(10);
    while (failure.isEmpty() && m_records && m_records->next()) {
        // Every field is stored as the report writes it; only the domain, the key of a site, is
        // lower-cased.
        const QString sourceUrl = readValue(cfg.cols[1]);
        // The report's own domain column wins. The URL is used only when that column is missing or
        // empty.
        QString domain = LowerAscii(readValue(cfg.cols[2]));
        if (domain.isEmpty())
            domain = ExtractDomain(sourceUrl);
        // Lost rows are counted before the duplicate test, so a lost link is never stored, even
        // for a new domain.
        if (isLost(cfg)) {
            ++m_counts.lost;
        } else if (domain.isEmpty() || isKnown(domain) || isKnown(CheckWWWVariations(domain))) {
            ++m_counts.duplicates;
        } else {
            for (int i = 0; i < 10; ++i)
                values[size_t(i)] = i == 1 ? sourceUrl : i == 2 ? domain : readValue(cfg.cols[i]);
            if (cfg.isoDates)
                values[0] = isoDate(values[0].toString());
            if (!cfg.noFollowCols.empty()) {
                bool set = false;
                for (const int c : cfg.noFollowCols)
                    set = set || isSet(readValue(c));
                // When any configured nofollow column is set the value is "Y", and otherwise "N",
                // replacing what cols[8] read.
                values[8] = set ? QStringLiteral("Y") : QStringLiteral("N");
            }
            try {
                m_db.BeginTransaction();
                insert->run(values);
            } catch (const ESQLiteException& e) {
                // What was stored before this line stays in the campaign, if the failure left it.
                failure = e.message();
                keepOpenWork = true;
                break;
            }
            // The domain is known at once, so a later row for the same site in this report counts
            // as a duplicate. m_uncommitted remembers it in case the write is undone.
            m_known.insert(keyOf(domain));
            m_uncommitted << domain;
            if (!modified && onModified) {
                modified = true;
                onModified();
            }
            ++m_counts.added;
        }
        ++m_counts.processed;
        if (sinceCommit.elapsed() >= m_commitEveryMs) {
            if (!commitPoint(failure))
                break;
            sinceCommit.restart();
        }
        if (sinceTick.elapsed() >= kTickEveryMs) {
            if (tick)
                tick();
            sinceTick.restart();
            // A commitNow made during tick cannot report to this loop directly, so its failure is
            // picked up here.
            if (!m_failedCommit.isEmpty()) {
                failure = m_failedCommit;
                break;
            }
        }
        // A stop takes effect after the current record, and the final commit below stores that
        // record.
        if (m_stop)
            break;
    }
    insert.reset();
    if (failure.isEmpty())
        commitPoint(failure);
    m_running = false;
    if (!failure.isEmpty()) {
        settleAfterWriteError(keepOpenWork);
        m_error = failure;
        return Outcome::WriteFailed;
    }
    // A write failure outranks a read failure, and a read failure outranks a stop.
    if (m_bytes && m_bytes->failed())
        return Outcome::ReadFailed;
    return m_stop ? Outcome::Stopped : Outcome::Done;
}

} // namespace importing
