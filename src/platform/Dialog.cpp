/*
 * Sends Escape to rejectRequested(), except while closeEvent runs, when reject() hides the window
 * as QDialog does.
 */
#include "Dialog.h"

#include <QCloseEvent>
#include <QPushButton>

namespace platform {

void Dialog::reject() {
    if (m_closing)
        QDialog::reject();
    else
        rejectRequested();
}

void Dialog::setEnterButton(QPushButton* save) {
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);
    save->setDefault(true);
}

void Dialog::closeEvent(QCloseEvent* e) {
    // Held only while QDialog closes, so the reject() it calls passes through.
    m_closing = true;
    QDialog::closeEvent(e);
    m_closing = false;
}

} // namespace platform
