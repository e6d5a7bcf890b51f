/*
 * Adds backlink reports to a campaign, one report after another. The management database is opened
 * first for its stored layouts, then the campaign is opened, and the importer loads the known
 * domains once for all reports. Each report, or each file inside a ZIP archive, is matched to a
 * layout by its header line. It is then imported with a live progress line, followed by a summary
 * of its counts.
 */
#include "Commands.h"

#include "campaign/Campaign.h"
#include "db/SQLiteTable.h"
#include "import/Importer.h"

#include <QFileInfo>

namespace cli {

ImportCommand::ImportCommand()
    : Command(QStringLiteral("import"),
              QStringLiteral("Imports backlink reports (CSV, .gz, or .zip archives of them) into a campaign, one "
                             "record per linking domain it does not hold yet.")) {}

QStringList ImportCommand::positionals() const {
    return {QStringLiteral("CAMPAIGN.vtc"), QStringLiteral("REPORT...")};
}

void ImportCommand::addOptions(QCommandLineParser& parser) {
    parser.addOption({QStringLiteral("source-url-column"),
                      QStringLiteral("Reads a report of any layout by its column of linking pages, named as its "
                                     "header names it; the other fields stay empty."),
                      QStringLiteral("NAME")});
}

int ImportCommand::execute(const QCommandLineParser& parser, const QStringList& positional) {
    QString error;
    auto management = openManagement(&error);
    if (!management)
        return fail(error);
    campaign::Campaign campaign;
    // Unlike the other commands, this opens the campaign with openCampaign, not
    // openExistingCampaign.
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
    // With --source-url-column every file is read by that column instead of being matched against
    // the stored layouts.
    const bool byColumn = parser.isSet(QStringLiteral("source-url-column"));
    const QString urlColumn = parser.value(QStringLiteral("source-url-column"));
    const QString readError = QStringLiteral(
        "Error Reading File - please ensure it is not open in another application (e.g. Excel)");
    using Opened = importing::Importer::Opened;
    for (const QString& report : positional.mid(1)) {
        out() << report << Qt::endl;
        QString header;
        Opened opened = importer.open(report, &header);
        const bool archive = importer.isArchive();
        QStringList passedOver;
        bool any = false;
        // A ZIP archive's files one after another, as if each had been named in turn.
        for (; opened != Opened::NoMore; opened = archive ? importer.nextMember(&header) : Opened::NoMore) {
            const QString member = importer.memberName();
            // An unreadable file or member ends the whole run, naming the member in brackets when
            // there is one.
            if (opened == Opened::Unreadable)
                return fail(readError + QStringLiteral(": ") + report +
                            (member.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(member)));
            ImportConfig config;
            bool recognised = false;
            // Layouts are only looked for when the file opened as text; Empty, EmptyHeader and
            // NotText leave recognised false.
            if (opened == Opened::Ok) {
                try {
                    recognised = byColumn ? importing::sourceUrlColumnConfig(header, urlColumn, &config)
                                          : importing::lookupType(*management, header, &config);
                } catch (const ESQLiteException& e) {
                    return fail(e.message());
                }
            }
            // Inside an archive, any member without a known layout, including empty or non-text
            // ones, is skipped and listed later. A plain file instead falls through to the
            // specific messages below.
            if (!recognised && archive) {
                passedOver << member;
                continue;
            }
            switch (opened) {
            case Opened::Empty:
                return fail(QStringLiteral("File is empty, please try another"));
            case Opened::EmptyHeader:
                return fail(QStringLiteral("File Header is empty, please try another"));
            case Opened::NotText:
                return fail(importing::notAReport(report, importer.whatItIs()));
            default:
                break;
            }
            if (!recognised) {
                if (byColumn)
                    return fail(QStringLiteral("No column \"%1\" in the first line: %2")
                                    .arg(urlColumn, importing::printableStart(header)));
                return fail(QStringLiteral("Unable to identify file type: ") + importing::printableStart(header));
            }
            any = true;
            if (archive)
                out() << "File: " << member << Qt::endl;
            out() << "Layout: " << config.name << Qt::endl;
            // The callback shows the processed records and the fraction as a whole percent,
            // truncated: a fraction of 0.999 prints 99%.
            const auto outcome = importer.run(config, [&importer] {
                progress(QStringLiteral("%1 records, %2%")
                             .arg(importer.counts().processed)
                             .arg(int(importer.fraction() * 100)));
            });
            endProgress();
            const importing::Counts& c = importer.counts();
            // Counts are printed before the outcome is checked, so a failed write or read still
            // reports how far it got.
            out() << "Records Processed: " << c.processed << Qt::endl
                  << "Duplicate Domains Found: " << c.duplicates << Qt::endl
                  << "New Domains Found: " << c.added << Qt::endl;
            if (c.lost > 0)
                out() << "Lost Links Skipped: " << c.lost << Qt::endl;
            if (importer.strayQuoteLines() > 0)
                out() << "Lines With an Unmatched Quote: " << importer.strayQuoteLines() << Qt::endl;
            if (importer.cutLines() > 0)
                out() << "Overlong Lines Cut: " << importer.cutLines() << Qt::endl;
            if (outcome == importing::Importer::Outcome::WriteFailed)
                return fail(QStringLiteral("Error writing to Database - please contact tech support.\r\n") +
                            importer.error());
            if (outcome == importing::Importer::Outcome::ReadFailed)
                return fail(readError + QStringLiteral(": ") + report);
        }
        for (const QString& m : passedOver)
            out() << "Passed Over: " << m << Qt::endl;
        // An archive with no usable member fails, with a description built from the names passed
        // over.
        if (archive && !any)
            return fail(importing::notAReport(report, importing::describeArchive(passedOver)));
    }
    return Success;
}

} // namespace cli
