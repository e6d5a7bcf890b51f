#include "Platform.h"

#include "RecentFolders.h"

#include "Icons.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

#include <exception>
#include <memory>

namespace platform {

namespace {
DesktopUi& desktop() {
    static DesktopUi ui;
    return ui;
}
Ui* g_ui = nullptr;
} // namespace

Ui& Ui::instance() { return g_ui ? *g_ui : desktop(); }
void Ui::install(Ui* ui) { g_ui = ui; }

QString qtFilter(const QString& filter) {
    // "Vantorel Campaigns|*.vtc" becomes "Vantorel Campaigns (*.vtc)".
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                   QStringLiteral(")");
    return out.join(QStringLiteral(";;"));
}

QString applyDefaultExtension(const QString& fileName, const QString& defaultExt) {
    if (fileName.isEmpty() || defaultExt.isEmpty())
        return fileName;
    QString ext = defaultExt;
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    if (QFileInfo(fileName).suffix().isEmpty())
        return fileName + QLatin1Char('.') + ext;
    return fileName;
}

namespace {
QString bareExtension(const QString& ext) { return ext.startsWith(QLatin1Char('.')) ? ext.mid(1) : ext; }
// The kind of file a dialog is for: its filter's first description ("Vantorel Campaigns",
// "CSV Files" for reports read, "CSV File" for files written).
QString fileKind(const QString& filter) { return filter.section(QLatin1Char('|'), 0, 0).trimmed(); }
} // namespace

QString Ui::openFileName(QWidget* parent, const QString& title, const QString& filter, const QString& defaultExt) {
    const QString kind = fileKind(filter);
    const QString name = applyDefaultExtension(
        askFileName(false, parent, title, qtFilter(filter), bareExtension(defaultExt), recentFolder(kind)),
        defaultExt);
    rememberFolder(kind, name);
    return name;
}

QString Ui::saveFileName(QWidget* parent, const QString& title, const QString& filter, const QString& defaultExt,
                         const QString& proposed) {
    const QString kind = fileKind(filter);
    const QString start = proposed.isEmpty() ? recentFolder(kind) : proposed;
    const QString name = applyDefaultExtension(
        askFileName(true, parent, title, qtFilter(filter), bareExtension(defaultExt), start), defaultExt);
    rememberFolder(kind, name);
    return name;
}

void Ui::processEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void Ui::repaintPending() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
}

void Ui::setBusyCursor(bool busy) {
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

QUrl urlForTarget(const QString& target) {
    if (target.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        return QUrl(target);
    if (QFileInfo::exists(target))
        return QUrl::fromLocalFile(target);
    // Reports store addresses without a scheme ("example.org/page"); the browser needs one.
    return QUrl::fromUserInput(target);
}

Answer DesktopUi::showMessage(MsgKind kind, const QString& text, Buttons buttons) {
    QMessageBox::Icon icon = QMessageBox::Warning;
    QString picture = QStringLiteral("dialog-warning");
    switch (kind) {
    case MsgKind::Warning: break;
    case MsgKind::Information:
        icon = QMessageBox::Information;
        picture = QStringLiteral("dialog-information");
        break;
    case MsgKind::Confirmation:
        icon = QMessageBox::Question;
        picture = QStringLiteral("dialog-question");
        break;
    case MsgKind::Error:
        icon = QMessageBox::Critical;
        picture = QStringLiteral("dialog-error");
        break;
    }
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox::StandardButtons standard = QMessageBox::Ok;
    if (buttons == Buttons::YesNo)
        standard = QMessageBox::Yes | QMessageBox::No;
    else if (buttons == Buttons::YesNoCancel)
        standard = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    // A window that stays above all others (the splash during the start-up) would hide the box under a
    // window manager, and the program would seem to hang: the box then belongs to it and stays on top too.
    QWidget* owner = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
    // A window on its way off the screen (the splash closing) would take the box with it.
    if (owner && !owner->isVisible())
        owner = nullptr;
    bool onTop = false;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
            owner = w;
            onTop = true;
            break;
        }
    }
    QMessageBox box(icon, applicationTitle(), shown, standard, owner);
    if (onTop)
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (buttons == Buttons::YesNoCancel)
        box.setEscapeButton(QMessageBox::Cancel);
    // The program's own icon family, not the style's pictures; the kind stays for accessibility.
    const QIcon family = messageIcon(picture);
    if (!family.isNull())
        box.setIconPixmap(family.pixmap(QSize(48, 48), box.devicePixelRatioF()));
    // A box closed by anything but one of its buttons gives the answer that changes nothing.
    switch (box.exec()) {
    case QMessageBox::Yes:
    case QMessageBox::Ok: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return buttons == Buttons::YesNo ? Answer::No : buttons == Buttons::Ok ? Answer::Yes : Answer::Cancel;
    }
}

QFileDialog* createFileDialog(bool save, QWidget* parent, const QString& title, const QString& filter,
                              const QString& defaultExt, const QString& start) {
    // A folder opens the dialog in it; a file opens it in the file's folder with the name filled in.
    auto* dialog = new QFileDialog(parent, title, start, filter);
    dialog->setObjectName(QStringLiteral("fileDialog"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The program asks its own overwrite question.
    if (save)
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->setDefaultSuffix(defaultExt);
    return dialog;
}

QString DesktopUi::askFileName(bool save, QWidget* parent, const QString& title, const QString& filter,
                               const QString& defaultExt, const QString& start) {
    std::unique_ptr<QFileDialog> dialog(createFileDialog(save, parent, title, filter, defaultExt, start));
    if (dialog->exec() != QDialog::Accepted)
        return QString();
    const QStringList files = dialog->selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

void DesktopUi::showModal(QDialog* dialog) { dialog->exec(); }

bool DesktopUi::shellOpen(const QString& target) { return QDesktopServices::openUrl(urlForTarget(target)); }

void DesktopUi::setClipboardText(const QString& text) { QGuiApplication::clipboard()->setText(text); }
QString DesktopUi::clipboardText() { return QGuiApplication::clipboard()->text(); }


void reportUncaught(const QString& message) { Ui::instance().error(message); }

void guarded(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        reportUncaught(QString::fromUtf8(e.what()));
    } catch (...) {
        reportUncaught(QStringLiteral("Unknown error"));
    }
}

} // namespace platform
