#pragma once

#include "app/Program.h"
#include "platform/Dialog.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QGridLayout;
class QVBoxLayout;
class TSQLiteDatabase;

// What the two batch checks share: one site per timer tick, STOP, CONTINUE and "Done".
class BatchWindow : public platform::Dialog {
    Q_OBJECT
public:
    BatchWindow(Program& program, const QString& caption, int intervalMs, QWidget* parent);

    void cxSTOPClick();
    void btnContinueClick();
    void doneClick() { close(); }
    virtual void timNextSiteTimer() = 0;
    bool running() const { return m_running; }

    QLabel* labURL;
    QProgressBar* ProgressBar1;
    QPushButton *cxSTOP, *btnContinue, *cxDone;
    QTimer* timNextSite;
    QWidget* panProgress;

protected:
    // What the run behind the window does on STOP and when the window closes.
    virtual void stopRun() {}
    virtual void abortRun() {}
    void closeEvent(QCloseEvent* e) override;
    QLabel* addCounter(const QString& caption, const QString& objectName, bool red = false);
    void finish();
    TSQLiteDatabase* campaignDb() const;
    qint64 countOf(const QString& sql) const;
    Program& m_program;
    QVBoxLayout* m_progressLayout;
    QGridLayout* m_counters;
    bool m_running = false;
    bool m_stopped = false;
};
