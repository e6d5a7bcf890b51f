#pragma once

#include <QDialog>

class QPushButton;

namespace platform {

// A window whose Escape, close button and Done all take one path: closeEvent. QDialog's reject()
// would only hide the window and skip whatever the window does when it closes.
class Dialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;
    void reject() override;

protected:
    // Escape: an editor asks its Cancel question here; any other window closes.
    virtual void rejectRequested() { close(); }
    // Enter in a one-line entry confirms save; no other button of the window takes Enter.
    void setEnterButton(QPushButton* save);
    void closeEvent(QCloseEvent* e) override;

private:
    bool m_closing = false;
};

} // namespace platform
