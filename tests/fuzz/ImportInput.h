#pragma once

#include <QByteArray>
#include <QString>

// Reads bytes as the import reads a report: decoding, the header, every record and the domain of
// every field. Returns what went wrong, or empty text: read in small pieces and in one piece, the
// text and the records must be the same.
QString importInputFault(const QByteArray& bytes);
