#pragma once

#include "BatchWindow.h"
#include "RankListLookup.h"
#include "RankLookup.h"

#include <QThreadPool>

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

    qint64 checked() const { return m_list ? m_listChecked : m_lookup ? m_lookup->checked() : 0; }
    qint64 toBeChecked() const { return m_list ? m_listToBeChecked : m_lookup ? m_lookup->toBeChecked() : 0; }
    // The run ranks from the loaded rank list, not the service.
    bool fromList() const { return m_list != nullptr; }
    // The time one tick of a run from a list may take.
    static constexpr int kListTickMs = 30;
    // Sites asked and not yet written; for a list, 1 while a step is under way.
    int inFlight() const { return m_list ? (m_step ? 1 : 0) : m_lookup ? m_lookup->inFlight() : 0; }
    QLabel *labProcessed, *labToBeProcessed;
    QPlainTextEdit* memAlexaXML;

protected:
    void stopRun() override;
    void abortRun() override;

private:
    void showCounters();
    void runEnded(RankLookup::Outcome outcome);
    void listTick();
    struct ListStep;
    void listStepped(std::shared_ptr<ListStep> step, bool closing);
    std::unique_ptr<RankLookup> m_lookup;
    std::unique_ptr<RankListLookup> m_list;
    // A step of the list runs on the pool: its transaction ends with the disk's flush, which a
    // busy disk may take a second over. The window shows the counters as of the last step.
    QThreadPool m_listPool;
    std::shared_ptr<ListStep> m_step; // the step under way
    qint64 m_listChecked = 0, m_listToBeChecked = 0;
    bool m_started = false;
};
