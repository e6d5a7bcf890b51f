/*
 * Shows a campaign's figures as five charts stacked in one scrollable column under a title. While
 * the widget is visible, a one-second timer compares a cheap fingerprint of the connection with
 * the one recorded at the last drawing, and calls refresh when they differ. refresh runs
 * computeFigures and reuses the cached history unless the history mark or the connection changed.
 * Each fill function clears its chart's series and axes and builds them again, so a redraw never
 * stacks on the previous one.
 */
#include "CampaignOverview.h"

#include "CampaignFigures.h"
#include "ReportPdf.h"
#include "db/SQLiteTable.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGridLayout>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QPieSeries>
#include <QPieSlice>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace report {

namespace {

// How often a shown overview looks for changes: a glance at the connection, not a reading.
constexpr int kWatchMs = 1000;

QChart* newChart(const QString& title) {
    auto* chart = new QChart;
    // The program's dark look.
    chart->setTheme(QChart::ChartThemeDark);
    chart->setBackgroundBrush(QColor(38, 38, 40));
    chart->setTitle(title);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setVisible(false);
    chart->setMargins(QMargins(4, 4, 4, 4));
    return chart;
}

// removeAllSeries deletes the series, but removeAxis only detaches an axis and hands it back, so
// each axis is deleted here.
void clear(QChart* chart) {
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
}

// Ten percent headroom above the largest value leaves room for the labels outside the bar ends. An
// all-zero chart still gets a range of 0 to 1.1, and a top of 40 gives 44 before applyNiceNumbers
// rounds it.
qreal niceTop(qint64 top) {
    return qreal(std::max<qint64>(top, 1)) * 1.1;
}

void fillBars(QChart* chart, const std::vector<Count>& counts, const QColor& colour, bool horizontal) {
    clear(chart);
    auto* set = new QBarSet(QStringLiteral("Sites"));
    set->setColor(colour);
    set->setBorderColor(colour);
    QStringList labels;
    qint64 top = 0;
    // A horizontal chart lists from the bottom up; the reader expects the first row on top.
    std::vector<Count> rows = counts;
    if (horizontal)
        std::reverse(rows.begin(), rows.end());
    for (const Count& c : rows) {
        *set << qreal(c.count);
        labels << c.label;
        top = std::max(top, c.count);
    }
    QAbstractBarSeries* series = horizontal ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries)
                                            : static_cast<QAbstractBarSeries*>(new QBarSeries);
    series->append(set);
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    chart->addSeries(series);
    auto* names = new QBarCategoryAxis;
    names->append(labels);
    // A name cut to "..." says nothing; the chart gives the names the room they need.
    names->setTruncateLabels(false);
    auto* values = new QValueAxis;
    values->setRange(0, niceTop(top));
    values->applyNiceNumbers();
    values->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(names, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    chart->addAxis(values, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    series->attachAxis(names);
    series->attachAxis(values);
}

void fillVerdicts(QChart* chart, const std::vector<Count>& counts) {
    clear(chart);
    auto* pie = new QPieSeries;
    pie->setHoleSize(0.4);
    for (const Count& c : counts) {
        // The count is part of each slice's name, so the legend shows it; the slice's colour
        // follows its verdict word.
        QPieSlice* slice = pie->append(QStringLiteral("%1 %2").arg(c.label).arg(c.count), qreal(c.count));
        slice->setColor(verdictColour(c.label));
        slice->setBorderColor(QColor(38, 38, 40));
    }
    chart->addSeries(pie);
    chart->legend()->setVisible(true);
    chart->legend()->setAlignment(Qt::AlignRight);
}

void fillHistory(QChart* chart, const History& h) {
    clear(chart);
    auto* time = new QDateTimeAxis;
    time->setFormat(QStringLiteral("d MMM"));
    time->setTruncateLabels(false);
    auto* values = new QValueAxis;
    values->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(time, Qt::AlignBottom);
    chart->addAxis(values, Qt::AlignLeft);
    qint64 top = 0;
    // Each verdict gets a line even when there are no days, so the legend lists all of them; with
    // no verdicts at all, the chart has only its axes.
    for (int v = 0; v < h.verdicts.size(); ++v) {
        auto* line = new QLineSeries;
        line->setName(h.verdicts[v]);
        line->setColor(verdictColour(h.verdicts[v]));
        line->setPointsVisible(true);
        for (int d = 0; d < h.days.size(); ++d) {
            const qint64 n = h.counts[size_t(v)][size_t(d)];
            // Days are placed at UTC midnight in milliseconds, which is what QDateTimeAxis reads;
            // the range below uses the same UTC midnights.
            line->append(
                qreal(QDate::fromString(h.days[d], Qt::ISODate).startOfDay(Qt::UTC).toMSecsSinceEpoch()),
                qreal(n));
            top = std::max(top, n);
        }
        chart->addSeries(line);
        line->attachAxis(time);
        line->attachAxis(values);
    }
    // An empty history takes today as both ends, which the next step widens to three days.
    QDate first = h.days.isEmpty() ? QDate::currentDate() : QDate::fromString(h.days.first(), Qt::ISODate);
    QDate last = h.days.isEmpty() ? first : QDate::fromString(h.days.last(), Qt::ISODate);
    // One day of checks still spans the axis: a day on either side.
    if (first == last) {
        first = first.addDays(-1);
        last = last.addDays(1);
    }
    time->setRange(first.startOfDay(Qt::UTC), last.startOfDay(Qt::UTC));
    // One tick per day, clamped between 2 and 5: a three-day span gives 3 ticks and a ten-day span
    // gives 5.
    time->setTickCount(std::min<int>(std::max<int>(int(first.daysTo(last)) + 1, 2), 5));
    values->setRange(0, niceTop(top));
    values->applyNiceNumbers();
    chart->legend()->setVisible(true);
    chart->legend()->setAlignment(Qt::AlignBottom);
}

} // namespace

CampaignOverview::CampaignOverview(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("campaignOverview"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("labOverviewTitle"));
    QFont f = m_title->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() + 3);
    m_title->setFont(f);
    outer->addWidget(m_title);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(scroll);
    auto* grid = new QGridLayout(inner);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);
    // One column: the overview shares the window with the record view, and long category names
    // need the width more than a second chart does.
    const struct {
        const char* name;
        const char* title;
        int height;
    } charts[] = {
        {"chartCategories", "Sites per category", 380},
        {"chartLiveLinks", "Live links: latest check", 250},
        {"chartHistory", "Live links over time", 280},
        {"chartFinder", "Submittable-site finder", 200},
        {"chartRanks", "Traffic rank", 260},
    };
    // refresh looks charts up by the object names set here. The heights are minimums, so the area
    // scrolls when the window is shorter than their sum.
    int row = 0;
    for (const auto& c : charts) {
        QChart* chart = newChart(tr(c.title));
        chart->setObjectName(QString::fromLatin1(c.name));
        auto* view = new QChartView(chart, inner);
        view->setObjectName(QString::fromLatin1(c.name) + QStringLiteral("View"));
        view->setRenderHint(QPainter::Antialiasing);
        view->setMinimumSize(360, c.height);
        grid->addWidget(view, row++, 0);
    }
    scroll->setWidget(inner);
    outer->addWidget(scroll, 1);
    // The timer starts only in showEvent, so a hidden overview runs no queries.
    m_watch = new QTimer(this);
    m_watch->setInterval(kWatchMs);
    connect(m_watch, &QTimer::timeout, this, &CampaignOverview::refreshWhenChanged);
}

void CampaignOverview::setCampaign(std::function<TSQLiteDatabase*()> campaign,
                                   std::function<TSQLiteDatabase*()> management,
                                   std::function<QString()> name) {
    m_campaign = std::move(campaign);
    m_management = std::move(management);
    m_name = std::move(name);
    // Clearing the drawn mark makes the next check redraw even if the new connection yields the
    // same fingerprint; a hidden overview waits for showEvent.
    m_drawn.clear();
    if (isVisible())
        refresh();
}

QChart* CampaignOverview::chart(const QString& name) const {
    // Returns null when no chart has that name; refresh passes only the five names the constructor
    // gave.
    for (auto* view : findChildren<QChartView*>())
        if (view->chart()->objectName() == name)
            return view->chart();
    return nullptr;
}

QString CampaignOverview::fingerprint() const {
    TSQLiteDatabase* db = m_campaign ? m_campaign() : nullptr;
    if (!db)
        return QString();
    try {
        // total_changes() counts every row this connection wrote, without reading the campaign; a
        // connection opened for another campaign starts afresh, so the connection, its file and the
        // campaign's name are part of the mark.
        auto t = db->RunQuery(QStringLiteral("SELECT total_changes()"));
        // A connection with 17 changes gives its pointer, its path, 17 and the name, joined by
        // "|"; a change to any of them causes a redraw.
        return QStringLiteral("%1|%2|%3|%4")
            .arg(quintptr(db))
            .arg(db->path(), t->value(0, 0).toString(), m_name ? m_name() : QString());
    } catch (const ESQLiteException& e) {
        // A failing query yields its message as the mark, so a lasting error is drawn once rather
        // than every second.
        return e.message();
    }
}

void CampaignOverview::refreshWhenChanged() {
    if (fingerprint() != m_drawn)
        refresh();
}

void CampaignOverview::refresh() {
    // The mark is recorded before reading, so a read that throws is not retried each tick until
    // the fingerprint changes.
    m_drawn = fingerprint();
    TSQLiteDatabase* db = m_campaign ? m_campaign() : nullptr;
    const QString name = m_name ? m_name() : QString();
    CampaignFigures f;
    if (db) {
        try {
            const QString mark = historyMark(db) + QLatin1Char('|') + name;
            // The history is read again when the connection or the mark differs from the cached
            // one; the mark includes the name, so a rename also rereads it.
            const bool grew = db != m_historyOf || mark != m_historyMark;
            f = computeFigures(db, m_management ? m_management() : nullptr, name, QDate::currentDate(), grew);
            if (grew) {
                m_history = f.history;
                m_historyMark = mark;
                m_historyOf = db;
            } else {
                f.history = m_history;
            }
        } catch (const ESQLiteException& e) {
            // A view does not interrupt the user: it says what went wrong in its title.
            m_title->setText(tr("The campaign could not be read: %1").arg(e.message()));
            // Returning here leaves every chart with its previous drawing and the cached history
            // unchanged.
            return;
        }
    }
    // Without a connection, f keeps its defaults, so every chart is cleared to empty.
    m_title->setText(
        db ? tr("%1: %2 sites").arg(name.isEmpty() ? tr("Campaign") : name, QLocale().toString(f.records))
           : tr("No campaign is open"));
    fillBars(chart(QStringLiteral("chartCategories")), f.categories, QColor(214, 138, 36), true);
    fillBars(chart(QStringLiteral("chartFinder")), f.finder, QColor(70, 120, 180), true);
    fillVerdicts(chart(QStringLiteral("chartLiveLinks")), f.liveLinks);
    fillBars(chart(QStringLiteral("chartRanks")), f.ranks, QColor(70, 120, 180), true);
    fillHistory(chart(QStringLiteral("chartHistory")), f.history);
}

void CampaignOverview::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Checks as soon as the widget is shown instead of waiting a full interval.
    refreshWhenChanged();
    m_watch->start();
}

void CampaignOverview::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Polling stays stopped while the widget is hidden; showEvent checks for changes when it is
    // shown again.
    m_watch->stop();
}

} // namespace report
