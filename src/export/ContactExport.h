#pragma once

#include "Exporter.h"

#include <QHash>

namespace exporting {

// The header of the contacts file.
QString contactsHeaderLine();

// Writes one line per contact the finder found, of the records in the categories given (none:
// every category): the site's domain, its category's name (categoryNames by ID), kind, value and
// the page it was found on. UTF-8, CR LF, the export's quoting; written whole or not at all.
Result exportContacts(TSQLiteDatabase& campaign, const QHash<QString, QString>& categoryNames,
                      const QStringList& categoryIds, const QString& path);

} // namespace exporting
