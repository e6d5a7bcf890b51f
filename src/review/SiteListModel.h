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
    // The view's type-ahead (the first row from `start` whose domain begins with the keys typed)
    // compares stored bytes instead of making a string of every row: on half a million sites a key
    // that matches nothing would otherwise hold the window for tens of milliseconds.
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits = 1,
                          Qt::MatchFlags flags = Qt::MatchFlags(Qt::MatchStartsWith | Qt::MatchWrap)) const override;

    // Shows `rows` of `base`, the answer of `baseSql` and `text`; nothing with a null base.
    void setRows(std::shared_ptr<const SiteRows> base, std::shared_ptr<const RowList> rows, const QString& baseSql,
                 const QString& text);
    void clear() { setRows(nullptr, nullptr, QString(), QString()); }
    // Drops one row, from the filter's answer too, so that a later change of the text alone does not
    // bring back a site that has left the filter.
    void removeSite(int row);

    qint64 id(int row) const;
    int rowOf(qint64 id) const;
    QString domain(int row) const;
    // Every listed domain as shown, in order; for checks of what the user sees.
    QStringList domains() const;
    const std::shared_ptr<const SiteRows>& base() const { return m_base; }
    const std::shared_ptr<const RowList>& rows() const { return m_rows; }
    const QString& baseSql() const { return m_baseSql; }
    const QString& text() const { return m_text; }

private:
    std::shared_ptr<const SiteRows> m_base;
    std::shared_ptr<const RowList> m_rows; // never null
    QString m_baseSql, m_text;
};

} // namespace review
