// What the window hands on: the campaign overview beside the record view, the disavow file and the
// PDF report, each opened from the ribbon.
#include "checks/LinkChecks.h"
#include "db/SQLiteTable.h"
#include "export/TfrmDisavow.h"
#include "platform/Ribbon.h"
#include "report/CampaignOverview.h"
#include "support/AppFixture.h"

#include <QAction>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QDockWidget>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// Runs the report commands as a user does, through the ribbon's buttons, and feeds link checks
// straight into the campaign.
class Reports : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        startUpQuietly();
    }
    // Commands are looked up by object name among the main window's children; nullptr when no
    // action has that name.
    QAction* action(const char* name) const { return main()->findChild<QAction*>(QString::fromLatin1(name)); }
    // A click on the ribbon's button of the command, as the user gives it.
    void clickRibbon(const char* name) {
        QAction* a = action(name);
        ASSERT_NE(a, nullptr) << name;
        // The ribbon's button for a command is named after the action with "Button" appended.
        auto* b =
            main()->ribbon->findChild<QToolButton*>(QString::fromLatin1(name) + QStringLiteral("Button"));
        ASSERT_NE(b, nullptr) << name;
        // It must be visible and enabled, so a hidden or disabled command fails here and the click
        // is not silently lost.
        ASSERT_TRUE(b->isVisible() && b->isEnabled()) << name;
        // A real mouse click, so the path from the button to the action is exercised.
        QTest::mouseClick(b, Qt::LeftButton);
        return;
        FAIL() << "no ribbon button for " << name;
    }
    // Stores one link check with the given time and verdict; ensureTable runs first so the first
    // check of a test has a table to go into.
    void check(qint64 id, const char* at, const char* verdict) {
        LinkCheck c;
        c.linkId = id;
        c.checkedAt = QString::fromLatin1(at);
        c.verdict = QString::fromLatin1(verdict);
        LinkChecks::ensureTable(&campaign());
        LinkChecks::append(&campaign(), {c});
    }
    // findChild returns the first overview under the main window, or nullptr when there is none.
    report::CampaignOverview* overview() const { return main()->findChild<report::CampaignOverview*>(); }
};

// The bar of a label in a one-set bar chart.
qreal bar(QChart* chart, const QString& label) {
    // Only the first series is read, and it must be a bar series with at least one set; otherwise
    // the result is -1, which no count can be.
    auto* series = qobject_cast<QAbstractBarSeries*>(chart->series().value(0));
    if (!series || series->barSets().isEmpty())
        return -1;
    // The labels come from whichever attached axis is a bar-category axis; if several are
    // attached, the last one found wins.
    QBarCategoryAxis* axis = nullptr;
    for (QAbstractAxis* a : series->attachedAxes())
        if (auto* names = qobject_cast<QBarCategoryAxis*>(a))
            axis = names;
    if (!axis)
        return -1;
    const int i = int(axis->categories().indexOf(label));
    // The label's index on that axis is also its index in the first set, so a label at position 1
    // returns that set's value at 1; an unknown label gives -1.
    return i < 0 ? -1 : series->barSets().first()->at(i);
}

TEST_F(Reports, OverviewChartsTheCampaignAndFollowsItsChanges) {
    // Four sites: rank 500 with found 1, rank 50000 with found 0, one under ID 7 with rank
    // 50000000 and found -2, and one under ID 3 with defaults; the first two get a live URL and
    // two rounds of checks.
    const qint64 a = addLink(QStringLiteral("a.example"), 1, 500, 1);
    const qint64 b = addLink(QStringLiteral("b.example"), 1, 50000, 0);
    addLink(QStringLiteral("c.example"), 7, 50000000, -2);
    addLink(QStringLiteral("d.example"), 3);
    campaign().RunStatement(
        QStringLiteral("UPDATE links SET LiveURL = 'http://x.example/' WHERE ID IN (?, ?)"), {a, b});
    check(a, "2026-12-01T08:00:00Z", "live");
    check(b, "2026-12-01T08:00:00Z", "live");
    check(a, "2026-12-03T08:00:00Z", "live");
    check(b, "2026-12-03T08:00:00Z", "missing");
    // Refreshes the main window so the sites added directly to the database are known before the
    // overview opens.
    refresh();

    EXPECT_FALSE(overview()->isVisible());
    clickRibbon("dxOverview");
    auto* dock = main()->findChild<QDockWidget*>(QStringLiteral("dockOverview"));
    // The overview may show only after the click returns, so the check waits for it.
    ASSERT_TRUE(waitFor([&] { return overview()->isVisible(); }));
    EXPECT_TRUE(action("dxOverview")->isChecked());
    // Beside the record view, in the same window.
    EXPECT_EQ(main()->dockWidgetArea(dock), Qt::RightDockWidgetArea);
    EXPECT_FALSE(dock->isFloating());

    QChart* categories = overview()->chart(QStringLiteral("chartCategories"));
    // The first two sites are Unreviewed, the third Spammy and the fourth Link LIVE!, and a
    // category with no sites still has a bar, at 0.
    EXPECT_EQ(bar(categories, QStringLiteral("Unreviewed")), 2);
    EXPECT_EQ(bar(categories, QStringLiteral("Spammy")), 1);
    EXPECT_EQ(bar(categories, QStringLiteral("Link LIVE!")), 1);
    EXPECT_EQ(bar(categories, QStringLiteral("Skip Site")), 0);
    QChart* finder = overview()->chart(QStringLiteral("chartFinder"));
    // Found, Not Found and Unable to View come from found values 1, 0 and -2; the fourth site
    // keeps the default and counts as Not Checked.
    EXPECT_EQ(bar(finder, QStringLiteral("Found")), 1);
    EXPECT_EQ(bar(finder, QStringLiteral("Not Found")), 1);
    EXPECT_EQ(bar(finder, QStringLiteral("Unable to View")), 1);
    EXPECT_EQ(bar(finder, QStringLiteral("Not Checked")), 1);
    QChart* ranks = overview()->chart(QStringLiteral("chartRanks"));
    // Rank 500 falls in 1 - 1,000 and 50000 in 10,001 - 100,000; 50000000 counts as "no rank" and
    // the default rank as "not looked up".
    EXPECT_EQ(bar(ranks, QStringLiteral("1 - 1,000")), 1);
    EXPECT_EQ(bar(ranks, QStringLiteral("10,001 - 100,000")), 1);
    EXPECT_EQ(bar(ranks, QStringLiteral("no rank")), 1);
    EXPECT_EQ(bar(ranks, QStringLiteral("not looked up")), 1);

    // The pie counts each link's latest verdict only: the first site's two "live" checks count
    // once, and the second site's later "missing" replaces its "live".
    auto* pie =
        qobject_cast<QPieSeries*>(overview()->chart(QStringLiteral("chartLiveLinks"))->series().value(0));
    ASSERT_NE(pie, nullptr);
    QMap<QString, qreal> slices;
    for (QPieSlice* s : pie->slices())
        slices.insert(s->label().section(QLatin1Char(' '), 0, 0), s->value());
    EXPECT_EQ(slices.value(QStringLiteral("live")), 1);
    EXPECT_EQ(slices.value(QStringLiteral("missing")), 1);
    EXPECT_EQ(slices.value(QStringLiteral("gone")), 0);

    // One line series per verdict, keyed by name; each point's x is the UTC start of a check day
    // in epoch milliseconds, so checks made during a day land on that day.
    QMap<QString, QList<QPointF>> lines;
    for (QAbstractSeries* s : overview()->chart(QStringLiteral("chartHistory"))->series())
        lines.insert(s->name(), static_cast<QLineSeries*>(s)->points());
    const qreal day1 = QDate(2026, 12, 1).startOfDay(Qt::UTC).toMSecsSinceEpoch();
    const qreal day3 = QDate(2026, 12, 3).startOfDay(Qt::UTC).toMSecsSinceEpoch();
    // On the first check day both sites were live; on the second one was live and one missing,
    // giving live 2 then 1 and missing 0 then 1.
    EXPECT_EQ(lines.value(QStringLiteral("live")), (QList<QPointF>{{day1, 2}, {day3, 1}}));
    EXPECT_EQ(lines.value(QStringLiteral("missing")), (QList<QPointF>{{day1, 0}, {day3, 1}}));
    // Six verdict lines are drawn although only two verdicts have occurred so far.
    EXPECT_EQ(lines.size(), 6);

    // The user files a site under Spammy: the overview follows without being asked.
    campaign().RunStatement(QStringLiteral("UPDATE links SET Category = 7 WHERE ID = ?"), {a});
    EXPECT_TRUE(waitFor(
        [&] {
            return bar(overview()->chart(QStringLiteral("chartCategories")), QStringLiteral("Spammy")) == 2;
        },
        5000));
    // The first site moved, so Unreviewed drops from 2 to 1.
    EXPECT_EQ(bar(overview()->chart(QStringLiteral("chartCategories")), QStringLiteral("Unreviewed")), 1);
    // A new check extends the history.
    check(b, "2026-12-04T08:00:00Z", "gone");
    // Reads the "gone" line afresh on each call because the chart's series can change as the data
    // does; empty until such a line exists.
    auto goneLine = [&] {
        for (QAbstractSeries* s : overview()->chart(QStringLiteral("chartHistory"))->series())
            if (s->name() == QLatin1String("gone"))
                return static_cast<QLineSeries*>(s)->points();
        return QList<QPointF>();
    };
    const qreal day4 = QDate(2026, 12, 4).startOfDay(Qt::UTC).toMSecsSinceEpoch();
    // The new check adds a third day to the line: "gone" is 0 on the two earlier days and 1 on the
    // new one.
    EXPECT_TRUE(waitFor([&] { return goneLine().size() == 3; }, 5000));
    EXPECT_EQ(goneLine(), (QList<QPointF>{{day1, 0}, {day3, 0}, {day4, 1}}));

    // The ribbon's button closes it again.
    clickRibbon("dxOverview");
    EXPECT_TRUE(waitFor([&] { return !dock->isVisible(); }));
    EXPECT_FALSE(action("dxOverview")->isChecked());
}

TEST_F(Reports, DisavowFileFromTheWindowWritesThenMerges) {
    // Two sites under ID 7, one under ID 8 and one Unreviewed; the window opens with only Spammy
    // ticked, so two sites match.
    addLink(QStringLiteral("www.spam.example"), 7);
    addLink(QStringLiteral("blog.spam.co.uk"), 7);
    addLink(QStringLiteral("x.blogspot.com"), 8);
    addLink(QStringLiteral("fine.example"), 1);
    refresh();
    const QString out = path(QStringLiteral("disavow.txt"));
    ui.onModal(QStringLiteral("frmDisavow"), [&](QDialog* d) {
        auto* w = static_cast<TfrmDisavow*>(d);
        // Only "Spammy" is ticked as the window opens.
        QStringList ticked;
        for (int i = 0; i < w->chkCategories->count(); ++i)
            if (w->chkCategories->item(i)->checkState() == Qt::Checked)
                ticked << w->chkCategories->item(i)->text();
        EXPECT_EQ(ticked, QStringList{QStringLiteral("Spammy")});
        EXPECT_EQ(w->labMatching->text(), QStringLiteral("2"));
        // The file name is given before Export, so the save step has its answer ready.
        ui.nextFileName(out);
        QTest::mouseClick(w->cxExport, Qt::LeftButton);
        EXPECT_EQ(ui.takeTexts(), QStringList{QStringLiteral("2 sites written to the disavow file.")});
        QTest::keyClick(w, Qt::Key_Escape);
    });
    clickRibbon("dxExportDisavow");
    const QByteArray first = readFile(out);
    // The two hosts are written as the shorter domains shown, one per line, sorted after the
    // header.
    EXPECT_TRUE(first.endsWith("\ndomain:spam.co.uk\ndomain:spam.example\n")) << first.toStdString();
    // The file begins with a comment line holding today's ISO date and the campaign's name.
    EXPECT_TRUE(first.startsWith("# " + QDate::currentDate().toString(Qt::ISODate).toUtf8() +
                                 " Untitled campaign\n"));

    // Tick "Unrelated" too and choose the same file: Yes keeps it and adds the new site only.
    ui.onModal(QStringLiteral("frmDisavow"), [&](QDialog* d) {
        auto* w = static_cast<TfrmDisavow*>(d);
        // The item is scrolled into view and clicked 10 px from its left edge, on the check box,
        // so the tick goes through the list's own mouse handling and updates the match count.
        const auto found = w->chkCategories->findItems(QStringLiteral("Unrelated"), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        w->chkCategories->scrollToItem(found.first());
        QTest::mouseClick(w->chkCategories->viewport(), Qt::LeftButton, {},
                          QPoint(w->chkCategories->visualItemRect(found.first()).left() + 10,
                                 w->chkCategories->visualItemRect(found.first()).center().y()));
        // Ticking the ID 8 category brings the count to three.
        EXPECT_EQ(w->labMatching->text(), QStringLiteral("3"));
        ui.nextFileName(out);
        // Yes to the exists question merges: the old lines stay, and only the site not listed yet
        // is appended under a fresh header line.
        ui.answer(platform::Answer::Yes);
        QTest::mouseClick(w->cxExport, Qt::LeftButton);
        EXPECT_EQ(
            ui.takeTexts(),
            (QStringList{out + QStringLiteral(" exists.\r\nKeep every line of it and add only the sites it "
                                              "does not list yet?\r\n(No replaces the file.)"),
                         QStringLiteral("1 site written to the disavow file.")}));
        QTest::keyClick(w, Qt::Key_Escape);
    });
    clickRibbon("dxExportDisavow");
    // The first file unchanged, then a new header and the blogspot host written whole.
    EXPECT_EQ(readFile(out), first + "# " + QDate::currentDate().toString(Qt::ISODate).toUtf8() +
                                 " Untitled campaign\ndomain:x.blogspot.com\n");
    // Across both exports only one three-way question came up, the one about the existing file.
    EXPECT_EQ(ui.threeWayQuestions.size(), 1);
}

TEST_F(Reports, ReportFromTheWindowIsAPdf) {
    // One site is enough for a report; the output is checked by its %PDF- signature.
    addLink(QStringLiteral("a.example"), 1);
    refresh();
    const QString out = path(QStringLiteral("report.pdf"));
    ui.nextFileName(out);
    clickRibbon("dxExportReport");
    EXPECT_EQ(ui.takeTexts(), QStringList{QStringLiteral("Report written to ") + out + QLatin1Char('.')});
    EXPECT_TRUE(readFile(out).startsWith("%PDF-"));
    // An unwritable place is said, with nothing left behind.
    const QString bad = path(QStringLiteral("missing/report.pdf"));
    ui.nextFileName(bad);
    clickRibbon("dxExportReport");
    const QStringList said = ui.takeTexts();
    ASSERT_EQ(said.size(), 1);
    // The failure gives one message beginning with the permissions text and ending with ": " and
    // the path, and no file is left at that path.
    EXPECT_TRUE(
        said.first().startsWith(QStringLiteral("Unable to Write to File - please check File Permissions.")));
    EXPECT_TRUE(said.first().endsWith(QStringLiteral(": ") + bad)) << said.first().toStdString();
    EXPECT_FALSE(QFile::exists(bad));
}

} // namespace
