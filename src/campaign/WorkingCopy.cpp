#include "WorkingCopy.h"

#include "CampaignSchema.h"
#include "db/SQLiteTable.h"

#include <QFile>
#include <QFileInfo>

namespace campaign {

namespace {

// The names New Campaign and the clipboard manager create, with the kind of object and the table
// each must be for the campaign to work; anything else under such a name blocks their statements.
struct Expected {
    const char* name;
    const char* type;
    const char* table;
};
constexpr Expected kNames[] = {
    {"links", "table", "links"},
    {"linksDomain", "index", "links"},
    {"linksCategory", "index", "links"},
    {"linksAlexa", "index", "links"},
    {"linksFoundKeyText", "index", "links"},
    {"clipboard", "table", "clipboard"},
    {"clipboardTitle", "index", "clipboard"},
};

// A trigger runs statements of the file's author whenever the program writes; a view answers a
// query with what its author chose (counts that are not the records'). Neither belongs in a file
// of data, so a campaign that holds one is refused. Empty when none; otherwise its kind and name.
QString programCode(TSQLiteDatabase& db) {
    auto t = db.RunQuery(QStringLiteral(
        "SELECT type, name FROM sqlite_master WHERE type IN ('trigger', 'view') ORDER BY type, name LIMIT 1"));
    if (t->RowCount() == 0)
        return QString();
    return QStringLiteral("a ") + t->FieldText(QStringLiteral("type")) + QStringLiteral(" named ") +
           t->FieldText(QStringLiteral("name"));
}

// Empty when every campaign name is free or holds what it should; otherwise what is wrong.
QString misplacedName(TSQLiteDatabase& db) {
    auto t = db.RunQuery(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master"));
    for (int r = 0; r < t->RowCount(); ++r, t->NextRow()) {
        const QString name = t->FieldText(QStringLiteral("name"));
        for (const Expected& e : kNames) {
            if (name.compare(QLatin1String(e.name), Qt::CaseInsensitive) != 0)
                continue;
            const QString type = t->FieldText(QStringLiteral("type"));
            const bool virtualTable = t->FieldText(QStringLiteral("sql"))
                                          .trimmed()
                                          .startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive);
            if (type != QLatin1String(e.type) || virtualTable ||
                t->FieldText(QStringLiteral("tbl_name"))
                        .compare(QLatin1String(e.table), Qt::CaseInsensitive) != 0)
                return name + QStringLiteral(" is a ") +
                       (virtualTable ? QStringLiteral("virtual table") : type);
        }
    }
    return QString();
}

} // namespace

QString damagedCampaignText() {
    return QStringLiteral("The campaign file is damaged: ");
}

QString damagedWorkingCopyPath() {
    return workingCopyPath() + QStringLiteral(".damaged");
}

QString workingCopySetAsideNotice() {
    return QStringLiteral("The working copy was damaged and has been set aside as temp1.db.damaged.");
}

Inspection inspectCampaign(const QString& path) {
    Inspection result;
    const QFileInfo info(path);
    if (!info.exists()) {
        result.verdict = Inspection::Verdict::Missing;
        return result;
    }
    if (!info.isFile()) {
        result.verdict = Inspection::Verdict::Unreadable;
        result.reason = path + QStringLiteral(" is not a file");
        return result;
    }
    try {
        auto db = TSQLiteDatabase::OpenDatabase(path);
        db->setDamagedText(damagedCampaignText());
        const QString misplaced = misplacedName(*db);
        if (!misplaced.isEmpty()) {
            result.verdict = Inspection::Verdict::Damaged;
            result.reason =
                damagedCampaignText() + path + QStringLiteral(" (") + misplaced + QStringLiteral(")");
            return result;
        }
        const QString code = programCode(*db);
        if (!code.isEmpty()) {
            result.verdict = Inspection::Verdict::Damaged;
            result.reason = QStringLiteral("The file ") + path + QStringLiteral(" is not opened: it holds ") + code +
                            QStringLiteral(", and a campaign file holds data only.");
            return result;
        }
        // Reads every page once: a file cut short or broken in the middle shows here, not later
        // in the middle of a review.
        auto check = db->RunQuery(QStringLiteral("PRAGMA quick_check(1)"));
        if (check->RowCount() > 0 && check->value(0, 0).toString() != QLatin1String("ok")) {
            result.verdict = Inspection::Verdict::Damaged;
            result.reason = damagedCampaignText() + path;
        }
    } catch (const ESQLiteException& e) {
        result.verdict = e.fileIsDamaged() ? Inspection::Verdict::Damaged : Inspection::Verdict::Unreadable;
        result.reason = e.fileIsDamaged() ? damagedCampaignText() + path : e.message();
    }
    return result;
}

QString refusalToOpen(const QString& path) {
    const Inspection seen = inspectCampaign(path);
    if (seen.verdict == Inspection::Verdict::Damaged || seen.verdict == Inspection::Verdict::Unreadable)
        return QStringLiteral("Error Opening File - please try again.\r\n") + seen.reason;
    return QString();
}

Healing healWorkingCopy(const QString& path, const std::function<void()>& release) {
    Healing healing;
    if (inspectCampaign(path).verdict != Inspection::Verdict::Damaged)
        return healing;
    release();
    const QString aside = path + QStringLiteral(".damaged");
    // A rollback journal left by a crash belongs to the damaged file; beside a fresh file SQLite
    // would play it back into that one.
    const QString journal = path + QStringLiteral("-journal");
    QFile old(aside);
    if (old.exists() && !old.remove()) {
        healing.error = aside + QStringLiteral(": ") + old.errorString();
        return healing;
    }
    QFile::remove(aside + QStringLiteral("-journal"));
    QFile file(path);
    if (!file.rename(aside)) {
        healing.error = path + QStringLiteral(": ") + file.errorString();
        return healing;
    }
    if (QFile::exists(journal))
        QFile::rename(journal, aside + QStringLiteral("-journal"));
    healing.setAside = true;
    return healing;
}

} // namespace campaign
