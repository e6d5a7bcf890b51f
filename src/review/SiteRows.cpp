#include "SiteRows.h"

#include "db/SQLiteTable.h"

#include <sqlite3.h>

#include <algorithm>

namespace review {

namespace {
// How often a long loop asks whether it is still wanted: rarely enough to cost nothing, often
// enough that a newer filter never waits more than a few milliseconds for an older one to give up.
constexpr qsizetype kStopCheckRows = 4096;
} // namespace

void SiteRows::append(qint64 id, const char* utf8, int size, bool null) {
    m_ids.push_back(id);
    m_offsets.push_back(m_names.size());
    m_null.push_back(null);
    m_names.append(utf8, size);
    m_names.append('\0');
}

qsizetype SiteRows::rowOf(qint64 id) const {
    const auto it = std::find(m_ids.begin(), m_ids.end(), id);
    return it == m_ids.end() ? -1 : qsizetype(it - m_ids.begin());
}

std::shared_ptr<const SiteRows> SiteRows::without(qsizetype row) const {
    auto out = std::make_shared<SiteRows>(*this);
    if (row < 0 || row >= size())
        return out;
    // The name's bytes stay in the block: the removed row is simply no longer pointed at.
    out->m_ids.erase(out->m_ids.begin() + row);
    out->m_offsets.erase(out->m_offsets.begin() + row);
    out->m_null.erase(out->m_null.begin() + row);
    return out;
}

std::shared_ptr<const SiteRows> SiteRows::read(TSQLiteDatabase& db, const QString& sql,
                                               const std::function<bool()>& stop) {
    auto out = std::make_shared<SiteRows>();
    TSQLiteDatabase::Rows rows(db, sql);
    const int idCol = rows.columnIndex(QStringLiteral("ID"));
    const int domainCol = rows.columnIndex(QStringLiteral("SourceDomain"));
    qsizetype n = 0;
    while (rows.next()) {
        if (stop && ++n % kStopCheckRows == 0 && stop())
            return nullptr;
        qint64 id = 0;
        // A record that cannot be addressed cannot be shown or saved.
        if (!rows.isInteger(idCol) && !usableId(rows.text(idCol), &id))
            continue;
        if (rows.isInteger(idCol))
            id = rows.integer(idCol);
        const QByteArray domain = rows.utf8(domainCol);
        out->append(id, domain.constData(), int(domain.size()), rows.isNull(domainCol));
    }
    out->m_ids.shrink_to_fit();
    out->m_offsets.shrink_to_fit();
    out->m_null.shrink_to_fit();
    out->m_names.squeeze();
    return out;
}

std::vector<quint32> rowsMatching(const SiteRows& rows, const QString& text, const std::function<bool()>& stop,
                                  bool* stopped) {
    if (stopped)
        *stopped = false;
    std::vector<quint32> out;
    const qsizetype n = rows.size();
    if (text.isEmpty()) {
        out.resize(size_t(n));
        for (qsizetype i = 0; i < n; ++i)
            out[size_t(i)] = quint32(i);
        return out;
    }
    // SQLite's own LIKE, so the list shows what the statement with the text in it would select.
    const QByteArray pattern = QByteArrayLiteral("%") + text.toUtf8() + QByteArrayLiteral("%");
    for (qsizetype i = 0; i < n; ++i) {
        if (stop && i % kStopCheckRows == kStopCheckRows - 1 && stop()) {
            if (stopped)
                *stopped = true;
            return {};
        }
        if (!rows.domainIsNull(i) && sqlite3_strlike(pattern.constData(), rows.domainUtf8(i), 0) == 0)
            out.push_back(quint32(i));
    }
    return out;
}

} // namespace review
