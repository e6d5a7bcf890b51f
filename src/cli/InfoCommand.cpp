/*
 * Prints the record counts of a campaign: the total, one line per category named in the management
 * database, and any categories it does not name. It then prints one line per distinct FoundKeyText
 * value, shown through submittableWord. All queries run inside one try, so any database error ends
 * the run with a single message.
 */
#include "Commands.h"

#include "campaign/Campaign.h"
#include "db/SQLiteTable.h"
#include "reference/Categories.h"
#include "review/RecordWords.h"

#include <QFileInfo>
#include <QHash>

namespace cli {

InfoCommand::InfoCommand()
    : Command(QStringLiteral("info"),
              QStringLiteral("Counts the records of a campaign by category and by the "
                             "finder's verdict.")) {}

QStringList InfoCommand::positionals() const {
    return {QStringLiteral("CAMPAIGN.vtc")};
}

int InfoCommand::execute(const QCommandLineParser&, const QStringList& positional) {
    campaign::Campaign campaign;
    QString error = openExistingCampaign(campaign, positional[0]);
    if (!error.isEmpty())
        return fail(error);
    auto management = openManagement(&error);
    if (!management)
        return fail(error);
    try {
        TSQLiteDatabase& db = *campaign.db();
        out() << "Records: "
              << db.RunQuery(QStringLiteral("SELECT COUNT(*) AS n FROM links"))
                     ->FieldInteger(QStringLiteral("n"))
              << Qt::endl;
        // Category values are read as text so they can be matched against QString::number of each
        // category ID.
        QHash<QString, qint64> byCategory;
        auto t =
            db.RunQuery(QStringLiteral("SELECT Category AS c, COUNT(*) AS n FROM links GROUP BY Category"));
        // The row index only bounds the loop; NextRow moves the cursor that FieldText and
        // FieldInteger read.
        for (int r = 0; r < t->RowCount(); ++r, t->NextRow())
            byCategory.insert(t->FieldText(QStringLiteral("c")), t->FieldInteger(QStringLiteral("n")));
        for (const reference::Category& c : reference::readCategories(*management)) {
            const QString id = QString::number(c.id);
            // take removes the matched entry, so only unnamed categories remain afterwards. A
            // named category with no records prints QHash's default of 0.
            out() << "Category " << id << ' ' << c.name << ": " << byCategory.take(id) << Qt::endl;
        }
        // Records of categories that the management database no longer names.
        for (auto it = byCategory.cbegin(); it != byCategory.cend(); ++it)
            out() << "Category " << it.key() << " (unknown): " << it.value() << Qt::endl;
        // Descending order of the raw FoundKeyText value decides the order of the verdict lines.
        auto f = db.RunQuery(
            QStringLiteral("SELECT FoundKeyText AS f, COUNT(*) AS n FROM links GROUP BY FoundKeyText "
                           "ORDER BY FoundKeyText DESC"));
        for (int r = 0; r < f->RowCount(); ++r, f->NextRow())
            out() << "Submittable " << submittableWord(f->FieldText(QStringLiteral("f"))) << ": "
                  << f->FieldInteger(QStringLiteral("n")) << Qt::endl;
    } catch (const ESQLiteException& e) {
        return fail(QStringLiteral("Error Reading from Database - please contact tech support.\r\n") +
                    e.message());
    }
    return Success;
}

} // namespace cli
