#pragma once

#include "ImportConfigs.h"

#include <QStringList>

#include <vector>

namespace importing {

// A report layout that the program knows without a row of importConfigs: the exports of today's
// backlink services, recognised by their column names wherever these stand.
struct BuiltInLayout {
    const char* name;
    // Every one of these must be a column of the header.
    const char* const* recognisedBy;
    // The column name feeding each link field (Col1 .. Col10), or nullptr for not used.
    const char* fields[10];
};

// The built-in layouts in the order they are tried.
const std::vector<BuiltInLayout>& builtInLayouts();

// The first built-in layout whose names are all among columnNames, compared without regard to
// letter case and with blanks around a name ignored, in any order. Each link field takes the
// position of its column, or -1 when the header lacks it.
bool matchBuiltInLayout(const QStringList& columnNames, ImportConfig* found);

} // namespace importing
