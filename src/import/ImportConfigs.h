#pragma once

#include <QString>

#include <vector>

class TSQLiteDatabase;

// The import configuration the backlink import reads its columns from.
struct ImportConfig {
    QString name;
    int cols[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    // What only a built-in layout knows of its report; a stored configuration stores its fields as
    // they stand.
    // Columns that mark a link nofollow, ugc or sponsored: FlagRelNoFollow is "Y" when one is
    // set, "N" when none is; it stays as cols[8] reads it when there are none.
    std::vector<int> noFollowCols;
    // A row is a lost link when one of these is not empty, or one of lostWhenSet is set.
    std::vector<int> lostWhenFilled, lostWhenSet;
    // DateLinkFound written as ISO 8601 where the report's date can be read.
    bool isoDates = false;
};

namespace importing {

// A stored column number; text that is no whole number is an error of the configuration.
int toColumn(const QString& text);

// Finds the configuration for a report's header line (trimmed). A stored configuration matches when
// its identifier is the header line, with or without its double quotes, or has the same column
// names (each split with its own delimiter, quotes read, compared as looseName compares them); the
// one stored first wins. When none does, the first built-in layout whose column names the header
// holds. False when nothing matches; a database failure raises ESQLiteException.
bool lookupType(TSQLiteDatabase& management, const QString& headerLine, ImportConfig* found);

// The configuration that reads only a report's column of linking pages, named as the header names
// it (compared as looseName compares); false when the header has no such column.
bool sourceUrlColumnConfig(const QString& headerLine, const QString& columnName, ImportConfig* found);

} // namespace importing
