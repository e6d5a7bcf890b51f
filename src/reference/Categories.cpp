/*
 * Reads the categories table of the management database and tells which category IDs are
 * protected.
 */
#include "Categories.h"

#include "db/SQLiteTable.h"

namespace reference {

bool isProtectedCategory(qint64 id) {
    // Every ID up to 4 counts, zero and negatives included.
    return id <= 4;
}

QList<Category> readCategories(TSQLiteDatabase& management) {
    QList<Category> out;
    auto t = management.RunQuery(
        QStringLiteral("SELECT [ID],[Category] FROM categories ORDER BY [Category] COLLATE NOCASE;"));
    for (int r = 0; r < t->RowCount(); ++r, t->NextRow()) {
        Category c;
        // Rows whose ID usableId rejects are skipped; the rest keep the query's order.
        if (!usableId(t->FieldText(QStringLiteral("ID")), &c.id))
            continue;
        c.name = t->FieldText(QStringLiteral("Category"));
        out << c;
    }
    return out;
}

} // namespace reference
