#include "ImportConfigs.h"

#include "db/SQLiteTable.h"

namespace importing {

int toColumn(const QString& text) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok)
        throw ESQLiteException(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}

bool lookupType(TSQLiteDatabase& management, const QString& headerLine, ImportConfig* found) {
    QString unquoted = headerLine;
    unquoted.remove(QLatin1Char('"'));
    auto t = management.RunQuery(QStringLiteral("SELECT * FROM importConfigs WHERE Identifier = ? OR "
                                                "Replace(Identifier,\"\"\"\",\"\") = ?"),
                                 {headerLine, unquoted});
    if (t->RowCount() == 0)
        return false;
    // The configuration stored first wins.
    int best = 0;
    qint64 bestId = 0;
    const int idCol = t->columnIndex(QStringLiteral("ID"));
    for (int r = 0; r < t->RowCount(); ++r) {
        const qint64 id = t->value(r, idCol).toLongLong();
        if (r == 0 || id < bestId) {
            best = r;
            bestId = id;
        }
    }
    for (int r = 0; r < best; ++r)
        t->NextRow();
    ImportConfig c;
    c.name = t->FieldText(QStringLiteral("Name"));
    for (int i = 0; i < 10; ++i)
        c.cols[i] = toColumn(t->FieldText(QStringLiteral("Col%1").arg(i + 1)));
    if (found)
        *found = c;
    return true;
}

} // namespace importing
