/*
 * Turns a campaign database into the counts behind the overview charts and the report, with one
 * SQL query per figure. computeFigures runs them in turn: records, categories, finder results,
 * latest live-link verdicts, the optional per-day history, rank bands and lost links. Any query
 * can throw ESQLiteException, which passes straight out. Figures drawn from the check history come
 * back empty or as "not checked" when the linkChecks table does not exist.
 */
#include "CampaignFigures.h"

#include "campaign/CampaignSchema.h"
#include "checks/LinkVerifier.h"
#include "db/SQLiteTable.h"
#include "reference/Categories.h"

#include <QHash>
#include <QMap>

#include <algorithm>

namespace report {

namespace {

const QString kChecks = QStringLiteral("linkChecks");

// Maps the stored finder codes to their words. An empty value becomes "(empty)", and any other
// value, such as "2", is shown as it stands.
QString finderWord(const QString& v) {
    if (v == QLatin1String("1"))
        return QStringLiteral("Found");
    if (v == QLatin1String("0"))
        return QStringLiteral("Not Found");
    if (v == QLatin1String("-1"))
        return QStringLiteral("Not Checked");
    if (v == QLatin1String("-2"))
        return QStringLiteral("Unable to View");
    return v.isEmpty() ? QStringLiteral("(empty)") : v;
}

// Named categories come first, in the order readCategories gives them. take removes each counted
// ID, so a name with no links gets 0. An ID left in byId has no name and follows as "Category 7",
// in ascending order, and odd values come last.
std::vector<Count> categoryCounts(TSQLiteDatabase* campaign, TSQLiteDatabase* management) {
    QMap<qint64, qint64> byId;
    QMap<QString, qint64> odd; // values that are no whole number
    auto t = campaign->RunQuery(QStringLiteral("SELECT Category, COUNT(*) FROM links GROUP BY Category"));
    for (int r = 0; r < t->RowCount(); ++r) {
        qint64 id = 0;
        // A value usableId rejects is grouped by its text instead; an empty one is shown as
        // "Category (none)".
        if (usableId(t->value(r, 0), &id))
            byId[id] += t->value(r, 1).toLongLong();
        else
            odd[t->value(r, 0).toString()] += t->value(r, 1).toLongLong();
    }
    std::vector<Count> out;
    if (management) {
        for (const reference::Category& c : reference::readCategories(*management))
            out.push_back({c.name, byId.take(c.id)});
    }
    for (auto it = byId.cbegin(); it != byId.cend(); ++it)
        out.push_back({QStringLiteral("Category %1").arg(it.key()), it.value()});
    for (auto it = odd.cbegin(); it != odd.cend(); ++it)
        out.push_back(
            {QStringLiteral("Category %1").arg(it.key().isEmpty() ? QStringLiteral("(none)") : it.key()),
             it.value()});
    return out;
}

std::vector<Count> finderCounts(TSQLiteDatabase* campaign) {
    // The four known results are seeded at zero so each appears even when no record has it; other
    // values follow in the query's order.
    std::vector<Count> out{{finderWord(QStringLiteral("1")), 0},
                           {finderWord(QStringLiteral("0")), 0},
                           {finderWord(QStringLiteral("-1")), 0},
                           {finderWord(QStringLiteral("-2")), 0}};
    auto t = campaign->RunQuery(QStringLiteral(
        "SELECT FoundKeyText, COUNT(*) FROM links GROUP BY FoundKeyText ORDER BY FoundKeyText"));
    for (int r = 0; r < t->RowCount(); ++r) {
        const QString word = finderWord(t->value(r, 0).toString());
        const qint64 n = t->value(r, 1).toLongLong();
        // finderWord returns an odd value unchanged, so it gets its own row unless it spells one
        // of the four words.
        auto it = std::find_if(out.begin(), out.end(), [&word](const Count& c) { return c.label == word; });
        if (it != out.end())
            it->count += n;
        else
            out.push_back({word, n});
    }
    return out;
}

// The latest check of every record that has one: "c" in the statement, joined to links.
QString latestChecks() {
    // The highest rowid stands for the latest check, so the order of insertion decides, not
    // CheckedAt.
    return QStringLiteral("FROM links l JOIN linkChecks c ON c.LinkID = l.ID AND c.rowid = "
                          "(SELECT MAX(rowid) FROM linkChecks WHERE LinkID = l.ID)");
}

std::vector<Count> liveLinkCounts(TSQLiteDatabase* campaign) {
    std::vector<Count> out;
    // Every verdict is seeded at zero in display order; a verdict word outside that list is
    // appended after them.
    for (const QString& v : verdictOrder())
        out.push_back({v, 0});
    const bool checked = campaign->HasTable(kChecks);
    if (checked) {
        auto t = campaign->RunQuery(QStringLiteral("SELECT c.Verdict, COUNT(*) ") + latestChecks() +
                                    QStringLiteral(" GROUP BY c.Verdict"));
        for (int r = 0; r < t->RowCount(); ++r) {
            const QString v = t->value(r, 0).toString();
            const qint64 n = t->value(r, 1).toLongLong();
            auto it = std::find_if(out.begin(), out.end(), [&v](const Count& c) { return c.label == v; });
            if (it != out.end())
                it->count += n;
            else
                out.push_back({v, n});
        }
    }
    // Counts links with a non-blank LiveURL and no check at all; without the linkChecks table,
    // every such link counts as not checked.
    const QString unchecked =
        QStringLiteral("SELECT COUNT(*) FROM links WHERE LiveURL IS NOT NULL AND TRIM(LiveURL) <> ''") +
        (checked ? QStringLiteral(" AND ID NOT IN (SELECT LinkID FROM linkChecks)") : QString());
    out.push_back({notCheckedLabel(), campaign->RunQuery(unchecked)->value(0, 0).toLongLong()});
    return out;
}

History history(TSQLiteDatabase* campaign) {
    History h;
    h.verdicts = verdictOrder();
    // One row of counts per verdict, each grown by a zero column for every new day, so
    // counts[v][d] exists for each listed day.
    h.counts.assign(size_t(h.verdicts.size()), {});
    if (!campaign->HasTable(kChecks))
        return h;
    // One pass: per link and day the latest check (SQLite takes the bare Verdict from the row of MAX),
    // then counted per day and verdict.
    auto t = campaign->RunQuery(QStringLiteral(
        "SELECT d, v, COUNT(*) FROM (SELECT MAX(rowid), Verdict AS v, substr(CheckedAt,1,10) AS d FROM "
        "linkChecks GROUP BY LinkID, d) GROUP BY d, v ORDER BY d"));
    for (int r = 0; r < t->RowCount(); ++r) {
        const QString day = t->value(r, 0).toString();
        // Rows arrive ordered by day, so a day is new only when it differs from the last one. For
        // example, rows (A, live), (A, gone), (B, live) give the days A and B.
        if (h.days.isEmpty() || h.days.last() != day) {
            h.days << day;
            for (auto& line : h.counts)
                line.push_back(0);
        }
        const int v = int(h.verdicts.indexOf(t->value(r, 1).toString()));
        if (v >= 0)
            h.counts[size_t(v)].back() += t->value(r, 2).toLongLong();
    }
    return h;
}

std::vector<Count> rankBands(TSQLiteDatabase* campaign) {
    // Bands by powers of ten: a reader compares sites by order of magnitude, not by rank.
    std::vector<Count> out{
        {QStringLiteral("1 - 1,000"), 0},        {QStringLiteral("1,001 - 10,000"), 0},
        {QStringLiteral("10,001 - 100,000"), 0}, {QStringLiteral("100,001 - 1,000,000"), 0},
        {QStringLiteral("above 1,000,000"), 0},  {QStringLiteral("no rank"), 0},
        {QStringLiteral("not looked up"), 0}};
    auto t = campaign->RunQuery(
        QStringLiteral(
            "SELECT CASE WHEN Alexa = %1 THEN 6 WHEN Alexa = %2 OR Alexa IS NULL OR Alexa < 1 THEN 5 "
            "WHEN Alexa <= 1000 THEN 0 WHEN Alexa <= 10000 THEN 1 WHEN Alexa <= 100000 THEN 2 "
            "WHEN Alexa <= 1000000 THEN 3 ELSE 4 END AS band, COUNT(*) FROM links GROUP BY band")
            .arg(campaign::AlexaNotChecked)
            .arg(campaign::AlexaNoRank));
    // The CASE yields 0 to 6, the positions of the seven bands above: Alexa 5000 gives 1, "1,001 -
    // 10,000". The not-looked-up value is tested first, so it lands in band 6 whatever the later
    // tests would say.
    for (int r = 0; r < t->RowCount(); ++r)
        out[size_t(t->value(r, 0).toInt())].count += t->value(r, 1).toLongLong();
    return out;
}

} // namespace

QStringList verdictOrder() {
    return {verdict::live(), verdict::nofollow(), verdict::missing(),
            verdict::gone(), verdict::blocked(),  verdict::unreachable()};
}

QString notCheckedLabel() {
    return QStringLiteral("not checked");
}

std::vector<LostLink> lostLinks(TSQLiteDatabase* campaign) {
    std::vector<LostLink> out;
    if (!campaign->HasTable(kChecks))
        return out;
    // Column 5 is the newest CheckedAt of a live or nofollow check. It is NULL when no such check
    // exists, and toString turns that NULL into an empty lastLive.
    auto t = campaign->RunQuery(
        QStringLiteral("SELECT l.ID, l.SourceDomain, l.LiveURL, c.Verdict, c.CheckedAt, "
                       "(SELECT MAX(CheckedAt) FROM linkChecks WHERE LinkID = l.ID AND Verdict IN ('live',"
                       "'nofollow')) ") +
        latestChecks() +
        QStringLiteral(" WHERE c.Verdict IN ('missing','gone') ORDER BY l.SourceDomain, l.ID"));
    for (int r = 0; r < t->RowCount(); ++r) {
        LostLink l;
        l.id = t->value(r, 0).toLongLong();
        l.domain = t->value(r, 1).toString();
        l.liveUrl = t->value(r, 2).toString();
        l.verdict = t->value(r, 3).toString();
        l.checkedAt = t->value(r, 4).toString();
        l.lastLive = t->value(r, 5).toString();
        out.push_back(l);
    }
    return out;
}

QString historyMark(TSQLiteDatabase* campaign) {
    if (!campaign->HasTable(kChecks))
        return QString();
    // The history is only ever appended to: its last row and its size tell whether it grew.
    auto t = campaign->RunQuery(QStringLiteral("SELECT MAX(rowid), COUNT(*) FROM linkChecks"));
    // A table ending at rowid 120 with 118 rows gives "120/118". An empty table gives "/0", which
    // still differs from the empty mark of a missing table.
    return t->value(0, 0).toString() + QLatin1Char('/') + t->value(0, 1).toString();
}

CampaignFigures computeFigures(TSQLiteDatabase* campaign, TSQLiteDatabase* management, const QString& name,
                               const QDate& date, bool withHistory) {
    CampaignFigures f;
    f.name = name;
    f.date = date;
    f.records = campaign->RunQuery(QStringLiteral("SELECT COUNT(*) FROM links"))->value(0, 0).toLongLong();
    f.categories = categoryCounts(campaign, management);
    f.finder = finderCounts(campaign);
    f.liveLinks = liveLinkCounts(campaign);
    // Skipping the history leaves it at its defaults: no days and no verdicts.
    if (withHistory)
        f.history = history(campaign);
    f.ranks = rankBands(campaign);
    f.lost = lostLinks(campaign);
    return f;
}

} // namespace report
