#include "Paths.h"

#include <QCoreApplication>
#include <QDir>

namespace platform {

namespace {
QString g_appDir;
} // namespace

QString appDir() {
    if (g_appDir.isEmpty()) {
        g_appDir = QCoreApplication::applicationDirPath();
        if (!g_appDir.endsWith(QLatin1Char('/')))
            g_appDir += QLatin1Char('/');
    }
    return g_appDir;
}

void setAppDir(const QString& dir) {
    g_appDir = QDir::cleanPath(dir);
    if (!g_appDir.endsWith(QLatin1Char('/')))
        g_appDir += QLatin1Char('/');
}

QString applicationTitle() {
    return QStringLiteral("Vantorel");
}

} // namespace platform
