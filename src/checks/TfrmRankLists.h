#pragma once

#include "platform/Dialog.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// "Rank Lists": the list loaded now, loading and removing one, and the ranking service's
// address. A view over ranklist; it keeps no state of its own beyond the load under way.
class TfrmRankLists : public platform::Dialog {
    Q_OBJECT
public:
    TfrmRankLists(const QString& dataDir, const QString& configDir, QWidget* parent = nullptr);

    void cxLoadClick();
    void cxRemoveClick();
    void cxSTOPClick() { m_stopRequested = true; }
    void ShowList();
    bool loading() const { return m_loading; }

    QLabel *labKind, *labFileName, *labDomains, *labLoaded;
    QPushButton *cxLoad, *cxRemove, *cxSTOP, *cxDone;
    QProgressBar* ProgressBar1;
    QLineEdit* txtService;

protected:
    void rejectRequested() override;
    void closeEvent(QCloseEvent* e) override;

private:
    QString m_dataDir; // ranks.db
    QString m_configDir;
    bool m_loading = false;
    bool m_stopRequested = false;
};
