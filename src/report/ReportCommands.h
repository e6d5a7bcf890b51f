#pragma once

#include "app/Program.h"

#include <QString>

#include <functional>

class QAction;
class QDockWidget;
class QMainWindow;
class QWidget;

namespace platform {
class Ribbon;
}

namespace report {

class CampaignOverview;

// The ribbon's "Reports" group: the campaign overview beside the record view, the disavow file and
// the PDF report. campaignFile gives the open campaign's file (empty while it was never saved).
struct ReportCommands {
    QAction *dxOverview = nullptr, *dxExportDisavow = nullptr, *dxExportReport = nullptr;
    QDockWidget* dock = nullptr;
    CampaignOverview* overview = nullptr;
    bool sized = false; // the dock got its first width
};
ReportCommands* addReportCommands(QMainWindow& window, Program& program, platform::Ribbon& ribbon,
                                  std::function<QString()> campaignFile);

// The campaign's name in what the user hands on: the file's name without its extension.
QString campaignName(const QString& campaignFile);

// "Export Report": asks for a PDF file and writes the campaign's report to it.
void exportReport(QWidget* parent, Program& program, const QString& campaignFile);

} // namespace report
