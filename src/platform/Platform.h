#pragma once

#include "Paths.h"

#include <QString>
#include <functional>

class QDialog;
class QFileDialog;
class QUrl;
class QWidget;

namespace platform {

enum class MsgKind { Warning, Information, Confirmation, Error };
enum class Answer { Yes, No, Cancel };

// Everything the program asks of the desktop goes through this one interface, so that the
// test suite can script the user's answers and record what the program showed.
class Ui {
public:
    virtual ~Ui() = default;

    static Ui& instance();
    // Installs a replacement (the test double); nullptr restores the desktop implementation.
    static void install(Ui* ui);

    void warning(const QString& text) { showMessage(MsgKind::Warning, text, Buttons::Ok); }
    void information(const QString& text) { showMessage(MsgKind::Information, text, Buttons::Ok); }
    // A confirmation-kind box that only informs (an OK button).
    void confirmation(const QString& text) { showMessage(MsgKind::Confirmation, text, Buttons::Ok); }
    void error(const QString& text) { showMessage(MsgKind::Error, text, Buttons::Ok); }
    // Yes and No; true on Yes.
    bool ask(const QString& text, MsgKind kind = MsgKind::Confirmation) {
        return showMessage(kind, text, Buttons::YesNo) == Answer::Yes;
    }
    // Yes, No and Cancel; Escape or closing the box is Cancel, so one key never loses work.
    Answer askYesNoCancel(const QString& text) {
        return showMessage(MsgKind::Confirmation, text, Buttons::YesNoCancel);
    }

    // Filters are written "Description|*.ext"; a name typed without an extension gets defaultExt.
    // The dialog starts in the folder last chosen for the filter's first kind of file (its
    // description); a save dialog given a proposed path starts on that file instead.
    QString openFileName(QWidget* parent, const QString& title, const QString& filter, const QString& defaultExt);
    QString saveFileName(QWidget* parent, const QString& title, const QString& filter, const QString& defaultExt,
                         const QString& proposed = QString());

    // Shows a window modally and returns when it has been closed.
    virtual void showModal(QDialog* dialog) = 0;
    // Opens a document, URL or mail address with its registered program; false when that failed.
    virtual bool shellOpen(const QString& target) = 0;

    virtual void setClipboardText(const QString& text) = 0;
    virtual QString clipboardText() = 0;

    // Lets pending window events be handled from inside a long piece of work.
    virtual void processEvents();
    // Repaints only: no user input is handled.
    virtual void repaintPending();
    virtual void setBusyCursor(bool busy);

protected:
    enum class Buttons { Ok, YesNo, YesNoCancel };
    // OK answers Yes.
    virtual Answer showMessage(MsgKind kind, const QString& text, Buttons buttons) = 0;
    // defaultExt is given without its dot; the dialog itself adds it to a name typed without one.
    // start: the folder or the file the dialog starts on; empty for the desktop's choice.
    virtual QString askFileName(bool save, QWidget* parent, const QString& title, const QString& qtFilter,
                                const QString& defaultExt, const QString& start) = 0;
};

// The desktop implementation on Qt's own dialogs and services.
class DesktopUi : public Ui {
public:
    void showModal(QDialog* dialog) override;
    bool shellOpen(const QString& target) override;
    void setClipboardText(const QString& text) override;
    QString clipboardText() override;

protected:
    Answer showMessage(MsgKind kind, const QString& text, Buttons buttons) override;
    QString askFileName(bool save, QWidget* parent, const QString& title, const QString& qtFilter,
                        const QString& defaultExt, const QString& start) override;
};

// The file dialog the desktop shows; Qt's own, so that the default extension applies to a typed name
// before the dialog checks that the file exists.
QFileDialog* createFileDialog(bool save, QWidget* parent, const QString& title, const QString& qtFilter,
                              const QString& defaultExt, const QString& start = QString());

QString qtFilter(const QString& filter);
QString applyDefaultExtension(const QString& fileName, const QString& defaultExt);
QUrl urlForTarget(const QString& target);


// Runs fn and turns an escaping exception into the application's general error box.
void guarded(const std::function<void()>& fn);
void reportUncaught(const QString& message);

} // namespace platform
