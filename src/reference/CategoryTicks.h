#pragma once

#include "Categories.h"

#include <QStringList>

#include <functional>

class QListWidget;
class TSQLiteDatabase;

namespace reference {

// Refills a tick list with the categories of the management database, in their order, each ticked
// when `ticked` says so, and gives their IDs, one for each row. The list is left empty when the
// reading fails. Throws ESQLiteException, also for a management database that is not open.
QStringList fillCategoryTicks(QListWidget* box, TSQLiteDatabase* management,
                              const std::function<bool(const Category&)>& ticked);

// The IDs of the ticked rows of a list that fillCategoryTicks filled.
QStringList tickedCategoryIds(const QListWidget* box, const QStringList& ids);

} // namespace reference
