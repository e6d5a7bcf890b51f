#include "app/Forms.h"
#include "app/SingleInstance.h"
#include "app/TfrmMain.h"
#include "campaign/CampaignSchema.h"
#include "platform/Application.h"
#include "platform/Platform.h"
#include "platform/Skin.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QUrl>

namespace {

// The campaign file a file manager or a shell gives ("vantorel FILE.vtc"), made absolute against
// this process's working folder, since a running program that takes it over has a folder of its own.
QString campaignArgument(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.isEmpty() || arg.startsWith(QLatin1Char('-')))
            continue;
        if (arg.startsWith(QLatin1String("file:")))
            arg = QUrl(arg).toLocalFile();
        return QDir::cleanPath(QFileInfo(QDir::current(), arg).absoluteFilePath());
    }
    return QString();
}

} // namespace

int main(int argc, char** argv) {
    platform::Application app(argc, argv);
    platform::applyBlackSkin(app);
    // With nowhere to keep its files the program says so once and ends.
    if (const QString problem = platform::folderProblem(); !problem.isEmpty()) {
        platform::Ui::instance().warning(problem);
        return 1;
    }
    const QString file = campaignArgument(argc, argv);

    SingleInstance instance(QFileInfo(campaign::workingCopyPath()).absolutePath());
    switch (instance.start(file)) {
    case SingleInstance::Start::First: break;
    case SingleInstance::Start::HandedOn: return 0;
    case SingleInstance::Start::Refused:
        platform::Ui::instance().warning(instance.message());
        return 1;
    }

    createForms();
    TfrmMain* main = forms().frmMain;
    QObject::connect(&instance, &SingleInstance::requested, main,
                     [main](const QString& path) { platform::guarded([main, &path] { main->openFromOutside(path); }); });
    if (!file.isEmpty())
        main->openFromOutside(file);
    // Without a window manager a maximized window keeps its design size; fill the screen then.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        main->setGeometry(screen->availableGeometry());
    main->showMaximized();
    // The start-up runs on the first activation; a desktop without a window manager may
    // never activate the window, so it is also started once the event loop runs.
    QTimer::singleShot(0, main, [main] { main->FormActivate(); });
    const int rc = app.exec();
    destroyForms();
    return rc;
}
