// A record whose fields hold 20 MB each: refreshing the site list and showing the site must stay
// well under a second, and the editable boxes must still hold the whole stored value.
#include "BenchUi.h"
#include "app/Forms.h"
#include "app/Program.h"
#include "db/SQLiteTable.h"
#include "review/RecordView.h"
#include "review/SiteListModel.h"
#include "review/SiteListView.h"
#include "platform/Application.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::Application app(argc, argv);
    QTemporaryDir dir;
    BenchUi ui;
    startProgram(dir.path(), ui);
    review::SiteListView* list = forms().siteList;
    review::RecordView* record = forms().recordView;
    QWidget* window = list->window();
    TSQLiteDatabase* db = forms().program->campaignDb();
    window->show();
    const qsizetype size = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLongLong() : 20 * 1024 * 1024;
    const QString huge = QString(size, QLatin1Char('a'));
    db->RunStatement(
        QStringLiteral(
            "INSERT INTO links (SourceURL,SourceDomain,Description,AnchorText,DestinationURL,Notes,LiveURL,"
            "Category,Alexa,Backlinks,FoundKeyText) VALUES (?,?,?,?,?,?,?,1,50000001,-1,-1)"),
        {huge, huge, huge, huge, huge, huge, huge});
    list->TotalRecordCount = list->countRecords();
    const double refresh = timeMs([&] {
        list->showFilteredRecords();
        QCoreApplication::processEvents();
    });
    const double show = timeMs([&] {
        // As a click on the first row: the main window shows the site on the list's signal.
        list->lstDomains->setCurrentIndex(list->domainsModel->index(0));
        window->repaint();
        QCoreApplication::processEvents();
    });
    // Save with nothing edited must write the stored values back whole.
    record->lstSiteCategory->setCurrentRow(0);
    record->cxSave->click();
    auto t = db->RunQuery(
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
