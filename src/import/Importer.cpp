#include "Importer.h"

#include "Domains.h"
#include "db/SQLiteTable.h"
#include "review/TextRules.h"

#include <QElapsedTimer>

namespace importing {

namespace {
QString keyOf(const QString& domain) {
    return domain.toLower();
}
// tick runs this often while rows are imported.
constexpr qint64 kTickEveryMs = 40;
} // namespace

Importer::Importer(TSQLiteDatabase& campaign) : m_db(campaign) {}
Importer::~Importer() = default;

void Importer::loadKnownDomains() {
    m_known.clear();
    // Read row by row: a campaign of millions of sites is never held twice.
    TSQLiteDatabase::Rows rows(m_db, QStringLiteral("SELECT SourceDomain FROM links"));
    while (rows.next())
        m_known.insert(keyOf(rows.text(0)));
}

bool Importer::isKnown(const QString& domain) const {
    return m_known.contains(keyOf(domain));
}

Importer::Opened Importer::open(const QString& path, QString* header) {
    m_records.reset();
    m_bytes.reset();
    m_counts = {};
    m_file = std::make_unique<QFile>(path);
    if (!m_file->open(QIODevice::ReadOnly))
        return Opened::Unreadable;
    m_bytes = std::make_unique<ReportReader>(*m_file);
    m_records = std::make_unique<CsvRecords>(*m_bytes);
    QString firstLine;
    const bool any = m_records->readHeader(firstLine);
    if (m_bytes->failed())
        return Opened::Unreadable;
    if (!any)
        return Opened::Empty;
    const QString trimmed = trimControl(firstLine);
    if (header)
        *header = trimmed;
    return trimmed.isEmpty() ? Opened::EmptyHeader : Opened::Ok;
}

int Importer::strayQuoteLines() const {
    return m_records ? m_records->strayQuoteLines() : 0;
}

double Importer::fraction() const {
    if (!m_file || !m_bytes)
        return 0;
    const qint64 size = qMax<qint64>(1, m_file->size());
    return double(m_bytes->bytesRead()) / double(qMax(size, m_bytes->bytesRead()));
}

QString Importer::readValue(int column) const {
    if (column < 0 || column > 51 || !m_records)
        return QString();
    return m_records->field(column);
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
    if (!m_running)
        return true;
    return commitPoint(m_failedCommit);
}

void Importer::settleAfterWriteError(bool keepOpenWork) {
    // A failed statement may have taken its whole transaction with it (a full disk does); what the
    // counters say must be what the campaign holds.
    bool kept = false;
    if (m_db.InTransaction()) {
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
    if (!kept) {
        for (const QString& d : std::as_const(m_uncommitted))
            m_known.remove(keyOf(d));
        m_uncommitted.clear();
        m_counts = m_committed;
    }
    try {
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
        const QString sourceUrl = LowerAscii(readValue(cfg.cols[1]));
        QString domain = LowerAscii(readValue(cfg.cols[2]));
        if (domain.isEmpty())
            domain = ExtractDomain(sourceUrl);
        if (domain.isEmpty() || isKnown(domain) || isKnown(CheckWWWVariations(domain))) {
            ++m_counts.duplicates;
        } else {
            for (int i = 0; i < 10; ++i)
                values[size_t(i)] = i == 1 ? sourceUrl : i == 2 ? domain : LowerAscii(readValue(cfg.cols[i]));
            try {
                m_db.BeginTransaction();
                insert->run(values);
            } catch (const ESQLiteException& e) {
                // What was stored before this line stays in the campaign, if the failure left it.
                failure = e.message();
                keepOpenWork = true;
                break;
            }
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
            if (!m_failedCommit.isEmpty()) {
                failure = m_failedCommit;
                break;
            }
        }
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
    if (m_bytes && m_bytes->failed())
        return Outcome::ReadFailed;
    if (m_file)
        m_file->close();
    return m_stop ? Outcome::Stopped : Outcome::Done;
}

} // namespace importing
