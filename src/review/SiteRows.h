#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TSQLiteDatabase;

namespace review {

// The sites a filter lets through, in the list's order, packed for a campaign of millions: an ID, an
// offset and the domain's UTF-8 bytes each (about 30 bytes a site), never an object per site. A
// result is not changed once made, so the list on screen and a filter running on another thread can
// share one.
class SiteRows {
public:
    qsizetype size() const { return qsizetype(m_ids.size()); }
    qint64 id(qsizetype row) const { return m_ids[size_t(row)]; }
    // The stored domain, NUL-terminated; empty for NULL.
    const char* domainUtf8(qsizetype row) const { return m_names.constData() + m_offsets[size_t(row)]; }
    bool domainIsNull(qsizetype row) const { return m_null[size_t(row)]; }
    QString domain(qsizetype row) const { return QString::fromUtf8(domainUtf8(row)); }
    // The row of an ID, -1 when the result does not hold it.
    qsizetype rowOf(qint64 id) const;
    // This result less one row.
    std::shared_ptr<const SiteRows> without(qsizetype row) const;

    // Runs a statement that selects ID and SourceDomain and keeps every row whose ID is a usable
    // record ID. Gives up (nullptr) once `stop` says so, checked every few thousand rows. Throws
    // ESQLiteException, SQLITE_INTERRUPT among them.
    static std::shared_ptr<const SiteRows> read(TSQLiteDatabase& db, const QString& sql,
                                                const std::function<bool()>& stop = {});

private:
    void append(qint64 id, const char* utf8, int size, bool null);
    std::vector<qint64> m_ids;
    std::vector<qsizetype> m_offsets;
    std::vector<bool> m_null;
    QByteArray m_names;
};

// Hands the memory a replaced answer held back to the system. The allocator keeps freed memory for
// reuse, and an answer of a million sites, read on another thread, leaves tens of megabytes behind
// that the window at rest would otherwise go on holding.
void returnFreedMemory();

// Positions in a SiteRows, in its order.
using RowList = std::vector<quint32>;

// The rows of `rows` whose domain the filter text lets through as the list's statement would:
// "SourceDomain LIKE '%text%'" (letters A to Z in either case alike, % and _ as wildcards, NULL never).
// An empty text lets every row through. With `within`, only those rows are looked at: the answer to
// a text that the new one contains, since what matches the longer text matches the shorter. When
// `stop` says so midway the result is empty and *stopped is set.
RowList rowsMatching(const SiteRows& rows, const QString& text, const RowList* within = nullptr,
                     const std::function<bool()>& stop = {}, bool* stopped = nullptr);

} // namespace review
