#pragma once

#include "SiteRows.h"

#include <QAbstractListModel>
#include <QStringList>

#include <memory>
#include <vector>

namespace review {

// The site list's rows: position i of the list is the record ID id(i). It holds the filter's packed
// answer and the positions its text lets through; a domain becomes a string only when a view asks
// for it to paint it.
class SiteListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit SiteListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Shows `rows` of `base` (all of them when every row is listed); nothing with a null base.
    void setRows(std::shared_ptr<const SiteRows> base, std::vector<quint32> rows, const QString& baseSql);
    void clear() { setRows(nullptr, {}, QString()); }
    // Drops one row, from the filter's answer too, so that a later change of the text alone does not
    // bring back a site that has left the filter.
    void removeSite(int row);

    qint64 id(int row) const;
    int rowOf(qint64 id) const;
    QString domain(int row) const;
    // Every listed domain as shown, in order; for checks of what the user sees.
    QStringList domains() const;
    const std::shared_ptr<const SiteRows>& base() const { return m_base; }
    const QString& baseSql() const { return m_baseSql; }

private:
    std::shared_ptr<const SiteRows> m_base;
    std::vector<quint32> m_rows;
    QString m_baseSql;
};

} // namespace review
