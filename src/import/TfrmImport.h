#pragma once

#include "Importer.h"
#include "TfrmImportConfig.h"

#include "app/Program.h"
#include "platform/Dialog.h"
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
    TfrmImport(Program& program, TfrmImportConfig& configs, QWidget* parent = nullptr);

    void FormShowTimer();
    bool loadKnownDomains();
    void chooseFile();
    void importData(const QString& path);
    void processData(); // the rows of the file read last
    void cxSTOPClick();
    void cxImportAnotherClick();
    void cxDoneClick();

    qint64 processed() const { return m_counts.processed; }
    qint64 duplicates() const { return m_counts.duplicates; }
    qint64 added() const { return m_counts.added; }
    int strayQuoteLines() const { return m_strayQuoteLines; }
    // A failed write stopped the import; the window waits to be closed by its frame.
    bool halted() const { return m_halted; }
    // How much work may stay uncommitted; a second by default.
    void setCommitInterval(qint64 ms) { m_commitEveryMs = ms; }
    bool isKnown(const QString& domain) const { return m_importer && m_importer->isKnown(domain); }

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
    Program& m_program;
    TfrmImportConfig& m_configs;
    std::unique_ptr<importing::Importer> m_importer;
    importing::Counts m_counts;
    int m_strayQuoteLines = 0;
    qint64 m_commitEveryMs = 1000;
    bool m_halted = false;
    bool m_closePending = false;
};
