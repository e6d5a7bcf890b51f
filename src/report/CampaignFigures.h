#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

class TSQLiteDatabase;

namespace report {

// One bar of a chart: its label and its count.
struct Count {
    QString label;
    qint64 count = 0;
};

// A link whose latest check found it missing or gone.
struct LostLink {
    qint64 id = 0;
    QString domain, liveUrl, verdict;
    QString checkedAt; // of the check that found it lost
    QString lastLive;  // the last check that found it (live or nofollow); empty when none ever did
};

// The live-link history: for each day a check ran, how many links got each verdict that day
// (a link checked twice on one day counts once, with its later verdict).
struct History {
    QStringList days;                        // yyyy-MM-dd, ascending
    QStringList verdicts;                    // the six verdict words, in their order
    std::vector<std::vector<qint64>> counts; // counts[verdict][day]
};

// What a campaign amounts to, for the overview and the report. Computed from the campaign and the
// management database's category names; nothing here draws.
struct CampaignFigures {
    QString name;
    QDate date;
    qint64 records = 0;
    std::vector<Count> categories; // every category by name (zero counts too), then IDs without a name
    std::vector<Count> finder;     // Found, Not Found, Not Checked, Unable to View (and odd values)
    std::vector<Count> liveLinks;  // latest verdict of each record with a live URL, and "not checked"
    History history;
    std::vector<Count> ranks; // rank bands
    std::vector<LostLink> lost;
};

// Throws ESQLiteException when a database cannot be read. management may be null: categories are
// then named by their IDs. Without withHistory the history stays empty (it is the costly part).
CampaignFigures computeFigures(TSQLiteDatabase* campaign, TSQLiteDatabase* management, const QString& name,
                               const QDate& date = QDate::currentDate(), bool withHistory = true);
// Changes whenever a check is added to the history; empty when no check ever ran.
QString historyMark(TSQLiteDatabase* campaign);

// The links whose latest verdict is missing or gone, by domain. Throws ESQLiteException.
std::vector<LostLink> lostLinks(TSQLiteDatabase* campaign);

// The six verdicts, in the order the charts and counters show them.
QStringList verdictOrder();
// The label of "not checked yet" among the live-link verdicts.
QString notCheckedLabel();

} // namespace report
