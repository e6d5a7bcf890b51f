#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

class TSQLiteDatabase;

namespace exporting {

// A disavow file as search engines take it: UTF-8 without a byte order mark, one entry per line,
// "#" comments, "domain:NAME" for a whole site, at most 100,000 lines and 2 MB.
constexpr qint64 kDisavowMaxLines = 100000;
constexpr qint64 kDisavowMaxBytes = 2000000;

// The entry for a record's source domain (or URL): "domain:" and its registrable domain by the
// public suffix list, private suffixes included (x.blogspot.com stays itself), in ASCII; empty when
// there is no host.
QString disavowEntry(const QString& sourceDomainOrUrl);

// The entries of the records of these categories (none: every record), one per site, sorted.
// Throws ESQLiteException.
QStringList disavowEntries(TSQLiteDatabase* campaign, const QStringList& categoryIds);

struct DisavowFile {
    QByteArray bytes;
    qint64 lines = 0;
    int added = 0;   // entries written that the existing file did not list
    QString refusal; // why the file may not be written (over a limit); bytes are then empty
};

// The file's bytes. Without an existing file: a "#" line with the date and the campaign's name,
// then the entries. With one (merge): every line of it exactly as it stands, then, under such a
// "#" line, only the entries it does not list yet.
DisavowFile buildDisavow(const QStringList& entries, const QString& campaignName, const QDate& date,
                         const QByteArray* existing = nullptr);

// Reads an existing file to merge into; false with the reason when it cannot be read.
bool readDisavow(const QString& path, QByteArray* bytes, QString* reason);

} // namespace exporting
