#pragma once

#include <QList>
#include <QString>

class TSQLiteDatabase;

namespace reference {

struct Category {
    qint64 id = 0;
    QString name;
};

// IDs 1 to 4 are the program's own and cannot be renamed or deleted.
bool isProtectedCategory(qint64 id);

// The categories of the management database in the order of their names, without regard to case.
// A row whose ID is no number is left out: no record can name it. Throws ESQLiteException.
QList<Category> readCategories(TSQLiteDatabase& management);

} // namespace reference
