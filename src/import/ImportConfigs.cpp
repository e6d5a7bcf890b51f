/*
 * Finds the column layout for a report's header line. Stored rows of importConfigs are tried first
 * by exact identifier. Then the loose column names of rows stored before that match are compared,
 * and last a built-in layout is tried. configOfRow turns a row's Name and Col1 to Col10 into an
 * ImportConfig. sourceUrlColumnConfig instead builds a configuration that reads one named column.
 */
#include "ImportConfigs.h"

#include "BuiltInLayouts.h"
#include "CsvReader.h"
#include "FieldRules.h"
#include "db/SQLiteTable.h"

namespace importing {

int toColumn(const QString& text) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok)
        throw ESQLiteException(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}

namespace {

// A field of any row, read as FieldText reads the current one.
QString textAt(const TSQLiteTable& t, int row, const QString& column) {
    // A byte-array value is decoded as UTF-8, so identifiers stored as blobs compare like text.
    // NULL reads as empty.
    const QVariant& v = t.value(row, t.columnIndex(column));
    if (v.isNull())
        return QString();
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

ImportConfig configOfRow(const TSQLiteTable& t, int row) {
    ImportConfig c;
    c.name = textAt(t, row, QStringLiteral("Name"));
    // Col1 to Col10 fill cols[0] to cols[9]. An empty or non-numeric field makes toColumn throw,
    // so one bad row ends the whole lookup with ESQLiteException.
    for (int i = 0; i < 10; ++i)
        c.cols[i] = toColumn(textAt(t, row, QStringLiteral("Col%1").arg(i + 1)));
    return c;
}

// Column names as a configuration matched by them compares them.
QStringList looseNames(const QStringList& names) {
    QStringList out;
    out.reserve(names.size());
    for (const QString& n : names)
        out << looseName(n);
    return out;
}

} // namespace

bool lookupType(TSQLiteDatabase& management, const QString& headerLine, ImportConfig* found) {
    QString unquoted = headerLine;
    // The identifier may have been stored with or without quotes. The query therefore compares the
    // header as read and the header without double quotes, and strips quotes from the stored side
    // in SQL too.
    unquoted.remove(QLatin1Char('"'));
    auto t = management.RunQuery(QStringLiteral("SELECT * FROM importConfigs WHERE Identifier = ? OR "
                                                "Replace(Identifier,\"\"\"\",\"\") = ?"),
                                 {headerLine, unquoted});
    // The configuration stored first wins.
    int best = -1;
    qint64 bestId = 0;
    const int idCol = t->columnIndex(QStringLiteral("ID"));
    for (int r = 0; r < t->RowCount(); ++r) {
        const qint64 id = t->value(r, idCol).toLongLong();
        // Of several exact matches, the lowest ID is kept.
        if (best < 0 || id < bestId) {
            best = r;
            bestId = id;
        }
    }
    // A configuration stored before that one may still match by its column names: a report
    // re-saved with another delimiter or other quotes, or a tool's spelling of the same names.
    const QStringList names = CsvRecords::columnNames(headerLine);
    const QStringList loose = looseNames(names);
    // Only rows older than the exact match are scanned, in ID order, so the first loose match
    // found is the oldest. With no exact match, every row is scanned.
    auto earlier =
        best < 0 ? management.RunQuery(QStringLiteral("SELECT * FROM importConfigs ORDER BY ID"))
                 : management.RunQuery(QStringLiteral("SELECT * FROM importConfigs WHERE ID < ? ORDER BY ID"),
                                       {bestId});
    for (int r = 0; r < earlier->RowCount(); ++r) {
        // Each stored identifier is split by columnNames on its own, so a semicolon-separated
        // identifier can match a comma-separated header.
        if (looseNames(CsvRecords::columnNames(textAt(*earlier, r, QStringLiteral("Identifier")))) == loose) {
            const ImportConfig c = configOfRow(*earlier, r);
            if (found)
                *found = c;
            return true;
        }
    }
    if (best >= 0) {
        const ImportConfig c = configOfRow(*t, best);
        if (found)
            *found = c;
        return true;
    }
    return matchBuiltInLayout(names, found);
}

} // namespace importing

namespace importing {

bool sourceUrlColumnConfig(const QString& headerLine, const QString& columnName, ImportConfig* found) {
    const QStringList names = CsvRecords::columnNames(headerLine);
    int column = int(names.indexOf(columnName));
    // A name made only of blanks or punctuation has an empty loose name, which would match any
    // column whose loose name is also empty. The loose search is skipped then.
    if (column < 0 && !looseName(columnName).isEmpty())
        column = int(looseNames(names).indexOf(looseName(columnName)));
    if (column < 0)
        return false;
    if (found) {
        *found = ImportConfig();
        found->name = QStringLiteral("Source URL column \"%1\"").arg(names[column]);
        // Only the source URL slot is set. The other columns stay -1, which the importer reads as
        // empty, so the domain then comes from the URL.
        found->cols[1] = column;
    }
    return true;
}

} // namespace importing
