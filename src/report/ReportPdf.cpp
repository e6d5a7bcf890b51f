/*
 * Draws a campaign's figures into an A4 PDF held in memory, and writes the bytes to the target
 * path only after drawing has ended. Pages keeps the vertical cursor, starts a new page with a
 * white background whenever a block would cross the bottom margin, and lays out headings, zebra
 * tables, single lines and chart areas. section keeps a heading, its table and its bar chart
 * together on one page. drawBars draws horizontal bars and drawHistory draws one line per verdict
 * across the check days; both scale their axes with axisStep, and verdictColour keeps the colours
 * the same in both. Every measure is in points, because the writer runs at 72 dpi with no page
 * margins.
 */
#include "ReportPdf.h"

#include "platform/SafeFile.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

#include <algorithm>

namespace report {

namespace {

// The program's accent on a light page: a client reads the report on paper or a bright screen.
const QColor kAccent(214, 138, 36);
// Text ink, muted grey for secondary text and axis labels, rule grey for gridlines, and the fill
// for alternate table rows.
const QColor kInk(30, 30, 32);
const QColor kMuted(110, 110, 116);
const QColor kRule(214, 214, 218);
const QColor kStripe(246, 246, 248);

// The fixed English locale groups thousands with commas whatever the system locale is, so 12345
// gives "12,345".
QString number(qint64 n) {
    return QLocale(QLocale::English).toString(n);
}

// The family is only requested. Qt's font matching substitutes another family if this one is not
// installed.
QFont font(qreal points, bool bold = false) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// A nice step for an axis: 1, 2 or 5 times a power of ten, giving about four gridlines.
qint64 axisStep(qint64 top) {
    qint64 step = 1;
    while (top / step > 5) {
        if (top / (step * 2) <= 5)
            return step * 2;
        if (top / (step * 5) <= 5)
            return step * 5;
        step *= 10;
    }
    return step;
}

// A page of the report: the painter, where the next section starts and a new page when it is full.
class Pages {
public:
    // With resolution 72 and zero margins, the viewport is the whole A4 page in points. The first
    // page is painted white here; later pages are painted in need().
    Pages(QPdfWriter& writer, QPainter& painter) : m_writer(writer), m_p(painter) {
        m_width = painter.viewport().width();
        m_height = painter.viewport().height();
        background();
    }
    QPainter& painter() { return m_p; }
    qreal width() const { return m_width; }
    // Returned by reference so that callers can advance the cursor themselves after drawing
    // outside Pages.
    qreal& y() { return m_y; }
    // A block is never split. If it would pass the bottom margin, the whole block moves to a fresh
    // page whose cursor starts at the top margin.
    void need(qreal height) {
        if (m_y + height > m_height - kMargin) {
            m_writer.newPage();
            background();
            m_y = kMargin;
        }
    }
    void heading(const QString& text) {
        // 60 points are reserved, more than the heading's own 46 (14 gap, 22 text, 10 after the
        // bar), so that a heading is not stranded at the foot of a page.
        need(60);
        m_y += 14;
        m_p.setFont(font(13, true));
        m_p.setPen(kInk);
        m_p.drawText(QRectF(kMargin, m_y, m_width - 2 * kMargin, 20), Qt::AlignLeft | Qt::AlignVCenter, text);
        m_y += 22;
        m_p.fillRect(QRectF(kMargin, m_y, 36, 2.5), kAccent);
        m_y += 10;
    }
    // Label and count in two columns, zebra rows.
    void table(const std::vector<Count>& rows) {
        m_p.setFont(font(9.5));
        const QFontMetricsF fm(m_p.font());
        const qreal h = fm.height() + 5;
        int i = 0;
        for (const Count& c : rows) {
            need(h);
            const QRectF row(kMargin, m_y, kTableWidth, h);
            if (i++ % 2 == 0)
                m_p.fillRect(row, kStripe);
            m_p.setPen(kInk);
            m_p.drawText(row.adjusted(6, 0, -70, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         fm.elidedText(c.label, Qt::ElideRight, row.width() - 76));
            m_p.drawText(row.adjusted(0, 0, -6, 0), Qt::AlignRight | Qt::AlignVCenter, number(c.count));
            m_y += h;
        }
    }
    // Middle elision keeps both ends of a long text, such as a URL's host and its path.
    void line(const QString& text, const QColor& colour = kMuted, qreal points = 9.5) {
        m_p.setFont(font(points));
        const QFontMetricsF fm(m_p.font());
        need(fm.height() + 4);
        m_p.setPen(colour);
        m_p.drawText(QRectF(kMargin, m_y, m_width - 2 * kMargin, fm.height() + 4),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     fm.elidedText(text, Qt::ElideMiddle, m_width - 2 * kMargin));
        m_y += fm.height() + 4;
    }
    // The rectangle begins 4 points below the cursor. The cursor then advances by the height plus
    // 8.
    QRectF chartArea(qreal height) {
        need(height + 8);
        const QRectF r(kMargin, m_y + 4, m_width - 2 * kMargin, height);
        m_y += height + 8;
        return r;
    }
    static constexpr qreal kMargin = 48;
    static constexpr qreal kTableWidth = 300;

private:
    void background() { m_p.fillRect(QRectF(0, 0, m_width, m_height), Qt::white); }
    QPdfWriter& m_writer;
    QPainter& m_p;
    qreal m_width = 0, m_height = 0, m_y = kMargin;
};

void section(Pages& pages, const QString& title, const std::vector<Count>& counts, const QColor& colour,
             bool byVerdict = false) {
    // Charts get 16 points per bar plus 16, with a minimum of 80. Three bars give 64, so 80 is
    // used; ten bars give 176. The reservation is 60 for the heading, 17 per table row and the
    // chart plus 8; with ten rows that is 60 + 170 + 176 + 8 = 414.
    const qreal height = std::max<qreal>(80, 16.0 * qreal(counts.size()) + 16);
    // A section stays on one page: its table and its chart are read together.
    pages.need(60 + 17.0 * qreal(counts.size()) + height + 8);
    pages.heading(title);
    pages.table(counts);
    const QRectF area = pages.chartArea(height);
    // When byVerdict is set, each bar is coloured by its label through verdictColour instead of
    // the section colour.
    drawBars(pages.painter(), area, counts, colour, byVerdict ? verdictColour : nullptr);
}

} // namespace

// Matching is exact and case-sensitive. Any other verdict, including an empty one, gets light
// grey.
QColor verdictColour(const QString& verdict) {
    if (verdict == QLatin1String("live"))
        return QColor(46, 139, 87);
    if (verdict == QLatin1String("nofollow"))
        return QColor(120, 170, 90);
    if (verdict == QLatin1String("missing"))
        return QColor(214, 138, 36);
    if (verdict == QLatin1String("gone"))
        return QColor(196, 58, 49);
    if (verdict == QLatin1String("blocked"))
        return QColor(110, 90, 170);
    if (verdict == QLatin1String("unreachable"))
        return QColor(120, 120, 128);
    return QColor(170, 170, 176);
}

void drawBars(QPainter& p, const QRectF& area, const std::vector<Count>& bars, const QColor& colour,
              QColor (*colourOf)(const QString&)) {
    // An empty list draws nothing and leaves the painter's state as it was.
    if (bars.empty())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(font(8));
    const QFontMetricsF fm(p.font());
    qreal labelWidth = 0;
    // top starts at 1 so that the axis never divides by zero when every count is 0.
    qint64 top = 1;
    for (const Count& b : bars) {
        labelWidth = std::max(labelWidth, fm.horizontalAdvance(b.label));
        top = std::max(top, b.count);
    }
    // The label column is the widest label plus 8, capped at 35% of the area. The count column on
    // the right fits the largest count's text.
    labelWidth = std::min(labelWidth + 8, area.width() * 0.35);
    const qreal countWidth = fm.horizontalAdvance(number(top)) + 8;
    const QRectF plot(area.left() + labelWidth, area.top(), area.width() - labelWidth - countWidth,
                      area.height() - fm.height() - 4);
    const qint64 step = axisStep(top);
    // Rounds top up to a whole number of steps: 37 with step 10 gives 40, and 120 with step 50
    // gives 150.
    const qint64 axisTop = ((top + step - 1) / step) * step;
    p.setPen(QPen(kRule, 0.6));
    // One gridline per step, including 0 and axisTop. The pen switches to muted for each label and
    // back to the rule for the next line.
    for (qint64 v = 0; v <= axisTop; v += step) {
        const qreal x = plot.left() + plot.width() * qreal(v) / qreal(axisTop);
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        p.setPen(kMuted);
        p.drawText(QRectF(x - 30, plot.bottom() + 2, 60, fm.height()), Qt::AlignHCenter | Qt::AlignTop,
                   number(v));
        p.setPen(QPen(kRule, 0.6));
    }
    // Every bar gets an equal slot, and the bar fills the middle 64% of it, leaving 18% above and
    // below.
    const qreal slot = plot.height() / qreal(bars.size());
    for (size_t i = 0; i < bars.size(); ++i) {
        const qreal y = plot.top() + slot * qreal(i);
        const QRectF bar(plot.left(), y + slot * 0.18, plot.width() * qreal(bars[i].count) / qreal(axisTop),
                         slot * 0.64);
        // A zero count draws neither a bar nor a number, only its label.
        if (bars[i].count > 0) {
            p.fillRect(bar, colourOf ? colourOf(bars[i].label) : colour);
            p.setPen(kInk);
            p.drawText(QRectF(bar.right() + 3, y, countWidth, slot), Qt::AlignLeft | Qt::AlignVCenter,
                       number(bars[i].count));
        }
        p.setPen(kInk);
        p.drawText(QRectF(area.left(), y, labelWidth - 6, slot), Qt::AlignRight | Qt::AlignVCenter,
                   fm.elidedText(bars[i].label, Qt::ElideRight, labelWidth - 6));
    }
    p.restore();
}

void drawHistory(QPainter& p, const QRectF& area, const History& h) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(font(8));
    const QFontMetricsF fm(p.font());
    // One scale is shared by all verdicts, taken from the largest count over every line and every
    // day.
    qint64 top = 1;
    for (const auto& line : h.counts)
        for (qint64 v : line)
            top = std::max(top, v);
    const qint64 step = axisStep(top);
    const qint64 axisTop = ((top + step - 1) / step) * step;
    // The left margin fits the widest axis label, and a row at the bottom is kept for the legend.
    const qreal left = fm.horizontalAdvance(number(axisTop)) + 10;
    const qreal legend = fm.height() + 8;
    const QRectF plot(area.left() + left, area.top() + 4, area.width() - left - 10,
                      area.height() - fm.height() - legend - 10);
    for (qint64 v = 0; v <= axisTop; v += step) {
        const qreal y = plot.bottom() - plot.height() * qreal(v) / qreal(axisTop);
        p.setPen(QPen(kRule, 0.6));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(kMuted);
        p.drawText(QRectF(area.left(), y - fm.height() / 2, left - 6, fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, number(v));
    }
    const int days = int(h.days.size());
    auto xOf = [&](int d) {
        // A single day is centred. Otherwise the first day sits at the left edge and the last at
        // the right, with even spacing between.
        return days <= 1 ? plot.center().x() : plot.left() + plot.width() * qreal(d) / qreal(days - 1);
    };
    // Dates under the axis, thinned so that they never overlap.
    const qreal labelWidth = fm.horizontalAdvance(QStringLiteral("0000-00-00")) + 10;
    // Days per label: for 80-point labels, 30 days and a 400-point plot, 80·30/400 = 6, plus 1
    // gives 7, so every seventh date is printed.
    const int every = std::max(1, int(labelWidth * days / std::max<qreal>(plot.width(), 1)) + 1);
    p.setPen(kMuted);
    for (int d = 0; d < days; d += every)
        p.drawText(QRectF(xOf(d) - labelWidth / 2, plot.bottom() + 3, labelWidth, fm.height()),
                   Qt::AlignCenter, h.days[d]);
    for (size_t v = 0; v < h.counts.size(); ++v) {
        // QStringList::value gives an empty string past the end, which verdictColour turns into
        // the default grey. Each counts row is read for every day, so it needs at least days
        // entries.
        const QColor colour = verdictColour(h.verdicts.value(int(v)));
        QPainterPath path;
        for (int d = 0; d < days; ++d) {
            const QPointF pt(xOf(d),
                             plot.bottom() - plot.height() * qreal(h.counts[v][size_t(d)]) / qreal(axisTop));
            if (d == 0)
                path.moveTo(pt);
            else
                path.lineTo(pt);
            // A dot is drawn at each point while the path is built. The path is stroked
            // afterwards, so the line lies over the dots.
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawEllipse(pt, 2.2, 2.2);
        }
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colour, 1.6));
        p.drawPath(path);
    }
    // The legend: a swatch and the verdict, in a row under the dates.
    qreal x = plot.left();
    // Swatches and names run left to right in a single row, each advancing by its text width plus
    // 34 points.
    const qreal y = area.bottom() - legend + 4;
    for (const QString& v : h.verdicts) {
        p.fillRect(QRectF(x, y + fm.height() / 2 - 4, 14, 8), verdictColour(v));
        p.setPen(kInk);
        p.drawText(QPointF(x + 18, y + fm.ascent()), v);
        x += 18 + fm.horizontalAdvance(v) + 16;
    }
    p.restore();
}

bool writeReportPdf(const CampaignFigures& f, const QString& path, QString* reason) {
    // The buffer, writer and painter live in this inner scope, so the PDF in bytes is complete
    // before the file is written. The path is not touched unless drawing succeeded.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setTitle(QStringLiteral("Campaign report: ") + f.name);
        writer.setCreator(QStringLiteral("Vantorel"));
        writer.setPageSize(QPageSize(QPageSize::A4));
        // Zero page margins let Pages apply its own 48-point margin to the whole page.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // Points as the unit: the layout below is measured in them.
        writer.setResolution(72);
        QPainter painter;
        if (!painter.begin(&writer)) {
            if (reason)
                *reason = QStringLiteral("The report could not be drawn.");
            return false;
        }
        Pages pages(writer, painter);
        const qreal m = Pages::kMargin;
        // A 6-point accent band across the top edge of the first page only.
        painter.fillRect(QRectF(0, 0, pages.width(), 6), kAccent);
        painter.setPen(kInk);
        painter.setFont(font(20, true));
        painter.drawText(QRectF(m, pages.y(), pages.width() - 2 * m, 30), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("Campaign report: ") + f.name);
        pages.y() += 32;
        // The month is spelled in English whatever the system locale is, and "site" is singular
        // only when records is exactly 1.
        pages.line(QLocale(QLocale::English).toString(f.date, QStringLiteral("d MMMM yyyy")) +
                       QStringLiteral("  \u00b7  ") + number(f.records) +
                       (f.records == 1 ? QStringLiteral(" site") : QStringLiteral(" sites")),
                   kMuted, 11);

        section(pages, QStringLiteral("Sites by category"), f.categories, kAccent);
        section(pages, QStringLiteral("Submittable-site finder"), f.finder, QColor(70, 120, 180));
        // true makes this section's bars take verdict colours.
        section(pages, QStringLiteral("Live links: latest check"), f.liveLinks, kAccent, true);

        pages.heading(QStringLiteral("Live links over time"));
        // The heading is printed either way. With no check days, a sentence stands in place of the
        // chart.
        if (f.history.days.isEmpty()) {
            pages.line(QStringLiteral("No check of the live links has run yet."));
        } else {
            pages.line(QStringLiteral("Links by verdict on each day a check ran, %1 to %2.")
                           .arg(f.history.days.first(), f.history.days.last()));
            // The chart area reserves 190 points and moves to a new page if they do not fit.
            drawHistory(painter, pages.chartArea(190), f.history);
        }

        section(pages, QStringLiteral("Traffic rank"), f.ranks, QColor(70, 120, 180));

        pages.heading(QStringLiteral("Lost links"));
        if (f.lost.empty())
            pages.line(QStringLiteral("No link is lost."), kInk);
        // Each lost link takes two lines: a summary, then its live URL in smaller muted text. Only
        // the first ten characters of each timestamp are shown.
        for (const LostLink& l : f.lost) {
            pages.line(l.domain + QStringLiteral("  \u2014  ") + l.verdict + QStringLiteral(" on ") +
                           l.checkedAt.left(10) + QStringLiteral(", last live ") +
                           (l.lastLive.isEmpty() ? QStringLiteral("never") : l.lastLive.left(10)),
                       kInk);
            pages.line(QStringLiteral("    ") + l.liveUrl, kMuted, 8);
        }
        // end() finishes the PDF output, and its failure is reported the same way as a failed
        // begin().
        if (!painter.end()) {
            if (reason)
                *reason = QStringLiteral("The report could not be drawn.");
            return false;
        }
    }
    QString why;
    // reason is overwritten only when the safe write fails.
    if (!platform::writeFileSafely(path, bytes, &why)) {
        if (reason)
            *reason = why;
        return false;
    }
    return true;
}

} // namespace report
