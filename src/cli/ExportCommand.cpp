/*
 * Exports the records matching a filter to CSV. The filter's category list and submittable flag
 * come from the options. A count query built from the same filter runs first, so an empty result
 * fails without creating a file. Then exporting::exportRecords writes the matching rows.
 */
#include "Commands.h"

#include "campaign/Campaign.h"
#include "db/SQLiteTable.h"
#include "export/Exporter.h"

#include <QFileInfo>

namespace cli {

ExportCommand::ExportCommand()
    : Command(QStringLiteral("export"),
              QStringLiteral("Writes the records of a filter to a CSV file, as the Export "
                             "window does. Without --category: category 1 only.")) {}

QStringList ExportCommand::positionals() const {
    return {QStringLiteral("CAMPAIGN.vtc"), QStringLiteral("OUT.csv")};
}

void ExportCommand::addOptions(QCommandLineParser& parser) {
    parser.addOption({QStringLiteral("category"),
                      QStringLiteral("Exports the records of this category (repeatable)."),
                      QStringLiteral("ID")});
    parser.addOption(
        {QStringLiteral("all-categories"), QStringLiteral("Exports the records of every category.")});
    parser.addOption(
        {QStringLiteral("submittable"), QStringLiteral("Only the sites the finder found submittable.")});
}

int ExportCommand::execute(const QCommandLineParser& parser, const QStringList& positional) {
    exporting::ExportFilter filter;
    // With --all-categories the category list stays empty. Naming categories as well is refused as
    // a usage error.
    if (parser.isSet(QStringLiteral("all-categories"))) {
        if (parser.isSet(QStringLiteral("category")))
            return usage(QStringLiteral("--category and --all-categories exclude each other"));
    } else if (parser.isSet(QStringLiteral("category"))) {
        for (const QString& id : parser.values(QStringLiteral("category"))) {
            qint64 number = 0;
            if (!usableId(id, &number))
                return usage(QStringLiteral("not a category ID: ") + id);
            filter.categoryIds << QString::number(number);
        }
    } else {
        // As the Export window opens: "Unreviewed" ticked.
        filter.categoryIds << QStringLiteral("1");
    }
    // --submittable narrows whichever category choice was made above.
    filter.submittableOnly = parser.isSet(QStringLiteral("submittable"));
    campaign::Campaign campaign;
    const QString error = openExistingCampaign(campaign, positional[0]);
    if (!error.isEmpty())
        return fail(error);
    try {
        // The statement built with true is read for its Num column, the number of matching
        // records. A value of 0 ends the run with no file written.
        auto t = campaign.db()->RunQuery(exporting::exportStatement(filter, true));
        if (t->FieldInteger(QStringLiteral("Num")) == 0)
            return fail(QStringLiteral("No matching records!"));
    } catch (const ESQLiteException& e) {
        return fail(QStringLiteral("Error Reading from Database - please contact tech support.\r\n") +
                    e.message());
    }
    // Only the Written status counts as success; any other status carries its own message.
    const exporting::Result r = exporting::exportRecords(*campaign.db(), filter, positional[1]);
    if (r.status != exporting::Result::Status::Written)
        return fail(r.message);
    out() << r.records << (r.records == 1 ? " record exported to file." : " records exported to file.")
          << Qt::endl;
    return Success;
}

} // namespace cli
