/*
 * Renders a campaign report to PDF in two steps: report::computeFigures gathers the figures from
 * the campaign and management databases, then report::writeReportPdf draws them. main starts a
 * QGuiApplication for this command so that drawing works without a display.
 */
#include "Commands.h"

#include "campaign/Campaign.h"
#include "db/SQLiteTable.h"
#include "report/CampaignFigures.h"
#include "report/ReportPdf.h"

#include <QFileInfo>

namespace cli {

ReportCommand::ReportCommand()
    : Command(QStringLiteral("report"),
              QStringLiteral("Writes a PDF report of a campaign: sites by category, the finder's and "
                             "the live-link check's verdicts, links over time, ranks and lost links.")) {}

QStringList ReportCommand::positionals() const {
    return {QStringLiteral("CAMPAIGN.vtc"), QStringLiteral("OUT.pdf")};
}

int ReportCommand::execute(const QCommandLineParser&, const QStringList& positional) {
    campaign::Campaign campaign;
    QString error = openExistingCampaign(campaign, positional[0]);
    if (!error.isEmpty())
        return fail(error);
    auto management = openManagement(&error);
    if (!management)
        return fail(error);
    report::CampaignFigures figures;
    try {
        // The campaign file's name without its extension, e.g. "shop" for "shop.vtc", is passed
        // along with both databases.
        figures = report::computeFigures(campaign.db(), management.get(),
                                         QFileInfo(positional[0]).completeBaseName());
    } catch (const ESQLiteException& e) {
        return fail(QStringLiteral("Error Reading from Database - please contact tech support.\r\n") +
                    e.message());
    }
    QString reason;
    if (!report::writeReportPdf(figures, positional[1], &reason))
        return fail(QStringLiteral("Unable to Write to File - please check File Permissions.\r\n") + reason +
                    QStringLiteral(": ") + positional[1]);
    // The summary reads back from the figures: the record count and the number of lost links.
    out() << "Sites: " << figures.records << Qt::endl << "Lost links: " << figures.lost.size() << Qt::endl;
    return Success;
}

} // namespace cli
