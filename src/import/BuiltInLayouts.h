#pragma once

#include "ImportConfigs.h"

#include <QStringList>

#include <array>
#include <vector>

namespace importing {

// A report layout that the program knows without a row of importConfigs: the exports of today's
// backlink services, recognised by their column names wherever these stand. Each link field has
// one meaning whichever service wrote the report: DateLinkFound the date the link was first
// seen, FlagRelNoFollow whether it is nofollow, ugc or sponsored.
struct BuiltInLayout {
    using Names = std::vector<const char*>;
    const char* name;
    // Every one of these must be a column of the header.
    Names recognisedBy;
    // The columns that may feed each link field (Col1 .. Col10), the first the header has
    // winning; none for not used.
    std::array<Names, 10> fields;
    // Columns marking the link nofollow, ugc or sponsored.
    Names noFollow;
    // A row is a lost link when one of lostWhenFilled is not empty or one of lostWhenSet is set.
    Names lostWhenFilled, lostWhenSet;
};

// The built-in layouts in the order they are tried.
const std::vector<BuiltInLayout>& builtInLayouts();

// The first built-in layout whose names are all among columnNames, compared as looseName
// compares them, in any order. Each link field takes the position of its column, or -1 when the
// header lacks it.
bool matchBuiltInLayout(const QStringList& columnNames, ImportConfig* found);

} // namespace importing
