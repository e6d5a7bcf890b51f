#include "ScriptedUi.h"

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

// Polls pred, handling events for up to 20 ms and then sleeping 1 ms on each turn. A script
// running inside showModal therefore still lets the program's timers and callbacks run. Returns
// false once more than ms have passed.
bool waitFor(const std::function<bool()>& pred, int ms) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

std::vector<ScriptedUi::Shown> ScriptedUi::take() {
    std::vector<Shown> out;
    // Swapping leaves m_shown empty, so the next take() returns only what was shown after this
    // one.
    out.swap(m_shown);
    return out;
}

QStringList ScriptedUi::takeTexts() {
    QStringList out;
    for (const Shown& s : take())
        out << s.text;
    return out;
}

platform::Answer ScriptedUi::showMessage(platform::MsgKind kind, const QString& text, Buttons buttons) {
    using platform::Answer;
    m_shown.push_back({kind, text});
    // A plain notice needs no script: it counts as Yes and uses no queued answer.
    if (buttons == Buttons::Ok)
        return Answer::Yes;
    // Recorded before the queue is checked, so a question that offered Cancel is listed even when
    // it was not expected.
    if (buttons == Buttons::YesNoCancel)
        threeWayQuestions << text;
    if (m_answers.empty()) {
        ADD_FAILURE() << "unexpected question: " << text.toStdString();
        // With nothing queued, the result is Cancel where it was offered and No otherwise.
        return buttons == Buttons::YesNoCancel ? Answer::Cancel : Answer::No;
    }
    const Answer a = m_answers.front();
    m_answers.pop_front();
    // A Cancel queued for a two-button question is still taken off the queue, so later answers
    // stay in step. It is reported and turned into No.
    if (a == Answer::Cancel && buttons != Buttons::YesNoCancel) {
        ADD_FAILURE() << "Cancel scripted for a Yes/No question: " << text.toStdString();
        return Answer::No;
    }
    return a;
}

QString ScriptedUi::askFileName(bool, QWidget*, const QString& title, const QString& filter, const QString&,
                                const QString& start) {
    fileTitles << title;
    fileFilters << filter;
    fileStarts << start;
    if (m_files.empty()) {
        ADD_FAILURE() << "unexpected file dialog: " << title.toStdString();
        return QString();
    }
    const QString f = m_files.front();
    m_files.pop_front();
    return f;
}

void ScriptedUi::showModal(QDialog* dialog) {
    modals << dialog->objectName();
    // Shown modeless, so this call returns to run the script instead of entering a nested modal
    // loop.
    dialog->setModal(false);
    dialog->show();
    for (auto it = m_modal.begin(); it != m_modal.end(); ++it) {
        // An empty name matches any window. Only the first match runs and is removed, so scripts
        // for repeated showings run in the order they were queued.
        if (it->first.isEmpty() || it->first == dialog->objectName()) {
            // Taken out of the deque before it runs, so a script that queues further scripts
            // cannot invalidate this iterator.
            auto script = std::move(it->second);
            m_modal.erase(it);
            script(dialog);
            break;
        }
    }
    // The window must close within waitFor's default of 10 s. Otherwise the failure is recorded
    // and the window is hidden, so the test can go on.
    if (!waitFor([dialog] { return !dialog->isVisible(); })) {
        ADD_FAILURE() << "window stayed open: " << dialog->objectName().toStdString();
        dialog->hide();
    }
}

bool ScriptedUi::shellOpen(const QString& target) {
    opened << target;
    return shellResult;
}

void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
void PrintTo(const QStringList& l, std::ostream* os) {
    *os << "{";
    for (const QString& s : l)
        *os << " \"" << s.toStdString() << '"';
    *os << " }";
}
