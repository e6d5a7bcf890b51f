// The finder over many sites at once against one site at a time: 1,000 loopback sites on
// distinct hosts (127.0.1.1 ...), each answering after 100 ms, a mix of pages with a phrase,
// without one, 404s and connections closed without an answer. Prints both times, their ratio,
// and the longest time the event loop was kept from turning during each run.
//
//   bench_checks [SITES]
#include "campaign/CampaignSchema.h"
#include "checks/Finder.h"
#include "db/SQLiteTable.h"

#include <QCoreApplication>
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
#include <thread>
#include <vector>

namespace {

enum Kind { Found, Plain, Missing, Closed };
const int kDelayMs = 100;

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
        m_thread = std::thread([this] { run(); });
    }
    ~SiteServer() {
        m_stop = true;
        m_thread.join();
        for (int fd : m_listen)
            ::close(fd);
    }
    std::vector<QString> domains;
    std::vector<Kind> kinds;

private:
    struct Conn {
        int fd;
        Kind kind;
        QByteArray request;
        std::chrono::steady_clock::time_point replyAt{};
        bool scheduled = false;
    };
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
                    const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
                    if (n > 0)
                        c.request.append(buf, int(n));
                    if (c.request.contains("\r\n\r\n")) {
                        c.scheduled = true;
                        c.replyAt = now + std::chrono::milliseconds(kDelayMs);
                    }
                } else if (now >= c.replyAt) {
                    if (c.kind != Closed) {
                        const QByteArray a = answer(c.kind);
                        ::send(c.fd, a.constData(), size_t(a.size()), MSG_NOSIGNAL);
                    }
                    ::close(c.fd);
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
    std::vector<int> verdicts;
};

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
    if (outcome != Finder::Outcome::Finished) {
        std::fprintf(stderr, "run failed: %s\n", qPrintable(message));
        std::exit(1);
    }
    auto rows = db->RunQuery(QStringLiteral("SELECT FoundKeyText FROM links ORDER BY ID"));
    for (int r = 0; r < rows->RowCount(); ++r)
        run.verdicts.push_back(rows->value(r, 0).toInt());
    return run;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int sites = argc > 1 ? std::atoi(argv[1]) : 1000;
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);

    SiteServer server(sites);
    QTemporaryDir dir;
    const int defaults = FetchSettings().connections;
    const Run one = runFinder(dir.filePath(QStringLiteral("one.vtc")), server.domains, 1);
    const Run many = runFinder(dir.filePath(QStringLiteral("many.vtc")), server.domains, defaults);

    int differing = 0, wrong = 0;
    for (int i = 0; i < sites; ++i) {
        const int expected = server.kinds[size_t(i)] == Found    ? 1
                             : server.kinds[size_t(i)] == Closed ? -2
                                                                 : 0;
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
    return differing || wrong ? 1 : 0;
}
