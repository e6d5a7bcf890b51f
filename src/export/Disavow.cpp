/*
 * Turns a campaign's link records into disavow files. disavowEntries queries the links table for
 * the chosen categories and maps each row's source domain, or its source URL when the domain
 * yields no host, to a "domain:" entry through disavowEntry. It returns those entries deduplicated
 * and sorted. buildDisavow either starts a new file or appends to the bytes of an existing one,
 * skipping the sites that file already lists. It then checks the result against the line and byte
 * limits, and over a limit it gives a refusal and no bytes. readDisavow loads the existing file
 * for such a merge.
 */
#include "Disavow.h"

#include "checks/LinkVerifier.h"
#include "db/SQLiteTable.h"

#include <QFile>
#include <QLocale>
#include <QSet>

#include <algorithm>

namespace exporting {

namespace {

// Read case-insensitively from existing files and written as is; its length also strips the prefix
// from an entry to leave the site.
const QByteArray kDomain = "domain:";

// The domains an existing file lists, lower case, whatever its spacing.
QSet<QString> listedDomains(const QByteArray& bytes) {
    QSet<QString> listed;
    for (QByteArray line : bytes.split('\n')) {
        line = line.trimmed();
        // The size test skips a bare "domain:" with nothing after it. Trimming also drops a CR, so
        // CR LF files work: "  DOMAIN: Example.com \r" gives "example.com".
        if (line.size() > kDomain.size() && line.left(kDomain.size()).toLower() == kDomain)
            listed.insert(QString::fromUtf8(line.mid(kDomain.size()).trimmed()).toLower());
    }
    return listed;
}

QString number(qint64 n) {
    // English grouping, so 100000 is shown as "100,000" in the refusal messages.
    return QLocale(QLocale::English).toString(n);
}

} // namespace

QString disavowEntry(const QString& sourceDomainOrUrl) {
    const QString site = registrableDomain(sourceDomainOrUrl);
    // Empty when registrableDomain finds no host; callers treat empty as "no entry".
    return site.isEmpty() ? QString() : QString::fromLatin1(kDomain) + site;
}

QStringList disavowEntries(TSQLiteDatabase* campaign, const QStringList& categoryIds) {
    QString sql = QStringLiteral("SELECT SourceDomain, SourceURL FROM links");
    if (!categoryIds.isEmpty()) {
        sql += QStringLiteral(" WHERE Category IN (") + idList(categoryIds) + QLatin1Char(')');
    }
    auto t = campaign->RunQuery(sql);
    // Records whose sources share a registrable domain collapse into one entry here.
    QSet<QString> seen;
    for (int r = 0; r < t->RowCount(); ++r) {
        QString entry = disavowEntry(t->value(r, 0).toString());
        // The URL is tried only when the domain column gives no entry.
        if (entry.isEmpty())
            entry = disavowEntry(t->value(r, 1).toString());
        if (!entry.isEmpty())
            seen.insert(entry);
    }
    QStringList entries(seen.cbegin(), seen.cend());
    // A QSet has no fixed order; sorting makes the same records always give the same file.
    std::sort(entries.begin(), entries.end());
    return entries;
}

DisavowFile buildDisavow(const QStringList& entries, const QString& campaignName, const QDate& date,
                         const QByteArray* existing) {
    DisavowFile f;
    // Only a merge can change this: the new lines then use CR LF if the existing file has any CR
    // LF.
    QByteArray eol = "\n";
    if (existing) {
        f.bytes = *existing;
        // New lines follow the file's own line ends.
        if (existing->contains("\r\n"))
            eol = "\r\n";
        // An existing file whose last line has no line end gets one, so the heading does not join
        // that line.
        if (!f.bytes.isEmpty() && !f.bytes.endsWith('\n'))
            f.bytes += eol;
    }
    const QSet<QString> listed = existing ? listedDomains(*existing) : QSet<QString>();
    QByteArray added;
    for (const QString& e : entries) {
        // Compares the site part of the entry with the lower-case sites the existing file lists.
        if (listed.contains(e.mid(kDomain.size())))
            continue;
        added += e.toUtf8() + eol;
        ++f.added;
    }
    // A merge that adds nothing leaves the file as it was, without an empty heading.
    if (!existing || f.added > 0) {
        // One line: a campaign's name could hold a line break that would start an entry.
        QString name = campaignName;
        name.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        f.bytes += "# " + date.toString(Qt::ISODate).toUtf8() + ' ' + name.toUtf8() + eol + added;
    }
    // Counts line ends, plus one for a last line without one: "a\nb" gives 2, "a\nb\n" gives 2,
    // empty gives 0.
    f.lines = f.bytes.count('\n') + (f.bytes.isEmpty() || f.bytes.endsWith('\n') ? 0 : 1);
    // Lines are checked first, so a file over both limits is reported by its line count.
    if (f.lines > kDisavowMaxLines)
        f.refusal =
            QStringLiteral("The disavow file would have %1 lines; a disavow file may have at most %2.")
                .arg(number(f.lines), number(kDisavowMaxLines));
    else if (f.bytes.size() > kDisavowMaxBytes)
        f.refusal = QStringLiteral("The disavow file would be %1 bytes long; a disavow file may be at most "
                                   "2 MB (%2 bytes).")
                        .arg(number(f.bytes.size()), number(kDisavowMaxBytes));
    if (!f.refusal.isEmpty())
        f.bytes.clear();
    return f;
}

bool readDisavow(const QString& path, QByteArray* bytes, QString* reason) {
    QFile in(path);
    // reason may be null; bytes is written only on success.
    if (!in.open(QIODevice::ReadOnly)) {
        if (reason)
            *reason = path + QStringLiteral(": ") + in.errorString();
        return false;
    }
    *bytes = in.readAll();
    return true;
}

} // namespace exporting
