/*
 * Shows the management database's categories as a tick list and reads the ticks back, using a list
 * of ID strings whose index matches the row index of the list.
 */
#include "CategoryTicks.h"

#include "db/SQLiteTable.h"

#include <QListWidget>

namespace reference {

QStringList fillCategoryTicks(QListWidget* box, TSQLiteDatabase* management,
                              const std::function<bool(const Category&)>& ticked) {
    // Clearing comes before the database check, so the box is also empty when the function throws.
    box->clear();
    if (!management)
        throw ESQLiteException(QStringLiteral("The management database is not open"));
    QStringList ids;
    for (const Category& c : readCategories(*management)) {
        auto* item = new QListWidgetItem(c.name);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(ticked(c) ? Qt::Checked : Qt::Unchecked);
        box->addItem(item);
        ids << QString::number(c.id);
    }
    return ids;
}

QStringList tickedCategoryIds(const QListWidget* box, const QStringList& ids) {
    QStringList out;
    // Rows and IDs are walked in step, and the walk stops at the end of the shorter of the two.
    for (int i = 0; i < box->count() && i < ids.size(); ++i)
        if (box->item(i)->checkState() == Qt::Checked)
            out << ids[i];
    return out;
}

} // namespace reference
