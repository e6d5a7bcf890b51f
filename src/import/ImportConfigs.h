#pragma once

#include <QString>

class TSQLiteDatabase;

// The import configuration the backlink import reads its columns from.
struct ImportConfig {
    QString name;
    int cols[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

namespace importing {

// A stored column number; text that is no whole number is an error of the configuration.
int toColumn(const QString& text);

// Finds the configuration for a report's header line (trimmed). A stored configuration matches when
// its identifier is the header line, with or without its double quotes, or has the same column
// names (each split with its own delimiter, quotes read; letter case and blanks count); the one
// stored first wins. When none does, the first built-in layout whose column names the header
// holds. False when nothing matches; a database failure raises ESQLiteException.
bool lookupType(TSQLiteDatabase& management, const QString& headerLine, ImportConfig* found);

} // namespace importing
