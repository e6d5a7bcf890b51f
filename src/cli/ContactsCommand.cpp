/*
 * Exports the finder's contact results of a campaign to CSV. Category IDs from the options are
 * checked first. Then the campaign and the management database are opened, and the category names
 * are read into a map keyed by ID text. Finally exporting::exportContacts writes the file from the
 * campaign's records.
 */
#include "Commands.h"

#include "campaign/Campaign.h"
#include "db/SQLiteTable.h"
#include "export/ContactExport.h"
#include "reference/Categories.h"

namespace cli {

ContactsCommand::ContactsCommand()
    : Command(
          QStringLiteral("contacts"),
          QStringLiteral("Writes the submission pages, e-mail addresses, contact forms and social "
                         "profiles the finder found to a CSV file. Without --category: every category.")) {}

QStringList ContactsCommand::positionals() const {
    return {QStringLiteral("CAMPAIGN.vtc"), QStringLiteral("OUT.csv")};
}

void ContactsCommand::addOptions(QCommandLineParser& parser) {
    parser.addOption({QStringLiteral("category"),
                      QStringLiteral("Only the sites of this category (repeatable)."), QStringLiteral("ID")});
}

// Any bad --category value ends the run as a usage error before a database is opened. With no
// --category, categoryIds stays empty, which the help text describes as every category.
int ContactsCommand::execute(const QCommandLineParser& parser, const QStringList& positional) {
    QStringList categoryIds;
    for (const QString& id : parser.values(QStringLiteral("category"))) {
        qint64 number = 0;
        if (!usableId(id, &number))
            return usage(QStringLiteral("not a category ID: ") + id);
        // The ID is kept as the decimal text of its parsed number, not as it was typed.
        categoryIds << QString::number(number);
    }
    campaign::Campaign campaign;
    QString error = openExistingCampaign(campaign, positional[0]);
    if (!error.isEmpty())
        return fail(error);
    auto management = openManagement(&error);
    if (!management)
        return fail(error);
    // Keys are QString::number of the ID, the same form categoryIds uses, so both sides match as
    // text.
    QHash<QString, QString> names;
    try {
        for (const reference::Category& c : reference::readCategories(*management))
            names.insert(QString::number(c.id), c.name);
    } catch (const ESQLiteException& e) {
        return fail(QStringLiteral("Error Reading from Database - please contact tech support.\r\n") +
                    e.message());
    }
    const exporting::Result r = exporting::exportContacts(*campaign.db(), names, categoryIds, positional[1]);
    // Only the Written status counts as success; any other status carries its own message to show.
    if (r.status != exporting::Result::Status::Written)
        return fail(r.message);
    out() << r.records << (r.records == 1 ? " contact exported to file." : " contacts exported to file.")
          << Qt::endl;
    return Success;
}

} // namespace cli
