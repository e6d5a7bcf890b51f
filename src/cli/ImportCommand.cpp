#include "Commands.h"

#include "campaign/Campaign.h"
#include "campaign/CampaignLock.h"
#include "db/SQLiteTable.h"
#include "import/Importer.h"

#include <QFileInfo>

namespace cli {

ImportCommand::ImportCommand()
    : Command(QStringLiteral("import"),
              QStringLiteral("Imports backlink reports into a campaign, one record per "
                             "linking domain it does not hold yet.")) {}

QStringList ImportCommand::positionals() const {
    return {QStringLiteral("CAMPAIGN.vtc"), QStringLiteral("REPORT...")};
}

int ImportCommand::execute(const QCommandLineParser&, const QStringList& positional) {
    QString error;
    auto management = openManagement(&error);
    if (!management)
        return fail(error);
    // Held until the command ends, so that the window cannot open or save the file meanwhile.
    campaign::CampaignLock lock(positional[0]);
    if (!lock.acquire())
        return fail(lock.message());
    campaign::Campaign campaign;
    error = openCampaign(campaign, positional[0]);
    if (!error.isEmpty())
        return fail(error);
    importing::Importer importer(*campaign.db());
    try {
        importer.loadKnownDomains();
    } catch (const ESQLiteException& e) {
        return fail(QStringLiteral("Error reading from Database - please contact tech support.\r\n") +
                    e.message());
    }
    const QString readError = QStringLiteral(
        "Error Reading File - please ensure it is not open in another application (e.g. Excel)");
    for (const QString& report : positional.mid(1)) {
        out() << report << Qt::endl;
        QString header;
        switch (importer.open(report, &header)) {
        case importing::Importer::Opened::Unreadable:
            return fail(readError + QStringLiteral(": ") + report);
        case importing::Importer::Opened::Empty:
            return fail(QStringLiteral("File is empty, please try another"));
        case importing::Importer::Opened::EmptyHeader:
            return fail(QStringLiteral("File Header is empty, please try another"));
        case importing::Importer::Opened::Ok:
            break;
        }
        ImportConfig config;
        try {
            if (!importing::lookupType(*management, header, &config))
                return fail(QStringLiteral("Unable to identify file type: ") + header);
        } catch (const ESQLiteException& e) {
            return fail(e.message());
        }
        out() << "Layout: " << config.name << Qt::endl;
        const auto outcome = importer.run(config, [&importer] {
            progress(QStringLiteral("%1 records, %2%")
                         .arg(importer.counts().processed)
                         .arg(int(importer.fraction() * 100)));
        });
        endProgress();
        const importing::Counts& c = importer.counts();
        out() << "Records Processed: " << c.processed << Qt::endl
              << "Duplicate Domains Found: " << c.duplicates << Qt::endl
              << "New Domains Found: " << c.added << Qt::endl;
        if (importer.strayQuoteLines() > 0)
            out() << "Lines With an Unmatched Quote: " << importer.strayQuoteLines() << Qt::endl;
        if (outcome == importing::Importer::Outcome::WriteFailed)
            return fail(QStringLiteral("Error writing to Database - please contact tech support.\r\n") +
                        importer.error());
        if (outcome == importing::Importer::Outcome::ReadFailed)
            return fail(readError + QStringLiteral(": ") + report);
    }
    return Success;
}

} // namespace cli
