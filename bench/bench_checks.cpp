// The finder over many sites at once against one site at a time: 1,000 loopback sites on
// distinct hosts (127.0.1.1 ...), each answering after 100 ms, a mix of pages with a phrase,
// without one, 404s and connections closed without an answer. Prints both times, their ratio,
// and the longest time the event loop was kept from turning during each run.
//
// Then the ranking lookup with one connection against a ranking service of its own on the
// loopback, while four other writers keep the same disk busy: its longest event-loop stall, beside
// the longest time one rank took to write on its own (what the loop waited for when each rank was
// written there).
//
//   bench_checks [SITES] [RANKED_SITES]
#include "campaign/CampaignSchema.h"
#include "checks/Finder.h"
#include "checks/RankLookup.h"
#include "db/SQLiteTable.h"

#include <QCoreApplication>
#include <QFile>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <vector>

namespace {

// SiteServer gives site i the kind i % 4, so the sites cycle Found, Plain, Missing, Closed in this
// order; main's expected verdicts rely on the same mapping.
enum Kind { Found, Plain, Missing, Closed };
// Each reply waits this long after its request's headers are complete, so one connection at a time
// needs at least 1,000 × 100 ms = 100 s for 1,000 sites.
const int kDelayMs = 100;

// Found and Plain pages share 40 repetitions of a filler paragraph and differ only in the "Add
// your Site" link; every other kind that reaches here gets a 404. Content-Length is computed from
// the body, so the client knows where the body ends.
QByteArray answer(Kind kind) {
    const QByteArray filler =
        QByteArray("<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit.</p>\n").repeated(40);
    QByteArray body, status = "200 OK";
    if (kind == Found)
        body = "<html><body>" + filler + "<a href=\"/add\">Add your Site</a></body></html>";
    else if (kind == Plain)
        body = "<html><body>" + filler + "</body></html>";
    else
        body = "<html><body>Not Found</body></html>", status = "404 Not Found";
    return "HTTP/1.0 " + status +
           "\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" +
           body;
}

// One thread serving every site: a listening socket per host, each answer sent kDelayMs after
// its request arrived.
class SiteServer {
public:
    explicit SiteServer(int sites) {
        for (int i = 0; i < sites; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            int one = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl((127u << 24) | (unsigned(1 + i / 250) << 8) | unsigned(1 + i % 250));
            // The port is left at 0, so the kernel chooses one. Any bind or listen failure ends
            // the whole benchmark.
            if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0) {
                std::perror("bind");
                std::exit(1);
            }
            socklen_t len = sizeof a;
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
            char host[32];
            ::inet_ntop(AF_INET, &a.sin_addr, host, sizeof host);
            domains.push_back(QStringLiteral("%1:%2/").arg(QString::fromLatin1(host)).arg(ntohs(a.sin_port)));
            kinds.push_back(Kind(i % 4));
            m_listen.push_back(fd);
        }
        // The thread starts only after every socket is listening and domains and kinds are
        // complete, so run never sees these vectors grow.
        m_thread = std::thread([this] { run(); });
    }
    // m_stop is set and the thread joined before the listening sockets are closed, so run never
    // polls a closed descriptor; run closes any connections still open.
    ~SiteServer() {
        m_stop = true;
        m_thread.join();
        for (int fd : m_listen)
            ::close(fd);
    }
    std::vector<QString> domains;
    std::vector<Kind> kinds;

private:
    // scheduled turns true once the blank line ending the headers has arrived. From then on the
    // connection is not polled for input and waits only for replyAt.
    struct Conn {
        int fd;
        Kind kind;
        QByteArray request;
        std::chrono::steady_clock::time_point replyAt{};
        bool scheduled = false;
    };
    // The poll set is rebuilt every turn with the listening sockets first, so fds[i] for i below
    // m_listen.size() matches m_listen[i]. The 2 ms poll timeout bounds how late a reply goes out
    // after replyAt and how soon m_stop is seen.
    void run() {
        std::vector<Conn> conns;
        std::vector<pollfd> fds;
        while (!m_stop) {
            fds.clear();
            for (int fd : m_listen)
                fds.push_back({fd, POLLIN, 0});
            for (const Conn& c : conns)
                fds.push_back({c.fd, short(c.scheduled ? 0 : POLLIN), 0});
            ::poll(fds.data(), fds.size(), 2);
            for (size_t i = 0; i < m_listen.size(); ++i)
                if (fds[i].revents & POLLIN)
                    for (int c; (c = ::accept4(m_listen[i], nullptr, nullptr, SOCK_NONBLOCK)) >= 0;)
                        conns.push_back({c, kinds[i], {}});
            const auto now = std::chrono::steady_clock::now();
            for (size_t i = 0; i < conns.size(); ++i) {
                Conn& c = conns[i];
                if (!c.scheduled) {
                    char buf[4096];
                    // recv is tried on every unscheduled connection, whether or not poll flagged
                    // it; the non-blocking socket returns at once when nothing has arrived.
                    const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
                    if (n > 0)
                        c.request.append(buf, int(n));
                    // The delay is timed from the turn that saw the end of the headers, not from
                    // the connect.
                    if (c.request.contains("\r\n\r\n")) {
                        c.scheduled = true;
                        c.replyAt = now + std::chrono::milliseconds(kDelayMs);
                    }
                } else if (now >= c.replyAt) {
                    // A Closed site sends nothing, so the client sees the connection end without
                    // an answer.
                    if (c.kind != Closed) {
                        // MSG_NOSIGNAL keeps a peer that has gone away from raising SIGPIPE in
                        // this process.
                        const QByteArray a = answer(c.kind);
                        ::send(c.fd, a.constData(), size_t(a.size()), MSG_NOSIGNAL);
                    }
                    ::close(c.fd);
                    // fd -1 marks the entry for removal after the loop, so indices stay valid
                    // while the loop runs.
                    c.fd = -1;
                }
            }
            conns.erase(std::remove_if(conns.begin(), conns.end(), [](const Conn& c) { return c.fd < 0; }),
                        conns.end());
        }
        for (const Conn& c : conns)
            ::close(c.fd);
    }
    std::vector<int> m_listen;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

struct Run {
    double seconds = 0;
    qint64 longestStallMs = 0;
    // One FoundKeyText per row, in ID order.
    std::vector<int> verdicts;
};

// Fills a campaign with one row per domain in one transaction, with FoundKeyText -1 before the
// run. The finder then runs synchronously with the given number of connections, so the 5 ms
// timer's ticks fire only while the finder turns the event loop.
Run runFinder(const QString& file, const std::vector<QString>& domains, int connections) {
    auto db = TSQLiteDatabase::OpenDatabase(file);
    db->RunStatement(campaign::linksTableStatement());
    db->BeginTransaction();
    for (const QString& d : domains)
        db->RunStatement(
            QStringLiteral("INSERT INTO links (SourceDomain,Category,Alexa,Backlinks,FoundKeyText) "
                           "VALUES (?,1,50000001,-1,-1)"),
            {d});
    db->Commit();
    // A timer that measures its own lateness: how long the loop was kept from turning.
    Run run;
    QElapsedTimer sinceTick;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // Each tick compares the time since the previous tick with the 5 ms interval: a 37 ms gap
        // records a 32 ms stall.
        run.longestStallMs = std::max(run.longestStallMs, sinceTick.elapsed() - 5);
        sinceTick.restart();
    });
    FetchSettings settings;
    settings.connections = connections;
    QElapsedTimer clock;
    clock.start();
    sinceTick.start();
    tick.start();
    QString message;
    const Finder::Outcome outcome =
        Finder::run(db.get(), builtInKeyPhrases(), settings, {}, nullptr, &message);
    run.seconds = double(clock.nsecsElapsed()) / 1e9;
    tick.stop();
    // Any outcome other than Finished prints the finder's message and ends the benchmark with
    // status 1.
    if (outcome != Finder::Outcome::Finished) {
        std::fprintf(stderr, "run failed: %s\n", qPrintable(message));
        std::exit(1);
    }
    auto rows = db->RunQuery(QStringLiteral("SELECT FoundKeyText FROM links ORDER BY ID"));
    for (int r = 0; r < rows->RowCount(); ++r)
        run.verdicts.push_back(rows->value(r, 0).toInt());
    return run;
}

// The ranking service: one host, an answer per request after kRankDelayMs, the rank being the
// number in the domain's name plus one (site41.example: 42).
const int kRankDelayMs = 10;

// Unlike SiteServer, a connection stays open after each answer and goes back to reading, so one
// keep-alive connection can carry every lookup. It is closed only when the client closes it or at
// shutdown.
class RankServer {
public:
    RankServer() {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listen, 16) != 0) {
            std::perror("bind");
            std::exit(1);
        }
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        address = QStringLiteral("http://127.0.0.1:%1").arg(ntohs(a.sin_port));
        m_thread = std::thread([this] { run(); });
    }
    ~RankServer() {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    QString address;

private:
    // The number is taken between "url=site" (8 characters, hence at + 8) and the next ".example".
    // A request for site41.example gets NUM 41 and POPULARITY 42. When either marker is missing,
    // the number is "0" and the popularity 1.
    static QByteArray answer(const QByteArray& request) {
        const int at = request.indexOf("url=site");
        const int end = request.indexOf(".example", at);
        const QByteArray n = at < 0 || end < 0 ? QByteArray("0") : request.mid(at + 8, end - at - 8);
        const QByteArray body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<ALEXA VER=\"0.9\"><SD>"
                                "<LINKSIN NUM=\"" + n + "\"/><POPULARITY TEXT=\"" + QByteArray::number(n.toLongLong() + 1) +
                                "\"/><REACH RANK=\"7\"/><RANK DELTA=\"+1\"/></SD></ALEXA>";
        return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\n\r\n" + body;
    }
    void run() {
        struct Conn {
            int fd;
            QByteArray request;
            std::chrono::steady_clock::time_point replyAt{};
            bool scheduled = false;
        };
        std::vector<Conn> conns;
        std::vector<pollfd> fds;
        while (!m_stop) {
            fds.clear();
            fds.push_back({m_listen, POLLIN, 0});
            for (const Conn& c : conns)
                fds.push_back({c.fd, short(c.scheduled ? 0 : POLLIN), 0});
            ::poll(fds.data(), fds.size(), 1);
            if (fds[0].revents & POLLIN)
                for (int c; (c = ::accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK)) >= 0;)
                    conns.push_back({c, {}});
            const auto now = std::chrono::steady_clock::now();
            for (size_t i = 0; i < conns.size(); ++i) {
                Conn& c = conns[i];
                if (!c.scheduled) {
                    char buf[4096];
                    const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
                    // n == 0 means the client closed its end. The socket is closed and marked for
                    // removal, and continue skips the header check for it.
                    if (n == 0) {
                        ::close(c.fd);
                        c.fd = -1;
                        continue;
                    }
                    if (n > 0)
                        c.request.append(buf, int(n));
                    if (c.request.contains("\r\n\r\n")) {
                        c.scheduled = true;
                        c.replyAt = now + std::chrono::milliseconds(kRankDelayMs);
                    }
                } else if (now >= c.replyAt) {
                    // Kept open for the next request, as the service does.
                    const QByteArray a = answer(c.request);
                    ::send(c.fd, a.constData(), size_t(a.size()), MSG_NOSIGNAL);
                    // Clearing the request and the flag returns the connection to reading, so the
                    // next request is timed afresh.
                    c.request.clear();
                    c.scheduled = false;
                }
            }
            conns.erase(std::remove_if(conns.begin(), conns.end(), [](const Conn& c) { return c.fd < 0; }),
                        conns.end());
        }
        for (const Conn& c : conns)
            ::close(c.fd);
    }
    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Other programs writing to the same disk: four writers, 16 MB at a time, each flushed to the disk.
class BusyDisk {
public:
    // Each of the four threads writes 16 MiB chunks to its own file in folder and calls fdatasync
    // after every chunk. After 8 chunks it seeks back to the start, which keeps each file at 8 ×
    // 16 MiB = 128 MiB. A failed write ends that writer; each thread removes its own file when it
    // stops.
    explicit BusyDisk(const QString& folder) {
        for (int w = 0; w < 4; ++w)
            m_threads.emplace_back([this, path = (folder + QStringLiteral("/busy%1.bin").arg(w)).toLocal8Bit()] {
                const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                const QByteArray chunk(16 * 1024 * 1024, 'x');
                int written = 0;
                while (!m_stop) {
                    if (::write(fd, chunk.constData(), size_t(chunk.size())) < 0)
                        break;
                    ::fdatasync(fd);
                    if (++written == 8) { // each file stays at 128 MB
                        ::lseek(fd, 0, SEEK_SET);
                        written = 0;
                    }
                }
                ::close(fd);
                ::unlink(path.constData());
            });
    }
    // Blocks until every writer finishes its current write and sync, then leaves the loop.
    ~BusyDisk() {
        m_stop = true;
        for (std::thread& t : m_threads)
            t.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// Rows are named site0.example, site1.example and so on, in insert order; RankServer::answer and
// runRanks's check both parse this shape.
void makeCampaign(TSQLiteDatabase* db, int sites) {
    db->RunStatement(campaign::linksTableStatement());
    db->BeginTransaction();
    for (int i = 0; i < sites; ++i)
        db->RunStatement(
            QStringLiteral("INSERT INTO links (SourceDomain,Category,Alexa,Backlinks,FoundKeyText) "
                           "VALUES (?,1,50000001,-1,-1)"),
            {QStringLiteral("site%1.example").arg(i)});
    db->Commit();
}

struct RankRun {
    double seconds = 0;
    qint64 longestStallMs = 0;
    qint64 longestSingleWriteMs = 0;
    // Counts rows whose stored rank is not the domain's number plus one.
    int wrong = 0;
};

// The busy writers run through both the reference writes and the lookup, and stop when busy is
// destroyed at return. The reference block times one autocommit UPDATE per row, by ID 1 to sites,
// on a separate file and keeps the longest.
RankRun runRanks(const QString& folder, const QString& service, int sites) {
    RankRun run;
    BusyDisk busy(folder);
    // The reference: each site's rank written alone, in autocommit, on a campaign of the same size.
    {
        auto db = TSQLiteDatabase::OpenDatabase(folder + QStringLiteral("/single.vtc"));
        makeCampaign(db.get(), sites);
        for (int i = 1; i <= sites; ++i) {
            QElapsedTimer one;
            one.start();
            db->RunStatement(QStringLiteral("UPDATE links SET Alexa=?, Backlinks=?, Reach=?, Delta=?, "
                                            "Description=? WHERE ID=?"),
                             {QVariant(i), QVariant(i), QStringLiteral("7"), QStringLiteral("+1"), QString(),
                              QVariant(qint64(i))});
            run.longestSingleWriteMs = std::max(run.longestSingleWriteMs, one.elapsed());
        }
    }
    // A second file, so the reference writes leave the lookup's campaign untouched.
    auto db = TSQLiteDatabase::OpenDatabase(folder + QStringLiteral("/ranks.vtc"));
    makeCampaign(db.get(), sites);
    QElapsedTimer sinceTick;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        run.longestStallMs = std::max(run.longestStallMs, sinceTick.elapsed() - 5);
        sinceTick.restart();
    });
    FetchSettings settings = RankLookup::defaultSettings();
    // One connection and one per host put every lookup through a single connection in turn, 10 ms
    // each at least: 300 sites take 3 s or more.
    settings.connections = 1;
    settings.perHost = 1;
    QElapsedTimer clock;
    clock.start();
    sinceTick.start();
    tick.start();
    QString message;
    const RankLookup::Outcome outcome = RankLookup::run(db.get(), service, settings, {}, nullptr, &message);
    run.seconds = double(clock.nsecsElapsed()) / 1e9;
    tick.stop();
    if (outcome != RankLookup::Outcome::Finished) {
        std::fprintf(stderr, "rank lookup failed: %s\n", qPrintable(message));
        std::exit(1);
    }
    auto rows = db->RunQuery(QStringLiteral("SELECT SourceDomain, Alexa FROM links ORDER BY ID"));
    for (int r = 0; r < rows->RowCount(); ++r) {
        const QString domain = rows->value(r, 0).toString();
        // mid(4, ...) takes the text between "site" and the first dot: "site41.example" gives 41,
        // so the stored rank should be 42.
        const qint64 n = domain.mid(4, domain.indexOf(QLatin1Char('.')) - 4).toLongLong();
        // The comparison adds 1 for each mismatch.
        run.wrong += rows->value(r, 1).toLongLong() != n + 1;
    }
    return run;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // atoi of a non-number gives 0 sites.
    const int sites = argc > 1 ? std::atoi(argv[1]) : 1000;
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    // The soft open-file limit is raised to the hard limit, because SiteServer alone holds one
    // listening socket per site and the finder's connections come on top.
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);

    SiteServer server(sites);
    QTemporaryDir dir;
    // A default-constructed FetchSettings gives the finder's default connection count for the
    // second run.
    const int defaults = FetchSettings().connections;
    // Both runs use fresh campaign files in the same temporary folder and the same server; the
    // one-connection run goes first.
    const Run one = runFinder(dir.filePath(QStringLiteral("one.vtc")), server.domains, 1);
    const Run many = runFinder(dir.filePath(QStringLiteral("many.vtc")), server.domains, defaults);

    int differing = 0, wrong = 0;
    for (int i = 0; i < sites; ++i) {
        // Found pages should give 1 and Closed connections -2; Plain pages and 404s both give 0.
        const int expected = server.kinds[size_t(i)] == Found    ? 1
                             : server.kinds[size_t(i)] == Closed ? -2
                                                                 : 0;
        // differing compares the two runs with each other; wrong checks only the many-connection
        // run against what was served.
        differing += one.verdicts[size_t(i)] != many.verdicts[size_t(i)];
        wrong += many.verdicts[size_t(i)] != expected;
    }
    std::printf("sites: %d on distinct loopback hosts, each answer after %d ms\n", sites, kDelayMs);
    std::printf("1 connection:   %8.2f s   longest event-loop stall %lld ms (goal <= 50)\n", one.seconds,
                static_cast<long long>(one.longestStallMs));
    std::printf("%d connections: %8.2f s   longest event-loop stall %lld ms (goal <= 50)\n", defaults,
                many.seconds, static_cast<long long>(many.longestStallMs));
    std::printf("ratio: %.1fx (goal >= 20x)\n", one.seconds / many.seconds);
    std::printf("verdicts: %d differ between the runs, %d differ from the pages served\n", differing, wrong);

    // The second argument is the number of ranked sites, 300 by default.
    const int ranked = argc > 2 ? std::atoi(argv[2]) : 300;
    RankServer service;
    const RankRun ranks = runRanks(dir.path(), service.address, ranked);
    std::printf("rank lookup, %d sites, 1 connection, each answer after %d ms, four other writers busy on the disk:\n",
                ranked, kRankDelayMs);
    std::printf("  %8.2f s   longest event-loop stall %lld ms (goal <= 50); one rank written alone on the "
                "same disk: up to %lld ms\n",
                ranks.seconds, static_cast<long long>(ranks.longestStallMs),
                static_cast<long long>(ranks.longestSingleWriteMs));
    std::printf("ranks: %d differ from the answers served\n", ranks.wrong);
    // Exit status 1 means some verdict or rank disagreed; the timing goals are only printed, never
    // enforced.
    return differing || wrong || ranks.wrong ? 1 : 0;
}
