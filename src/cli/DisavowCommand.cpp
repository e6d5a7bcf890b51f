/*
 * Builds a disavow file from the sites of the named categories. The steps run in this order: check
 * the options, read the file to merge, open the campaign, collect the entries, let
 * exporting::buildDisavow turn them into bytes, and write those with platform::writeFileSafely.
 * Each failing step ends the run before the next, so a failure leaves the output file unwritten.
 */
#include "Commands.h"

#include "campaign/Campaign.h"
#include "db/SQLiteTable.h"
#include "export/Disavow.h"
#include "platform/SafeFile.h"

#include <QFileInfo>

namespace cli {

DisavowCommand::DisavowCommand()
    : Command(QStringLiteral("disavow"),
              QStringLiteral("Writes a disavow file: one 'domain:' line per site of the chosen "
                             "categories, or adds the new ones to an existing file with --merge.")) {}

QStringList DisavowCommand::positionals() const {
    return {QStringLiteral("CAMPAIGN.vtc"), QStringLiteral("OUT.txt")};
}

void DisavowCommand::addOptions(QCommandLineParser& parser) {
    parser.addOption({QStringLiteral("category"),
                      QStringLiteral("Disavows the sites of this category (repeatable; at least one)."),
                      QStringLiteral("ID")});
    parser.addOption({QStringLiteral("merge"),
                      QStringLiteral("Keeps every line of this disavow file and adds only the sites it does "
                                     "not list yet."),
                      QStringLiteral("EXISTING.txt")});
}

int DisavowCommand::execute(const QCommandLineParser& parser, const QStringList& positional) {
    // A disavow file is handed to a search engine: which sites go in is never left to a default.
    if (!parser.isSet(QStringLiteral("category")))
        return usage(QStringLiteral("name at least one --category"));
    // Each ID is kept as the decimal text of its parsed number, not as typed.
    QStringList ids;
    for (const QString& id : parser.values(QStringLiteral("category"))) {
        qint64 number = 0;
        if (!usableId(id, &number))
            return usage(QStringLiteral("not a category ID: ") + id);
        ids << QString::number(number);
    }
    QByteArray existing;
    const bool merge = parser.isSet(QStringLiteral("merge"));
    // The file to merge is read before the campaign is opened, so a missing or unreadable merge
    // file fails without touching the database.
    if (merge) {
        QString reason;
        if (!exporting::readDisavow(parser.value(QStringLiteral("merge")), &existing, &reason))
            return fail(QStringLiteral("Unable to read the disavow file to merge.\r\n") + reason);
    }
    campaign::Campaign campaign;
    const QString error = openExistingCampaign(campaign, positional[0]);
    if (!error.isEmpty())
        return fail(error);
    QStringList entries;
    try {
        entries = exporting::disavowEntries(campaign.db(), ids);
    } catch (const ESQLiteException& e) {
        return fail(QStringLiteral("Error Reading from Database - please contact tech support.\r\n") +
                    e.message());
    }
    // buildDisavow gets the campaign file's name without its extension ("shop.vtc" gives "shop")
    // and today's date. A null pointer in place of the existing bytes means a fresh file rather
    // than a merge.
    const exporting::DisavowFile file =
        exporting::buildDisavow(entries, QFileInfo(positional[0]).completeBaseName(), QDate::currentDate(),
                                merge ? &existing : nullptr);
    // A refusal stops the run before anything is written.
    if (!file.refusal.isEmpty())
        return fail(file.refusal);
    QString reason;
    if (!platform::writeFileSafely(positional[1], file.bytes, &reason))
        return fail(QStringLiteral("Unable to Write to File - please check File Permissions.\r\n") + reason +
                    QStringLiteral(": ") + positional[1]);
    // Sites counts the entries taken from the campaign; Added is shown only for a merge.
    out() << "Sites: " << entries.size() << Qt::endl;
    if (merge)
        out() << "Added: " << file.added << Qt::endl;
    out() << "Lines: " << file.lines << Qt::endl;
    return Success;
}

} // namespace cli
