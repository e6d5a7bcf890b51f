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
    // The rows of the file read last, counted on from what the archive's earlier files counted.
    importing::Importer::Outcome processData();
    void cxSTOPClick();
    void cxImportAnotherClick();
    void cxDoneClick();

    qint64 processed() const { return m_counts.processed; }
    qint64 duplicates() const { return m_counts.duplicates; }
    qint64 added() const { return m_counts.added; }
    qint64 lost() const { return m_counts.lost; }
    int strayQuoteLines() const { return m_strayQuoteLines; }
    int cutLines() const { return m_cutLines; }
    // The files of the last ZIP archive that held no report the import recognises.
    QStringList passedOver() const { return m_passedOver; }
    // A failed write stopped the import; the window waits to be closed by its frame.
    bool halted() const { return m_halted; }
    // How much work may stay uncommitted; a second by default.
    void setCommitInterval(qint64 ms) { m_commitEveryMs = ms; }
    bool isKnown(const QString& domain) const { return m_importer && m_importer->isKnown(domain); }

    QWidget* panProgress;
    QLabel *labFile, *labConfig, *labProcessed, *labDuplicates, *labNew, *labStrayQuotes,
        *labStrayQuotesCaption, *labLost, *labLostCaption, *labCut, *labCutCaption, *labPassedOver;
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
    void importArchive(const QString& path, importing::Importer::Opened opened, QString header);
    Program& m_program;
    TfrmImportConfig& m_configs;
    std::unique_ptr<importing::Importer> m_importer;
    importing::Counts m_counts;
    // What the files of an archive read before the current one counted.
    importing::Counts m_base;
    int m_baseStray = 0, m_baseCut = 0;
    int m_strayQuoteLines = 0, m_cutLines = 0;
    QStringList m_passedOver;
    qint64 m_commitEveryMs = 1000;
    bool m_halted = false;
    bool m_closePending = false;
};
