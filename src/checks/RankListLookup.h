#pragma once

#include "RankList.h"

#include <QString>

#include <functional>
#include <memory>

class TSQLiteDatabase;
struct sqlite3;
struct sqlite3_stmt;

// What a rank list says about one site, as the link record stores it.
struct RankFigures {
    bool found = false;
    qint64 alexa = 50000000; // looked up, no rank
    qint64 backlinks = 0;
    QString reach, delta;
};

// The ranking lookup against the loaded rank list: offline, many sites per step, one
// transaction per step. It records in the campaign which list ranked each site
// (tables rankLists and rankSources; the links table keeps its columns).
class RankListLookup {
public:
    enum class Step { More, Finished, Failed };

    RankListLookup(TSQLiteDatabase* campaign, const QString& programDir);
    ~RankListLookup();
    RankListLookup(const RankListLookup&) = delete;
    RankListLookup& operator=(const RankListLookup&) = delete;

    // Opens the loaded list; false with failure() set when there is none or it cannot be read.
    bool open();
    const RankListInfo& list() const { return m_info; }

    // Both counters as the service's lookup computes them; throws ESQLiteException.
    void countRecords();
    qint64 checked() const { return m_checked; }
    qint64 toBeChecked() const { return m_toBeChecked; }

    // Ranks unchecked records for about budgetMs (at least one record) in one transaction.
    // Failed: nothing of this step was written; failure() holds the full message.
    Step step(int budgetMs);
    QString lastDomain() const { return m_lastDomain; }
    QString failure() const { return m_failure; }

    // The figures for one SourceDomain; throws ESQLiteException when the list cannot be read.
    RankFigures find(const QString& sourceDomain);

    // One run over every unchecked record, without windows. cancelled is asked between steps.
    enum class Outcome { Finished, Stopped, Failed };
    static Outcome run(TSQLiteDatabase* campaign, const QString& programDir,
                       const std::function<void(qint64 checked, qint64 toBeChecked)>& progress = {},
                       const std::function<bool()>& cancelled = {}, qint64* checked = nullptr,
                       QString* message = nullptr);

    // "Majestic Million, loaded 2026-12-12 13:40" for a record ranked from a list, empty when the
    // campaign does not know where its rank came from.
    static QString sourceOf(TSQLiteDatabase* campaign, qint64 linkId, const QString& sourceDomain);

private:
    bool lookupKey(const QByteArray& key, RankFigures& f);
    void prepareCampaign();

    TSQLiteDatabase* m_campaign;
    QString m_programDir;
    RankListInfo m_info;
    sqlite3* m_ranks = nullptr;
    sqlite3_stmt* m_select = nullptr;
    qint64 m_checked = 0, m_toBeChecked = 0;
    qint64 m_cursor;
    qint64 m_listId = -1;
    QString m_lastDomain, m_failure;
};
