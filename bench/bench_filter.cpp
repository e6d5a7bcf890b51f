// The site list of a large campaign as the user meets it, each figure beside its reference from the
// same run:
// - the window at rest with every site listed, beside the same window with an empty campaign;
// - typing a filter text key by key: when the list and the count show the last key's answer, beside
//   the bare statement with that text; and the longest time the window did not run its event loop
//   while the keys came;
// - ticking a category: until the list shows the answer, beside the bare statement, and the longest
//   stall meanwhile.
// The window runs in a process of its own, so its memory is its own.
//
//   bench_filter [RECORDS]                (default 675,000)
//   bench_filter --window CAMPAIGN FOLDER  (the window's part, run by the bench itself)
#include "BenchUi.h"
#include "app/Forms.h"
#include "app/TfrmMain.h"
#include "db/SQLiteTable.h"
#include "platform/Application.h"
#include "review/SiteListView.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

const char* const kWords[] = {"news", "blog", "daily", "web", "shop", "seo", "link", "site", "best", "top",
                              "city", "post", "media", "world", "tech", "info", "host", "free", "online",
                              "press", "local", "store", "guide", "art", "auto", "home"};
const char* const kSuffixes[] = {"com", "net", "org", "co.uk", "de", "info", "io"};

// Domains as backlink reports hold them: words, a number, a suffix; most records still unreviewed.
void makeVariedCampaign(const QString& path, int records) {
    auto db = newCampaignFile(path);
    QRandomGenerator rng(5);
    db->BeginTransaction();
    TSQLiteDatabase::Prepared insert(
        *db, QStringLiteral("INSERT INTO links (DateLinkFound,SourceURL,SourceDomain,DestinationURL,AnchorText,"
                            "LinkAge,FlagMetaNoFollow,FlagMetaNoIndex,FlagRelNoFollow,FlagRefNoReferrer,Category,"
                            "Notes,LiveURL,Alexa,Backlinks,Reach,Delta,Description,FoundKeyText) VALUES "
                            "('2014-02-01',?,?,'http://mine.example/','anchor','','','','','',?,'','',?,-1,'','','',?)"));
    const int words = int(sizeof kWords / sizeof *kWords), suffixes = int(sizeof kSuffixes / sizeof *kSuffixes);
    for (int i = 1; i <= records; ++i) {
        const QString domain = QString::fromLatin1(kWords[rng.bounded(words)]) +
                               QString::fromLatin1(kWords[rng.bounded(words)]) +
                               QString::number(rng.bounded(100000)) + QLatin1Char('.') +
                               QString::fromLatin1(kSuffixes[rng.bounded(suffixes)]);
        const int category = rng.bounded(100) < 85 ? 1 : 2 + int(rng.bounded(13));
        const qint64 alexa = rng.bounded(10) < 3 ? 50000001 : qint64(rng.bounded(5000000)) + 1;
        insert.run({QStringLiteral("http://") + domain + QStringLiteral("/p"), domain, category, alexa,
                    int(rng.bounded(4)) - 2});
    }
    db->Commit();
}

// The longest time between two turns of the event loop, in milliseconds, while it watches.
class StallWatch {
public:
    StallWatch() {
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start() {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double stop() {
        m_timer.stop();
        return double(m_longest) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0, m_longest = 0;
};

// The statement itself through the database layer, every row stepped and its two values read.
double bareMs(TSQLiteDatabase& db, const QString& sql, qint64* rows) {
    return timeMs([&] {
        TSQLiteDatabase::Rows r(db, sql);
        qint64 n = 0, bytes = 0;
        while (r.next()) {
            ++n;
            bytes += r.integer(0) + r.utf8(1).size();
        }
        *rows = n;
        if (bytes == -1)
            std::printf("impossible\n");
    });
}

// Runs the event loop until the list shows the newest answer; the milliseconds it took. The loop
// sleeps while it waits, as the window's does, so the bench takes no processor from the listing.
double untilListed(review::SiteListView* list, const QElapsedTimer& since) {
    if (list->isListing()) {
        QEventLoop loop;
        QObject::connect(list, &review::SiteListView::sitesListed, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return double(since.nsecsElapsed()) / 1e6;
}

int windowPart(const QString& campaignFile, const QString& folder) {
    QDir().mkpath(folder);
    BenchUi ui;
    startProgram(folder, ui);
    TfrmMain* main = forms().frmMain;
    review::SiteListView* list = forms().siteList;
    main->show();
    QCoreApplication::processEvents();
    const double emptyMiB = residentMiB();
    main->OpenProjectFile(campaignFile);
    for (int i = 0; i < list->chkCategories->count(); ++i)
        list->chkCategories->item(i)->setCheckState(Qt::Checked);
    QElapsedTimer t;
    t.start();
    untilListed(list, t);
    QTest::qWait(1000);
    const double restMiB = residentMiB();
    const qint64 all = list->siteCount();
    std::printf("empty: %.1f\nrest: %.1f\nlisted: %lld\n", emptyMiB, restMiB, static_cast<long long>(all));

    auto db = TSQLiteDatabase::OpenDatabase(main->campaignDb()->path());
    StallWatch watch;

    // Type-ahead in the list itself: a key that begins no domain looks at every row.
    list->lstDomains->setFocus();
    const double typeahead = timeMs([&] { QTest::keyClicks(list->lstDomains, QStringLiteral("zq")); });
    std::printf("typeahead: %.1f ms\n", typeahead);

    // Typing: one key every 150 ms (a quick typist), the list watched until it shows the last key's answer.
    for (const QString& text : {QStringLiteral("news"), QStringLiteral("shop1")}) {
        list->txtFilter->clear();
        untilListed(list, t);
        list->txtFilter->setFocus();
        watch.start();
        QElapsedTimer lastKey;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (i > 0)
                QTest::qWait(150);
            QTest::keyClick(list->txtFilter, text[i].toLatin1());
            lastKey.start();
        }
        const double afterLast = untilListed(list, lastKey);
        const double stall = watch.stop();
        qint64 rows = 0;
        const QString sql = list->generateFilterSQL() + QStringLiteral(" ORDER BY Alexa, SourceDomain ");
        const double bare = bareMs(*db, sql, &rows);
        std::printf("type %s: listed %lld (statement %lld) after the last key %.1f ms, stall %.1f ms, bare %.1f ms\n",
                    qPrintable(text), static_cast<long long>(list->siteCount()), static_cast<long long>(rows),
                    afterLast, stall, bare);
    }
    list->txtFilter->clear();
    untilListed(list, t);

    // Ticking: from category 1 alone, a second category on and off again.
    for (int i = 0; i < list->chkCategories->count(); ++i)
        list->chkCategories->item(i)->setCheckState(list->lstCategoryIDs[i] == QLatin1String("1") ? Qt::Checked
                                                                                                 : Qt::Unchecked);
    untilListed(list, t);
    const int second = int(list->lstCategoryIDs.indexOf(QStringLiteral("5")));
    for (int round = 0; round < 6; ++round) {
        QListWidgetItem* item = list->chkCategories->item(second);
        watch.start();
        QElapsedTimer tick;
        tick.start();
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        const double ms = untilListed(list, tick);
        QTest::qWait(50);
        const double stall = watch.stop();
        qint64 rows = 0;
        const double bare = bareMs(*db, list->baseFilterSQL(), &rows);
        std::printf("tick: listed %lld (statement %lld) in %.1f ms, stall %.1f ms, bare %.1f ms\n",
                    static_cast<long long>(list->siteCount()), static_cast<long long>(rows), ms, stall, bare);
    }
    db.reset();
    destroyForms();
    platform::Ui::install(nullptr);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::Application app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--window") == 0)
        return windowPart(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    const int records = argc > 1 ? std::atoi(argv[1]) : 675000;
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench_filter-XXXXXX"));
    const QString big = dir.filePath(QStringLiteral("big.vtc"));
    makeVariedCampaign(big, records);
    const ChildRun window =
        runChild({QCoreApplication::applicationDirPath() + QStringLiteral("/bench_filter"), QStringLiteral("--window"),
                  big, dir.filePath(QStringLiteral("window"))},
                 dir.filePath(QStringLiteral("window.txt")));
    const QString w = readText(dir.filePath(QStringLiteral("window.txt")));
    std::printf("records: %d\n", records);
    std::printf("type-ahead in the list, two keys that begin no domain: %.1f ms (goal: no stall over 50)\n",
                figure(w, "typeahead"));
    std::printf("window at rest, %lld sites listed: %.1f MiB resident; the same window with an empty campaign "
                "%.1f MiB (goal: at most 120)\n",
                static_cast<long long>(figure(w, "listed")), figure(w, "rest"), figure(w, "empty"));
    double longestType = 0, longestStall = 0;
    std::vector<double> tickMs, bareMs;
    const QRegularExpression typed(QStringLiteral("type (\\S+): listed (\\d+) \\(statement (\\d+)\\) after the last key "
                                                  "([0-9.]+) ms, stall ([0-9.]+) ms, bare ([0-9.]+) ms"));
    bool agree = true;
    for (auto m = typed.globalMatch(w); m.hasNext();) {
        const auto k = m.next();
        std::printf("typing \"%s\" (a key every 150 ms): list and count %.1f ms after the last key (goal: at most "
                    "150), longest stall %.1f ms (goal: at most 50); the bare statement %.1f ms; %s sites\n",
                    qPrintable(k.captured(1)), k.captured(4).toDouble(), k.captured(5).toDouble(),
                    k.captured(6).toDouble(), qPrintable(k.captured(2)));
        longestType = std::max(longestType, k.captured(4).toDouble());
        longestStall = std::max(longestStall, k.captured(5).toDouble());
        agree = agree && k.captured(2) == k.captured(3);
    }
    const QRegularExpression ticked(
        QStringLiteral("tick: listed (\\d+) \\(statement (\\d+)\\) in ([0-9.]+) ms, stall ([0-9.]+) ms, bare ([0-9.]+) ms"));
    for (auto m = ticked.globalMatch(w); m.hasNext();) {
        const auto k = m.next();
        const double ratio = k.captured(3).toDouble() / k.captured(5).toDouble();
        std::printf("category tick: %s sites listed in %.1f ms, the bare statement %.1f ms, ratio %.2f (goal: at most "
                    "1.2), longest stall %.1f ms (goal: at most 50)\n",
                    qPrintable(k.captured(1)), k.captured(3).toDouble(), k.captured(5).toDouble(), ratio,
                    k.captured(4).toDouble());
        tickMs.push_back(k.captured(3).toDouble());
        bareMs.push_back(k.captured(5).toDouble());
        longestStall = std::max(longestStall, k.captured(4).toDouble());
        agree = agree && k.captured(1) == k.captured(2);
    }
    const double tick = tickMs.empty() ? 0 : medianMs(tickMs), bare = bareMs.empty() ? 1 : medianMs(bareMs);
    std::printf("category tick, median of %zu: %.1f ms, the bare statement's median %.1f ms, ratio %.2f (goal: at most "
                "1.2)\n",
                tickMs.size(), tick, bare, tick / bare);
    std::printf("worst: %.1f ms after the last key (goal: at most 150), longest stall %.1f ms (goal: at most 50); "
                "lists %s their statements\n",
                longestType, longestStall, agree ? "agree with" : "DIFFER from");
    return window.status == 0 && agree ? 0 : 1;
}
