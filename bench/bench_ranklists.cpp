// Rank lists against the sqlite3 shell on the same data, generated here:
//  1. loading a 1,000,000-row Majestic Million against ".import" into a table with an index on
//     the domain column; both times and both peak memories (each run in a child process);
//  2. ranking 100,000 unchecked records against that list against one UPDATE ... FROM join.
//
//   bench_ranklists [ROWS] [RECORDS]
#include "campaign/CampaignSchema.h"
#include "checks/RankList.h"
#include "checks/RankListLookup.h"
#include "db/SQLiteTable.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>

namespace {

// What one child run yields: wall seconds, peak resident memory as ru_maxrss divided by 1024 and
// read as megabytes, user plus system CPU seconds, and the exit code, or -1 when the child did not
// exit normally.
struct ChildRun {
    double seconds = 0;
    double peakMb = 0;
    double cpu = 0; // user and system time
    int status = -1;
};

// Runs fn in a child process; its wall time and peak resident memory.
ChildRun inChild(const std::function<int()>& fn) {
    // The clock starts before the fork, so the seconds include the fork and the wait as well as
    // the work.
    QElapsedTimer t;
    t.start();
    const pid_t pid = ::fork();
    // The child leaves through _exit with fn's result, so no atexit handlers or static destructors
    // run and the stdio buffers it shares with the parent are not flushed a second time.
    if (pid == 0)
        ::_exit(fn());
    ChildRun r;
    rusage u{};
    int status = 0;
    ::wait4(pid, &status, 0, &u);
    r.seconds = double(t.nsecsElapsed()) / 1e9;
    r.peakMb = double(u.ru_maxrss) / 1024.0;
    // Seconds and microseconds are added separately: user 1.4 s and system 0.7 s give 1 + 0
    // seconds plus (400000 + 700000) / 1e6 = 1.1, so 2.1 s.
    r.cpu =
        double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Feeds the script to sqlite3 on its standard input through a pipe; the fork and exec sit inside
// inChild, so the figures returned are those of that run.
ChildRun sqliteShellRun(const QString& db, const QByteArray& script) {
    return inChild([&] {
        // exec, so that the peak memory is the shell's own.
        int fds[2];
        // A pipe that cannot be made counts as a failed run with status 1.
        if (::pipe(fds) != 0)
            return 1;
        const pid_t pid = ::fork();
        // In the shell's process the pipe's read end becomes standard input and the write end is
        // closed, so the shell sees end of input once the parent closes its own copy.
        if (pid == 0) {
            ::dup2(fds[0], 0);
            ::close(fds[1]);
            ::execlp("sqlite3", "sqlite3", db.toLocal8Bit().constData(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[0]);
        (void)!::write(fds[1], script.constData(), size_t(script.size()));
        ::close(fds[1]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    });
}

// Multiplying by an odd constant with 32-bit wraparound scatters neighbouring ranks in
// alphabetical order, and the appended i tells them apart; rank 1 becomes "site", h in base 36,
// "1.net".
QByteArray domainName(int i) {
    static const char* const tlds[] = {"com", "net", "org", "co.uk", "de", "io", "com.au", "fr"};
    // Scattered names, so that the index sees the order a real list has.
    const quint32 h = quint32(i) * 2654435761u;
    return "site" + QByteArray::number(h, 36) + QByteArray::number(i) + "." + tlds[i % 8];
}

} // namespace

int main(int argc, char** argv) {
    // std::atoi gives 0 for text that is not a number, which yields an empty list or no records.
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int records = argc > 2 ? std::atoi(argv[2]) : 100000;
    QTemporaryDir dir;
    const QString list = dir.filePath(QStringLiteral("majestic_million.csv"));
    {
        QFile f(list);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(
            "GlobalRank,TldRank,Domain,TLD,RefSubNets,RefIPs,IDN_Domain,IDN_TLD,PrevGlobalRank,PrevTldRank,"
            "PrevRefSubNets,PrevRefIPs\n");
        std::mt19937 rng(42);
        QByteArray chunk;
        // Ranks run 1..rows. Subnets fall with rank: rank 1 gets 500010, rank 1000 gets 510, past
        // 500000 just 10. The previous rank lies within 100 of the rank and never below 1.
        for (int i = 1; i <= rows; ++i) {
            const QByteArray d = domainName(i);
            const QByteArray tld = d.mid(d.indexOf('.') + 1);
            const int subnets = 500000 / i + 10;
            const int prev = std::max(1, i + int(rng() % 200) - 100);
            chunk += QByteArray::number(i) + ',' + QByteArray::number(i / 8 + 1) + ',' + d + ',' + tld + ',' +
                     QByteArray::number(subnets) + ',' + QByteArray::number(subnets * 4) + ',' + d + ',' +
                     tld + ',' + QByteArray::number(prev) + ',' + QByteArray::number(prev / 8 + 1) + ',' +
                     QByteArray::number(subnets - 3) + ',' + QByteArray::number(subnets * 4 - 7) + '\n';
            // The file is written in pieces of just over 1 MiB, so building it keeps this process
            // small before the children measure theirs.
            if (chunk.size() > (1 << 20)) {
                f.write(chunk);
                chunk.clear();
            }
        }
        f.write(chunk);
    }
    std::printf("list: %d rows, %.1f MB\n", rows, double(QFile(list).size()) / 1e6);

    // 1. Loading.
    const ChildRun load = inChild([&] {
        // The program's own load runs in a child, so its peak memory is not mixed with the list
        // just written here.
        const RankListLoad r = ranklist::load(dir.path(), list);
        if (r.result != RankListLoad::Loaded) {
            std::fprintf(stderr, "%s\n", qPrintable(r.message));
            return 1;
        }
        return 0;
    });
    const QString ref = dir.filePath(QStringLiteral("import.db"));
    // The first reference builds the index before the rows go in, as the program's list table has
    // its index while loading.
    const ChildRun import = sqliteShellRun(
        ref,
        "CREATE TABLE m (GlobalRank INTEGER, TldRank INTEGER, Domain TEXT, TLD TEXT, RefSubNets INTEGER, "
        "RefIPs INTEGER, IDN_Domain TEXT, IDN_TLD TEXT, PrevGlobalRank INTEGER, PrevTldRank INTEGER, "
        "PrevRefSubNets INTEGER, PrevRefIPs INTEGER);\nCREATE INDEX m_domain ON m (Domain);\n.mode csv\n"
        ".import --skip 1 '" +
            list.toLocal8Bit() + "' m\n");
    // The shell's faster way: the index built once the rows are in.
    const QString ref2 = dir.filePath(QStringLiteral("import2.db"));
    const ChildRun importThenIndex = sqliteShellRun(
        ref2,
        "CREATE TABLE m (GlobalRank INTEGER, TldRank INTEGER, Domain TEXT, TLD TEXT, RefSubNets INTEGER, "
        "RefIPs INTEGER, IDN_Domain TEXT, IDN_TLD TEXT, PrevGlobalRank INTEGER, PrevTldRank INTEGER, "
        "PrevRefSubNets INTEGER, PrevRefIPs INTEGER);\n.mode csv\n.import --skip 1 '" +
            list.toLocal8Bit() + "' m\nCREATE INDEX m_domain ON m (Domain);\n");
    // Any failed load stops the bench before a figure is printed.
    if (load.status != 0 || import.status != 0 || importThenIndex.status != 0) {
        std::fprintf(stderr, "a load failed (program %d, sqlite3 %d)\n", load.status, import.status);
        return 1;
    }
    // The ratio divides the program's wall time by the shell's: 3.0 s against 2.5 s gives 1.20.
    std::printf(
        "load:  %.2f s, peak %.0f MB   | sqlite3 .import with index: %.2f s, peak %.0f MB   | ratio %.2f "
        "(goal <= 1.5, peak < 200 MB)\n",
        load.seconds, load.peakMb, import.seconds, import.peakMb, load.seconds / import.seconds);
    std::printf("       sqlite3 .import, then CREATE INDEX: %.2f s, peak %.0f MB   | ratio %.2f\n",
                importThenIndex.seconds, importThenIndex.peakMb, load.seconds / importThenIndex.seconds);

    // 2. Ranking: nine in ten records are on the list, written as the list writes them.
    const QString campaignPath = dir.filePath(QStringLiteral("campaign.vtc"));
    {
        auto db = TSQLiteDatabase::OpenDatabase(campaignPath);
        db->RunStatement(campaign::linksTableStatement());
        for (const QString& s : campaign::linksIndexStatements())
            db->RunStatement(s);
        db->BeginTransaction();
        TSQLiteDatabase::Prepared insert(
            *db, QStringLiteral("INSERT INTO links (SourceDomain,Category,Alexa,Backlinks,"
                                "FoundKeyText) VALUES (?,1,50000001,-1,-1)"));
        std::mt19937 rng(7);
        // Every tenth record (i % 10 == 9) gets a domain on no list; the rest take a random rank
        // from 1 to rows, so a domain can repeat.
        for (int i = 0; i < records; ++i) {
            const QByteArray d = i % 10 == 9 ? "missing" + QByteArray::number(i) + ".example"
                                             : domainName(int(rng() % unsigned(rows)) + 1);
            insert.run({QString::fromLatin1(d)});
        }
        db->Commit();
    }
    const QString refCampaign = dir.filePath(QStringLiteral("campaign_ref.vtc"));
    // The copy is taken before ranking, so the program and the shell both start from the same
    // unranked records.
    QFile::copy(campaignPath, refCampaign);
    const ChildRun rank = inChild([&] {
        auto db = TSQLiteDatabase::OpenDatabase(campaignPath);
        QString message;
        qint64 checked = 0;
        if (RankListLookup::run(db.get(), dir.path(), {}, {}, &checked, &message) !=
            RankListLookup::Outcome::Finished) {
            std::fprintf(stderr, "%s\n", qPrintable(message));
            return 1;
        }
        // The run passes only when the lookup checked as many records as were inserted, the
        // missing domains included.
        return checked == records ? 0 : 1;
    });
    // Only records still at 50000001 whose domain is on the list change. Delta reads "+20" for a
    // previous rank of 120 and a rank of 100, and -10 for 90 and 100.
    const ChildRun join = sqliteShellRun(
        refCampaign,
        "ATTACH '" + ranklist::databasePath(dir.path()).toLocal8Bit() +
            "' AS r;\nUPDATE links SET Alexa=k.Rank, Backlinks=coalesce(k.RefSubNets,0), "
            "Reach=coalesce(k.TldRank,''), "
            "Delta=CASE WHEN coalesce(k.PrevRank,0)=0 THEN '' WHEN k.PrevRank>k.Rank THEN "
            "'+'||(k.PrevRank-k.Rank) "
            "ELSE k.PrevRank-k.Rank END, Description='' FROM r.ranks AS k WHERE links.Alexa=50000001 AND "
            "k.Domain=links.SourceDomain;\n");
    if (rank.status != 0 || join.status != 0) {
        std::fprintf(stderr, "a ranking failed (program %d, sqlite3 %d)\n", rank.status, join.status);
        return 1;
    }
    {
        auto a = TSQLiteDatabase::OpenDatabase(campaignPath);
        auto b = TSQLiteDatabase::OpenDatabase(refCampaign);
        // A record with Alexa below 50000000 has been given a rank, so the two counts show whether
        // both rankings matched the same records.
        const QString q = QStringLiteral("SELECT COUNT(*) AS n FROM links WHERE Alexa < 50000000");
        std::printf("ranked: program %lld records, sqlite3 %lld records\n",
                    a->RunQuery(q)->FieldInteger(QStringLiteral("n")),
                    b->RunQuery(q)->FieldInteger(QStringLiteral("n")));
    }
    // The ratio compares wall times; the CPU seconds beside them show how much of each run was
    // processor work.
    std::printf("rank:  %.2f s (cpu %.2f s) for %d records | sqlite3 UPDATE ... FROM: %.2f s (cpu %.2f s) | "
                "ratio %.2f "
                "(goal <= 3)\n",
                rank.seconds, rank.cpu, records, join.seconds, join.cpu, rank.seconds / join.seconds);
    return 0;
}
