#include "Application.h"

#include "Platform.h"

#include <QIcon>

#include <exception>

namespace platform {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(applicationTitle());
    setApplicationDisplayName(applicationTitle());
    // Task bars show this icon, and match the windows to the installed desktop file by its name.
    setWindowIcon(QIcon(QStringLiteral(":/vantorel.svg")));
    setDesktopFileName(QStringLiteral("com.example.vantorel"));
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        reportUncaught(QString::fromUtf8(e.what()));
    } catch (...) {
        reportUncaught(QStringLiteral("Unknown error"));
    }
    return false;
}

} // namespace platform
