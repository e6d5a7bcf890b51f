#include "SiteRows.h"

#include "db/SQLiteTable.h"

#include <sqlite3.h>

#include <algorithm>

#ifdef __GLIBC__
#include <malloc.h>
#endif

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
        if (rows.isInteger(idCol))
            id = rows.integer(idCol);
        else if (!usableId(rows.text(idCol), &id))
            continue; // a record that cannot be addressed cannot be shown or saved
        // Text is kept as stored, so the filter text meets the bytes SQLite's LIKE would meet.
        int size = 0;
        if (const char* stored = rows.storedText(domainCol, &size)) {
            out->append(id, stored, size, false);
        } else {
            const QByteArray domain = rows.utf8(domainCol);
            out->append(id, domain.constData(), int(domain.size()), rows.isNull(domainCol));
        }
    }
    // Growth leaves up to half of each block unused; an answer kept on screen for hours gives it back.
    const auto fit = [](auto& v) {
        if (v.capacity() > v.size() + v.size() / 8)
            v.shrink_to_fit();
    };
    fit(out->m_ids);
    fit(out->m_offsets);
    fit(out->m_null);
    if (out->m_names.capacity() > out->m_names.size() + out->m_names.size() / 8)
        out->m_names.squeeze();
    return out;
}

void returnFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

namespace {

// "%text%" for a text of letters, digits and signs of ASCII without a wildcard: a search that folds A
// to Z and compares every other byte as it is. SQLite compares characters, but a byte below 0x80 is
// never part of a longer UTF-8 character, so for such a text the two agree.
class AsciiContains {
public:
    explicit AsciiContains(const QByteArray& text) : m_text(text.toLower()) {}
    bool operator()(const char* s) const {
        const char first = m_text[0];
        const qsizetype n = m_text.size();
        for (; *s; ++s) {
            if (fold(*s) != first)
                continue;
            qsizetype i = 1;
            while (i < n && s[i] && fold(s[i]) == m_text[i])
                ++i;
            if (i == n)
                return true;
        }
        return false;
    }

private:
    static char fold(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }
    QByteArray m_text;
};

bool plainAscii(const QByteArray& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80 || c == '%' || c == '_' || c == '\0')
            return false;
    return !text.isEmpty();
}

} // namespace

RowList rowsMatching(const SiteRows& rows, const QString& text, const RowList* within,
                     const std::function<bool()>& stop, bool* stopped) {
    if (stopped)
        *stopped = false;
    RowList out;
    const qsizetype n = within ? qsizetype(within->size()) : rows.size();
    const auto row = [within](qsizetype i) { return within ? (*within)[size_t(i)] : quint32(i); };
    if (text.isEmpty()) {
        out.resize(size_t(n));
        for (qsizetype i = 0; i < n; ++i)
            out[size_t(i)] = row(i);
        return out;
    }
    const QByteArray utf8 = text.toUtf8();
    const AsciiContains contains(utf8);
    const bool plain = plainAscii(utf8);
    // Otherwise SQLite's own LIKE, so the list shows what the statement with the text in it selects.
    const QByteArray pattern = QByteArrayLiteral("%") + utf8 + QByteArrayLiteral("%");
    for (qsizetype i = 0; i < n; ++i) {
        if (stop && i % kStopCheckRows == kStopCheckRows - 1 && stop()) {
            if (stopped)
                *stopped = true;
            return {};
        }
        const quint32 r = row(i);
        if (rows.domainIsNull(r))
            continue;
        const char* domain = rows.domainUtf8(r);
        if (plain ? contains(domain) : sqlite3_strlike(pattern.constData(), domain, 0) == 0)
            out.push_back(r);
    }
    return out;
}

} // namespace review
