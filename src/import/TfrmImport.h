#pragma once

#include "CsvReader.h"
#include "TfrmImportConfig.h"

#include "platform/Dialog.h"
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QStringList>

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

// "Import Backlinks": reads a CSV report and adds one link record per new linking domain.
class TfrmImport : public platform::Dialog {
    Q_OBJECT
public:
    explicit TfrmImport(QWidget* parent = nullptr);

    void FormShowTimer();
    bool loadKnownDomains();
    void chooseFile();
    void importData(const QString& path);
    void processData(); // the rows of the file read last
    QString ReadValue(int column) const;
    void cxSTOPClick();
    void cxImportAnotherClick();
    void cxDoneClick();

    qint64 processed() const { return m_processed; }
    qint64 duplicates() const { return m_duplicates; }
    qint64 added() const { return m_new; }
    int strayQuoteLines() const { return m_strayQuoteLines; }
    // A failed write stopped the import; the window waits to be closed by its frame.
    bool halted() const { return m_halted; }
    // How much work may stay uncommitted; a second by default.
    void setCommitInterval(qint64 ms) { m_commitEveryMs = ms; }
    bool isKnown(const QString& domain) const;

    QWidget* panProgress;
    QLabel *labFile, *labConfig, *labProcessed, *labDuplicates, *labNew, *labStrayQuotes,
        *labStrayQuotesCaption;
    QProgressBar* ProgressBar1;
    QPushButton *cxSTOP, *cxImportAnother, *cxDone;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void showCounters();
    void showEndState();
    void resetCounters();
    bool commitPoint(QString& error);
    void haltOnWriteError(const QString& error, bool keepOpenWork);
    struct Counts {
        qint64 processed = 0, duplicates = 0, added = 0;
    };
    QSet<QString> m_known;
    std::unique_ptr<QFile> m_file;
    std::unique_ptr<ReportReader> m_bytes;
    std::unique_ptr<CsvRecords> m_records;
    qint64 m_processed = 0, m_duplicates = 0, m_new = 0;
    int m_strayQuoteLines = 0;
    Counts m_committed;        // the counters as the last commit stored them
    QStringList m_uncommitted; // domains added to m_known since the last commit
    qint64 m_lastIdBefore = 0; // the campaign's highest ID before this file
    QString m_failedCommit;    // a commit outside the loop failed; the loop halts on it
    qint64 m_commitEveryMs = 1000;
    bool m_halted = false;
    bool m_running = false;
    bool m_stop = false;
    bool m_closePending = false;
};
