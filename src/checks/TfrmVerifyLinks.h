#pragma once

#include "BatchWindow.h"
#include "LinkVerifier.h"

#include <QStringList>

#include <functional>
#include <memory>

class QCheckBox;
class QLineEdit;
class QSpinBox;

// "Verify Live Links": the window over the live-link check; it asks the core and shows the result.
class TfrmVerifyLinks : public BatchWindow {
    Q_OBJECT
public:
    explicit TfrmVerifyLinks(Program& program, QWidget* parent = nullptr);
    ~TfrmVerifyLinks() override;

    // What the window works on, given by the main window each time it opens: the campaign, the
    // category names, the ticked categories of the main filter, and how to mark the campaign
    // modified. False when the window is not to open.
    bool prepare(TSQLiteDatabase* campaign, TSQLiteDatabase* management, const QStringList& tickedCategories,
                 std::function<void()> markModified);
    bool countLinks();
    void cxStartClick();
    void cxReportClick();
    void timNextSiteTimer() override;
    void cxDoneClick() { doneClick(); }

    FetchSettings fetch;
    const VerifyCounts& counts() const;
    int inFlight() const { return m_verifier ? m_verifier->inFlight() : 0; }

    QWidget* panStartBar;
    QLineEdit* txtTargetSite;
    QCheckBox* chkTickedOnly;
    QSpinBox* spnConnections;
    QPushButton *cxStart, *cxReport;
    QLabel *labChecked, *labToBeChecked, *labLive, *labNofollow, *labMissing, *labGone, *labBlocked,
        *labUnreachable;

protected:
    void stopRun() override;
    void abortRun() override;

private:
    QStringList categories() const; // those the run and the report cover; none: every category
    void showCounters();
    void linkDone();
    void runEnded(LinkVerifier::Outcome outcome);
    std::unique_ptr<LinkVerifier> m_verifier;
    TSQLiteDatabase* m_campaign = nullptr;
    TSQLiteDatabase* m_management = nullptr;
    QStringList m_ticked;
    std::function<void()> m_markModified;
    bool m_started = false;
};
