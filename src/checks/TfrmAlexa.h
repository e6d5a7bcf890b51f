#pragma once

#include "BatchWindow.h"
#include "RankListLookup.h"
#include "RankLookup.h"

#include <memory>

class QPlainTextEdit;

// "Lookup Alexa Rank": the window over the ranking lookup; it asks the core and shows the result.
class TfrmAlexa : public BatchWindow {
    Q_OBJECT
public:
    explicit TfrmAlexa(Program& program, QWidget* parent = nullptr);
    ~TfrmAlexa() override;

    bool start(); // prepares a run; false when the window is not to open
    bool CountRecords();
    void timNextSiteTimer() override;
    void cxContinueClick() { doneClick(); }

    static QString defaultServiceAddress() { return RankLookup::defaultService(); }
    QString serviceAddress = defaultServiceAddress();
    FetchSettings fetch = RankLookup::defaultSettings();

    qint64 checked() const { return m_list ? m_list->checked() : m_lookup ? m_lookup->checked() : 0; }
    qint64 toBeChecked() const { return m_list ? m_list->toBeChecked() : m_lookup ? m_lookup->toBeChecked() : 0; }
    // The run ranks from the loaded rank list, not the service.
    bool fromList() const { return m_list != nullptr; }
    // The time one tick of a run from a list may take.
    static constexpr int kListTickMs = 30;
    int inFlight() const { return m_lookup ? m_lookup->inFlight() : 0; }
    QLabel *labProcessed, *labToBeProcessed;
    QPlainTextEdit* memAlexaXML;

protected:
    void stopRun() override;
    void abortRun() override;

private:
    void showCounters();
    void runEnded(RankLookup::Outcome outcome);
    void listTick();
    std::unique_ptr<RankLookup> m_lookup;
    std::unique_ptr<RankListLookup> m_list;
    bool m_started = false;
};
