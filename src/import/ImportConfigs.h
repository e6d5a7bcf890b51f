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

// Finds the configuration whose identifier is the header line, with or without its double quotes;
// the one stored first wins. False when none matches; a database failure raises ESQLiteException.
bool lookupType(TSQLiteDatabase& management, const QString& headerLine, ImportConfig* found);

} // namespace importing
