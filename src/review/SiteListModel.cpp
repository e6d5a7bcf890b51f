/*
 * Serves the site list's rows as indices into a shared SiteRows answer, and turns a stored domain
 * into display text only for the rows a view asks for. setRows swaps in a new answer under a model
 * reset. removeSite shrinks the answer and the index list together. match gives the view's
 * type-ahead a byte comparison for the one request shape it makes.
 */
#include "SiteListModel.h"

#include "TextRules.h"

namespace review {

SiteListModel::SiteListModel(QObject* parent) : QAbstractListModel(parent), m_rows(std::make_shared<RowList>()) {}

int SiteListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows->size());
}

QVariant SiteListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= int(m_rows->size()))
        return QVariant();
    return domain(index.row());
}

QModelIndexList SiteListModel::match(const QModelIndex& start, int role, const QVariant& value, int hits,
                                     Qt::MatchFlags flags) const {
    const QString text = value.toString();
    bool ascii = !text.isEmpty();
    for (QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    // The byte path serves only the view's own type-ahead request (display role, one hit,
    // starts-with with wrap) with a non-empty ASCII key and an answer loaded; every other request,
    // including a non-ASCII key, goes to the generic search.
    if (role != Qt::DisplayRole || hits != 1 || flags != Qt::MatchFlags(Qt::MatchStartsWith | Qt::MatchWrap) ||
        !ascii || !m_base || !start.isValid())
        return QAbstractListModel::match(start, role, value, hits, flags);
    const QByteArray prefix = text.toLatin1().toLower();
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
    const int n = rowCount();
    // Rows are tried from start, wrapping past the end: with 10 rows and start at 8 the order is
    // 8, 9, 0 and on to 7. A domain shorter than the key stops at its terminating zero and fails.
    for (int k = 0; k < n; ++k) {
        const int row = (start.row() + k) % n;
        const char* domain = m_base->domainUtf8((*m_rows)[size_t(row)]);
        qsizetype i = 0;
        while (i < prefix.size() && domain[i] && fold(domain[i]) == prefix[i])
            ++i;
        if (i == prefix.size())
            return {index(row)};
    }
    return {};
}

void SiteListModel::setRows(std::shared_ptr<const SiteRows> base, std::shared_ptr<const RowList> rows,
                            const QString& baseSql, const QString& text) {
    beginResetModel();
    m_base = std::move(base);
    // A null base empties the rows too, so m_rows is never null.
    m_rows = m_base && rows ? std::move(rows) : std::make_shared<RowList>();
    m_baseSql = m_base ? baseSql : QString();
    m_text = m_base ? text : QString();
    endResetModel();
}

void SiteListModel::removeSite(int row) {
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    // without() returns the answer with that entry gone, so indices above it shift down by one.
    // Rows {2, 5, 9} lose row 1 (index 5) and become {2, 8}.
    const quint32 gone = (*m_rows)[size_t(row)];
    m_base = m_base->without(qsizetype(gone));
    // A fresh copy is built because m_rows points to a const list that others may also hold
    // through rows().
    auto rows = std::make_shared<RowList>(*m_rows);
    rows->erase(rows->begin() + row);
    for (quint32& r : *rows)
        if (r > gone)
            --r;
    m_rows = std::move(rows);
    endRemoveRows();
}

qint64 SiteListModel::id(int row) const {
    return row >= 0 && row < int(m_rows->size()) ? m_base->id((*m_rows)[size_t(row)]) : 0;
}

int SiteListModel::rowOf(qint64 id) const {
    for (size_t i = 0; i < m_rows->size(); ++i)
        if (m_base->id((*m_rows)[i]) == id)
            return int(i);
    return -1;
}

QString SiteListModel::domain(int row) const {
    if (row < 0 || row >= int(m_rows->size()))
        return QString();
    return shownText(m_base->domain((*m_rows)[size_t(row)]));
}

QStringList SiteListModel::domains() const {
    QStringList out;
    for (int i = 0; i < int(m_rows->size()); ++i)
        out << domain(i);
    return out;
}

} // namespace review
