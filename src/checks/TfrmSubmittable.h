#pragma once

#include "BatchWindow.h"
#include "Finder.h"

#include <QStringList>

#include <memory>

class QPlainTextEdit;
class QSpinBox;

// "Find Submittable Sites": the window over the finder; it asks the core and shows the result.
class TfrmSubmittable : public BatchWindow {
    Q_OBJECT
public:
    explicit TfrmSubmittable(Program& program, QWidget* parent = nullptr);
    ~TfrmSubmittable() override;

    bool prepare(); // false when the window is not to open
    void loadKeyPhrases();
    void saveKeyPhrases();
    bool CountRecords();
    void cxStartClick();
    void cxResetClick();
    void timNextSiteTimer() override;
    void cxDoneClick() { doneClick(); }
    QStringList phrases() const;

    static QString phraseFilePath();
    // The engine's settings for a run; the connections come from the window's spin box.
    FetchSettings fetch;
    bool edited = false;

    qint64 checked() const { return counts().checked; }
    qint64 toBeChecked() const { return counts().toBeChecked; }
    qint64 found() const { return counts().found; }
    qint64 notFound() const { return counts().notFound; }
    qint64 errors() const { return counts().errors; }
    int inFlight() const { return m_finder ? m_finder->inFlight() : 0; }
    QString lastPage() const { return m_finder ? m_finder->lastPage() : QString(); }

    QPlainTextEdit* memKeyText;
    QWidget* panStartBar;
    QPushButton *cxReset, *cxStart;
    QSpinBox* spnConnections;
    QLabel *labProcessed, *labToBeProcessed, *labKeyPhraseFound, *labKeyPhraseNotFound, *labErrors;

protected:
    void stopRun() override;
    void abortRun() override;

private:
    const FinderCounts& counts() const;
    void showCounters();
    void siteDone();
    void runEnded(Finder::Outcome outcome);
    std::unique_ptr<Finder> m_finder;
    bool m_loading = false;
    bool m_started = false;   // the first tick starts the run, later ones continue it
    QStringList m_runPhrases; // fixed for the run: the box is disabled from Start on
};
