// A record whose fields hold 20 MB each: refreshing the site list and showing the site must stay
// well under a second, and the editable boxes must still hold the whole stored value.
#include "BenchUi.h"
#include "app/Forms.h"
#include "app/TfrmMain.h"
#include "platform/Application.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::Application app(argc, argv);
    QTemporaryDir dir;
    BenchUi ui;
    startProgram(dir.path(), ui);
    TfrmMain* main = forms().frmMain;
    main->show();
    const qsizetype size = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLongLong() : 20 * 1024 * 1024;
    const QString huge = QString(size, QLatin1Char('a'));
    main->campaignDb()->RunStatement(
        QStringLiteral(
            "INSERT INTO links (SourceURL,SourceDomain,Description,AnchorText,DestinationURL,Notes,LiveURL,"
            "Category,Alexa,Backlinks,FoundKeyText) VALUES (?,?,?,?,?,?,?,1,50000001,-1,-1)"),
        {huge, huge, huge, huge, huge, huge, huge});
    main->TotalRecordCount = main->countRecords();
    const double refresh = timeMs([&] {
        main->showFilteredRecords();
        QCoreApplication::processEvents();
    });
    const double show = timeMs([&] {
        main->selectSite(0);
        main->lstDomainsClick();
        main->repaint();
        QCoreApplication::processEvents();
    });
    // Save with nothing edited must write the stored values back whole.
    main->lstSiteCategory->setCurrentRow(0);
    main->cxSaveClick();
    auto t = main->campaignDb()->RunQuery(
        QStringLiteral("SELECT length(Notes) AS n, length(LiveURL) AS l FROM links"));
    const bool whole =
        t->FieldInteger(QStringLiteral("n")) == size && t->FieldInteger(QStringLiteral("l")) == size;
    std::printf(
        "%lld characters in every text field: refresh %.0f ms, show the site %.0f ms (goal: together under "
        "1000 ms); stored values whole after a save: %s\n",
        static_cast<long long>(size), refresh, show, whole ? "yes" : "NO");
    destroyForms();
    return whole ? 0 : 1;
}
