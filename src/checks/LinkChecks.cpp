#include "LinkChecks.h"

#include "export/Exporter.h"

#include "db/SQLiteTable.h"
#include "platform/SafeFile.h"

#include <QHash>

namespace {

const QString kTable = QStringLiteral("linkChecks");
const QString kSettings = QStringLiteral("linkCheckSettings");

LinkCheck checkFrom(const TSQLiteTable& t, int row) {
    auto text = [&t, row](const char* name) {
        const int col = t.columnIndex(QString::fromLatin1(name));
        const QVariant& v = t.value(row, col);
        return v.isNull() ? QString() : v.toString();
    };
    LinkCheck c;
    c.linkId = text("LinkID").toLongLong();
    c.checkedAt = text("CheckedAt");
    c.verdict = text("Verdict");
    c.httpStatus = text("HttpStatus").toLong();
    c.finalUrl = text("FinalURL");
    c.rel = text("Rel");
    c.anchor = text("Anchor");
    c.noIndex = text("NoIndex") == QLatin1String("1");
    return c;
}

// The latest two checks of a record, newest first.
std::unique_ptr<TSQLiteTable> lastTwo(TSQLiteDatabase* db, qint64 linkId) {
    return db->RunQuery(
        QStringLiteral("SELECT * FROM linkChecks WHERE LinkID = ? ORDER BY rowid DESC LIMIT 2"),
        {QVariant(linkId)});
}

} // namespace

void LinkChecks::ensureTable(TSQLiteDatabase* db) {
    db->RunStatement(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS linkChecks ([LinkID] INTEGER, [CheckedAt] VARCHAR (30), [Verdict] "
        "VARCHAR (20), "
        "[HttpStatus] INTEGER, [FinalURL] TEXT, [Rel] TEXT, [Anchor] TEXT, [NoIndex] INTEGER)"));
    db->RunStatement(QStringLiteral("CREATE INDEX IF NOT EXISTS linkChecksByLink ON linkChecks (LinkID)"));
}

void LinkChecks::append(TSQLiteDatabase* db, const std::vector<LinkCheck>& checks) {
    db->BeginTransaction();
    try {
        for (const LinkCheck& c : checks)
            db->RunStatement(
                QStringLiteral("INSERT INTO linkChecks (LinkID,CheckedAt,Verdict,HttpStatus,FinalURL,"
                               "Rel,Anchor,NoIndex) VALUES (?,?,?,?,?,?,?,?)"),
                {QVariant(c.linkId), c.checkedAt, c.verdict, QVariant(qint64(c.httpStatus)), c.finalUrl,
                 c.rel, c.anchor, QVariant(c.noIndex ? 1 : 0)});
        db->Commit();
    } catch (const ESQLiteException&) {
        try {
            db->Rollback();
        } catch (const ESQLiteException&) {
        }
        throw;
    }
}

std::optional<LinkCheck> LinkChecks::latest(TSQLiteDatabase* db, qint64 linkId) {
    if (!db->HasTable(kTable))
        return std::nullopt;
    auto t = lastTwo(db, linkId);
    if (t->RowCount() == 0)
        return std::nullopt;
    return checkFrom(*t, 0);
}

QString LinkChecks::infoText(TSQLiteDatabase* db, qint64 linkId) {
    const std::optional<LinkCheck> c = latest(db, linkId);
    if (!c)
        return QStringLiteral("-NONE-");
    QStringList words{c->verdict, c->httpStatus > 0 ? QString::number(c->httpStatus) : QStringLiteral("-")};
    if (c->noIndex)
        words << QStringLiteral("noindex");
    words << c->checkedAt.left(10);
    return words.join(QLatin1Char(' '));
}

QString LinkChecks::lostCondition(TSQLiteDatabase* db) {
    // Without a check there is no lost link; the statement must still run.
    if (!db || !db->HasTable(kTable))
        return QStringLiteral("0");
    return QStringLiteral(
        "ID IN (SELECT c.LinkID FROM linkChecks c WHERE c.rowid = (SELECT MAX(rowid) FROM linkChecks WHERE "
        "LinkID = c.LinkID) AND c.Verdict IN ('missing','gone'))");
}

QString LinkChecks::guessTargetSite(TSQLiteDatabase* db) {
    auto t = db->RunQuery(QStringLiteral(
        "SELECT DestinationURL FROM links WHERE DestinationURL IS NOT NULL AND TRIM(DestinationURL) <> ''"));
    QHash<QString, int> votes;
    QString best;
    for (int r = 0; r < t->RowCount(); ++r) {
        const QString site = registrableDomain(t->value(r, 0).toString());
        if (site.isEmpty())
            continue;
        const int n = ++votes[site];
        // Ties go to the site seen first, so that the guess does not change from one opening to the next.
        if (best.isEmpty() || n > votes.value(best))
            best = site;
    }
    return best;
}

QString LinkChecks::storedTargetSite(TSQLiteDatabase* db) {
    if (!db->HasTable(kSettings))
        return QString();
    return db->RunQuery(QStringLiteral("SELECT Value FROM linkCheckSettings WHERE Name = 'TargetSite'"))
        ->FieldText(QStringLiteral("Value"));
}

void LinkChecks::storeTargetSite(TSQLiteDatabase* db, const QString& site) {
    db->RunStatement(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS linkCheckSettings ([Name] VARCHAR (50) PRIMARY KEY, [Value] TEXT)"));
    db->RunStatement(
        QStringLiteral("INSERT OR REPLACE INTO linkCheckSettings (Name, Value) VALUES ('TargetSite', ?)"),
        {site});
}

QString LinkChecks::targetSite(TSQLiteDatabase* db) {
    const QString stored = storedTargetSite(db);
    return stored.isEmpty() ? guessTargetSite(db) : stored;
}

QStringList LinkChecks::reportColumns() {
    return {QStringLiteral("SourceDomain"), QStringLiteral("LiveURL"),        QStringLiteral("Category"),
            QStringLiteral("Verdict"),      QStringLiteral("HttpStatus"),     QStringLiteral("FinalURL"),
            QStringLiteral("Rel"),          QStringLiteral("Anchor"),         QStringLiteral("NoIndex"),
            QStringLiteral("CheckedAt"),    QStringLiteral("PreviousVerdict")};
}

bool LinkChecks::writeReport(TSQLiteDatabase* campaign, TSQLiteDatabase* management,
                             const QStringList& categoryIds, const QString& path, QString* reason) {
    QHash<QString, QString> names;
    if (management) {
        auto c = management->RunQuery(QStringLiteral("SELECT [ID],[Category] FROM categories"));
        for (int r = 0; r < c->RowCount(); ++r)
            names.insert(c->value(r, 0).toString(), c->value(r, 1).toString());
    }
    QString sql = QStringLiteral("SELECT ID, SourceDomain, LiveURL, Category FROM links WHERE LiveURL IS NOT "
                                 "NULL AND TRIM(LiveURL) <> '' "
                                 "AND CAST(ID AS INTEGER) = ID");
    if (!categoryIds.isEmpty()) {
        QStringList numbers;
        for (const QString& id : categoryIds) {
            qint64 n = 0;
            if (usableId(id, &n))
                numbers << QString::number(n);
        }
        sql += QStringLiteral(" AND Category IN (") + numbers.join(QLatin1Char(',')) + QStringLiteral(")");
    }
    auto t = campaign->RunQuery(sql + QStringLiteral(" ORDER BY SourceDomain, ID"));
    const bool checked = campaign->HasTable(kTable);
    QStringList header;
    for (const QString& c : reportColumns())
        header << exporting::escapeCsv(c);
    QByteArray buffer = header.join(QLatin1Char(',')).toUtf8() + "\r\n";
    for (int r = 0; r < t->RowCount(); ++r) {
        const qint64 id = t->value(r, 0).toLongLong();
        const QString category = t->value(r, 3).toString();
        QStringList f{t->value(r, 1).toString(), t->value(r, 2).toString(), names.value(category, category)};
        std::unique_ptr<TSQLiteTable> history = checked ? lastTwo(campaign, id) : nullptr;
        if (history && history->RowCount() > 0) {
            const LinkCheck c = checkFrom(*history, 0);
            f << c.verdict << QString::number(c.httpStatus) << c.finalUrl << c.rel << c.anchor
              << (c.noIndex ? QStringLiteral("yes") : QStringLiteral("no")) << c.checkedAt
              << (history->RowCount() > 1 ? checkFrom(*history, 1).verdict : QString());
        } else {
            for (int i = 0; i < 8; ++i)
                f << QString();
        }
        for (QString& v : f)
            v = exporting::escapeCsv(v);
        buffer += f.join(QLatin1Char(',')).toUtf8() + "\r\n";
    }
    // Written whole or not at all: a failure leaves an existing file as it was.
    QString why;
    platform::writeFileSafely(path, buffer, &why);
    if (reason)
        *reason = why;
    return why.isEmpty();
}
