#pragma once

#include "BatchWindow.h"
#include "RankLookup.h"

#include <memory>

class QPlainTextEdit;

// "Lookup Alexa Rank": the window over the ranking lookup; it asks the core and shows the result.
class TfrmAlexa : public BatchWindow {
    Q_OBJECT
public:
    explicit TfrmAlexa(QWidget* parent = nullptr);
    ~TfrmAlexa() override;

    bool start(); // prepares a run; false when the window is not to open
    bool CountRecords();
    void timNextSiteTimer() override;
    void cxContinueClick() { doneClick(); }

    static QString defaultServiceAddress() { return RankLookup::defaultService(); }
    QString serviceAddress = defaultServiceAddress();
    FetchSettings fetch = RankLookup::defaultSettings();

    qint64 checked() const { return m_lookup ? m_lookup->checked() : 0; }
    qint64 toBeChecked() const { return m_lookup ? m_lookup->toBeChecked() : 0; }
    int inFlight() const { return m_lookup ? m_lookup->inFlight() : 0; }
    QLabel *labProcessed, *labToBeProcessed;
    QPlainTextEdit* memAlexaXML;

protected:
    void stopRun() override;
    void abortRun() override;

private:
    void showCounters();
    void runEnded(RankLookup::Outcome outcome);
    std::unique_ptr<RankLookup> m_lookup;
    bool m_started = false;
};
