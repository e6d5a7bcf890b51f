#pragma once

#include "CsvReader.h"
#include "ImportConfigs.h"
#include "ReportFile.h"

#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>

class TSQLiteDatabase;

namespace importing {

struct Counts {
    qint64 processed = 0, duplicates = 0, added = 0;
    qint64 lost = 0; // rows the report marks as lost links: processed, never added
    Counts& operator+=(const Counts& o) {
        processed += o.processed;
        duplicates += o.duplicates;
        added += o.added;
        lost += o.lost;
        return *this;
    }
};

// Reads backlink reports into a campaign: one link record per linking domain the campaign does not
// hold yet. Several reports in a row share one list of known domains. Work is committed at least
// once a second, and after a failed write the counters are what the campaign really holds.
class Importer {
public:
    explicit Importer(TSQLiteDatabase& campaign);
    ~Importer();

    // Reads the domains the campaign holds. Throws ESQLiteException.
    void loadKnownDomains();
    bool isKnown(const QString& domain) const;

    // NotText: the file is no text at all (whatItIs() tells what it is); NoMore: an archive holds no
    // further file.
    enum class Opened { Ok, Unreadable, Empty, EmptyHeader, NotText, NoMore };
    // Opens a report and reads its header line, trimmed of control characters, into header. A ZIP
    // archive opens its first file; nextMember() moves on to the others.
    Opened open(const QString& path, QString* header);
    Opened nextMember(QString* header);
    bool isArchive() const { return m_report && m_report->kind() == ReportFile::Kind::Zip; }
    // The file being read inside an archive; empty otherwise.
    QString memberName() const { return m_report ? m_report->memberName() : QString(); }
    QString whatItIs() const { return m_whatItIs; }
    // The column of the open report whose values are mostly http:// or https:// addresses, from
    // its first records, or -1. It reads on: open the report again before run().
    int guessSourceUrlColumn();

    enum class Outcome { Done, Stopped, WriteFailed, ReadFailed };
    // Imports the records of the opened report. tick runs about every 40 ms (progress, events);
    // the first new record runs onModified once per run.
    Outcome run(const ImportConfig& config, const std::function<void()>& tick = {},
                const std::function<void()>& onModified = {});
    // Asked from tick: the records so far are committed first; run() then ends with Stopped.
    void requestStop() { m_stop = true; }
    // Commits what is open now; a failure makes run() halt with WriteFailed.
    bool commitNow();

    const Counts& counts() const { return m_counts; }
    int strayQuoteLines() const;
    // Lines of the report longer than ReportReader::kMaxLineChars, cut there.
    int cutLines() const { return m_bytes ? m_bytes->cutLines() : 0; }
    // How far through the file, 0 to 1.
    double fraction() const;
    bool running() const { return m_running; }
    // The database's text of a failed write or, for ReadFailed, empty.
    QString error() const { return m_error; }
    // How much work may stay uncommitted; a second by default.
    void setCommitInterval(qint64 ms) { m_commitEveryMs = ms; }

private:
    bool commitPoint(QString& error);
    void settleAfterWriteError(bool keepOpenWork);
    QString readValue(int column) const;
    bool isLost(const ImportConfig& config) const;
    Opened openMember(QString* header);

    TSQLiteDatabase& m_db;
    QSet<QString> m_known;
    std::unique_ptr<ReportFile> m_report;
    QString m_whatItIs;
    std::unique_ptr<ReportReader> m_bytes;
    std::unique_ptr<CsvRecords> m_records;
    Counts m_counts;
    Counts m_committed;        // the counters as the last commit stored them
    QStringList m_uncommitted; // domains added to m_known since the last commit
    qint64 m_lastIdBefore = 0; // the campaign's highest ID before this file
    QString m_failedCommit;    // a commit asked from outside the loop failed; the loop halts on it
    QString m_error;
    qint64 m_commitEveryMs = 1000;
    bool m_running = false;
    bool m_stop = false;
};

} // namespace importing
