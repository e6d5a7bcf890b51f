/*
 * Builds the ribbon's Reports group and runs its Export Report command. addReportCommands creates
 * three actions through command(), places a CampaignOverview in a hidden dock on the window's
 * right, and keeps the overview action, the dock's visibility and the ribbon's toggle button in
 * step with each other. The returned ReportCommands is shared by the connected lambdas and deleted
 * when the window is destroyed. The campaign-file callable is called again at every use, so names
 * and exports follow whichever campaign is open at that moment. exportReport goes from the open
 * database to a file choice, then to computed figures, then to a written PDF, with a warning at
 * each point that can fail.
 */
#include "ReportCommands.h"

#include "CampaignFigures.h"
#include "CampaignOverview.h"
#include "ReportPdf.h"
#include "db/SQLiteTable.h"
#include "export/TfrmDisavow.h"
#include "platform/Icons.h"
#include "platform/Platform.h"
#include "platform/Ribbon.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QFileInfo>
#include <QMainWindow>
#include <QStyle>
#include <QToolButton>

namespace report {

namespace {

// Uses the platform's named icon when it has one, otherwise the Qt style's standard pixmap. The
// action's QObject parent is owner, so Qt deletes it with the window. The object name is the
// command name.
QAction* command(QObject* owner, const QString& name, const QString& caption,
                 QStyle::StandardPixmap fallback) {
    QIcon picture = platform::commandIcon(name);
    if (picture.isNull())
        picture = QApplication::style()->standardIcon(fallback);
    auto* a = new QAction(picture, caption, owner);
    a->setObjectName(name);
    a->setToolTip(caption);
    return a;
}

} // namespace

// completeBaseName drops only the last suffix, so "/x/acme.v2.cmp" gives "acme.v2". An empty path
// means the campaign was never saved.
QString campaignName(const QString& campaignFile) {
    return campaignFile.isEmpty() ? QStringLiteral("Untitled campaign")
                                  : QFileInfo(campaignFile).completeBaseName();
}

// Each failing step shows its warning and returns before any later step runs. The PDF is only
// written once the figures have been read.
void exportReport(QWidget* parent, Program& program, const QString& campaignFile) {
    auto& ui = platform::Ui::instance();
    TSQLiteDatabase* db = program.campaignDb();
    if (!db) {
        ui.warning(QStringLiteral(
            "Error Reading from Database - please contact tech support.\r\nNo campaign is open"));
        return;
    }
    const QString path = ui.saveFileName(parent, QStringLiteral("Export Report"),
                                         QStringLiteral("PDF File|*.pdf"), QStringLiteral("pdf"));
    // An empty path means the user left the file dialog without choosing.
    if (path.isEmpty())
        return;
    // The overwrite question is asked only for a file that already exists. Declining it leaves the
    // file untouched.
    if (QFileInfo::exists(path) && !ui.ask(QStringLiteral("Overwrite ") + path + QStringLiteral("?")))
        return;
    CampaignFigures figures;
    try {
        // Only SQLite errors are caught here. They become a warning, and the figures are never
        // used.
        figures = computeFigures(db, program.managementDb(), campaignName(campaignFile));
    } catch (const ESQLiteException& e) {
        ui.warning(QStringLiteral("Error Reading from Database - please contact tech support.\r\n") +
                   e.message());
        return;
    }
    QString reason;
    // writeReportPdf fills reason only on failure, and the message then names both the reason and
    // the path.
    if (!writeReportPdf(figures, path, &reason)) {
        ui.warning(QStringLiteral("Unable to Write to File - please check File Permissions.\r\n") + reason +
                   QStringLiteral(": ") + path);
        return;
    }
    ui.information(QStringLiteral("Report written to ") + path + QLatin1Char('.'));
}

ReportCommands* addReportCommands(QMainWindow& window, Program& program, platform::Ribbon& ribbon,
                                  std::function<QString()> campaignFile) {
    auto* c = new ReportCommands;
    c->dxOverview = command(&window, QStringLiteral("dxOverview"), QObject::tr("Campaign Overview"),
                            QStyle::SP_FileDialogInfoView);
    c->dxExportDisavow = command(&window, QStringLiteral("dxExportDisavow"),
                                 QObject::tr("Export Disavow File"), QStyle::SP_DialogDiscardButton);
    c->dxExportReport = command(&window, QStringLiteral("dxExportReport"), QObject::tr("Export Report"),
                                QStyle::SP_FileDialogDetailedView);

    // The overview sits beside the record view; it can be undocked to a screen of its own.
    c->overview = new CampaignOverview;
    // The lambdas hold program by reference and read the databases on each call, so the overview
    // always sees the current campaign. This means program must outlive the overview.
    c->overview->setCampaign([&program] { return program.campaignDb(); },
                             [&program] { return program.managementDb(); },
                             [campaignFile] { return campaignName(campaignFile()); });
    c->dock = new QDockWidget(QObject::tr("Campaign Overview"), &window);
    c->dock->setObjectName(QStringLiteral("dockOverview"));
    c->dock->setWidget(c->overview);
    c->dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                         QDockWidget::DockWidgetFloatable);
    window.addDockWidget(Qt::RightDockWidgetArea, c->dock);
    // The dock starts hidden, which matches the overview action's initial unchecked state.
    c->dock->hide();
    c->dxOverview->setCheckable(true);
    // The 520-point width is applied only the first time the dock is shown docked. A floating show
    // leaves sized false, so the first docked show still gets the width.
    QObject::connect(c->dxOverview, &QAction::toggled, c->dock, [c, &window](bool on) {
        c->dock->setVisible(on);
        // Wide enough for the category names the first time; the user's width after that.
        if (on && !c->sized && !c->dock->isFloating()) {
            c->sized = true;
            window.resizeDocks({c->dock}, {520}, Qt::Horizontal);
        }
    });
    // isHidden is read rather than the signal's argument. A dock that is tabbed behind another
    // reports invisible but is not hidden, so it stays checked. setChecked with an unchanged value
    // emits no toggled, so the two connections do not loop.
    QObject::connect(c->dock, &QDockWidget::visibilityChanged, c->dxOverview, [c](bool) {
        // Closed by its own button, or tabbed away: the ribbon's button says whether it is open.
        c->dxOverview->setChecked(!c->dock->isHidden());
    });

    // The disavow form is created once, as a child of the window, and findChild finds it on later
    // triggers. It is shown modally only when prepare() returns true.
    QObject::connect(c->dxExportDisavow, &QAction::triggered, &window, [&window, &program, campaignFile] {
        platform::guarded([&] {
            auto* w = window.findChild<TfrmDisavow*>();
            if (!w)
                w = new TfrmDisavow(
                    program, [campaignFile] { return campaignName(campaignFile()); }, &window);
            if (w->prepare())
                platform::Ui::instance().showModal(w);
        });
    });
    // campaignFile() is evaluated when the command fires, not when it is connected.
    QObject::connect(c->dxExportReport, &QAction::triggered, &window, [&window, &program, campaignFile] {
        platform::guarded([&] { exportReport(&window, program, campaignFile()); });
    });
    ribbon.addGroup(QObject::tr("Reports"), {c->dxOverview, c->dxExportDisavow, c->dxExportReport});
    // The ribbon's button shows whether the overview is open.
    if (auto* b = ribbon.findChild<QToolButton*>(QStringLiteral("dxOverviewButton"))) {
        b->setCheckable(true);
        // The button follows the action's toggled signal. The action itself is driven by the
        // button and by the dock's visibilityChanged.
        QObject::connect(c->dxOverview, &QAction::toggled, b, &QToolButton::setChecked);
    }
    // Owned by the window: the commands live as long as it does.
    QObject::connect(&window, &QObject::destroyed, [c] { delete c; });
    // The pointer dangles once the window is destroyed.
    return c;
}

} // namespace report
