#pragma once

#include "CampaignFigures.h"

#include <QWidget>

#include <functional>

class QChart;
class QLabel;
class QTimer;
class TSQLiteDatabase;

namespace report {

// The campaign at a glance, drawn with Qt Charts: sites per category, the finder's verdicts, the
// live-link verdicts of the latest check, live links over time and the rank distribution. It
// follows the campaign: while shown it redraws when the connection's data changed.
class CampaignOverview : public QWidget {
    Q_OBJECT
public:
    explicit CampaignOverview(QWidget* parent = nullptr);

    // The campaign is asked for each time: the program replaces its connection when a campaign is
    // opened. name gives the title (the campaign file's name, or empty for an unsaved one).
    void setCampaign(std::function<TSQLiteDatabase*()> campaign, std::function<TSQLiteDatabase*()> management,
                     std::function<QString()> name);
    // Reads the figures and redraws every chart.
    void refresh();

    // The charts by their names: chartCategories, chartFinder, chartLiveLinks, chartHistory, chartRanks.
    QChart* chart(const QString& name) const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // What tells that the campaign changed since the last drawing, at the cost of one small query.
    QString fingerprint() const;
    void refreshWhenChanged();

    std::function<TSQLiteDatabase*()> m_campaign, m_management;
    std::function<QString()> m_name;
    QLabel* m_title;
    QTimer* m_watch;
    QString m_drawn;
    // The history chart's figures and the mark of the history they were read from: editing records
    // does not touch the history, so it is read again only when checks were added.
    History m_history;
    QString m_historyMark;
    TSQLiteDatabase* m_historyOf = nullptr;
};

} // namespace report
