/*
 * Serves HTTP/1.0 on the loopback interface for tests. The constructor binds a listening socket to
 * a port the system picks and starts run on a thread of its own. run accepts connections and hands
 * each one to a new worker thread running serve. serve reads the request head, stores the whole
 * request under m_mutex, and asks the handler for a Reply by the request line. It then answers,
 * cuts off, stays silent, streams without end or trickles, as the Reply's behaviour says. m_busy
 * counts connections not yet answered to the end, and m_most is the highest count seen. The
 * destructor sets m_stop, which the accept loop and every pause check, and then joins all the
 * threads.
 */
#include "HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

// Content-Length comes from the body size: a body of "hi" gives "Content-Length: 2". Each line of
// extra headers must end in CRLF, because only the blank line follows them.
HttpServer::Reply HttpServer::ok(const QByteArray& body, const QByteArray& status, const QByteArray& headers) {
    Reply r;
    r.raw = "HTTP/1.0 " + status + "\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size()) +
            "\r\n" + headers + "\r\n" + body;
    return r;
}

HttpServer::HttpServer(Handler handler) : m_handler(std::move(handler)) {
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname below reads back which one it chose.
    a.sin_port = 0;
    ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(m_listen, 128);
    socklen_t len = sizeof a;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] { run(); });
}

// m_stop ends run's 50 ms poll loop and the workers' pauses. The worker threads are joined only
// after run's thread, because run is the only thread that adds to m_workers.
HttpServer::~HttpServer() {
    m_stop = true;
    m_thread.join();
    for (std::thread& t : m_workers)
        t.join();
    ::close(m_listen);
}

std::vector<QByteArray> HttpServer::requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

namespace {
// Waits ms, or less when the server stops or the client goes away; false then.
bool pause(int c, int ms, const std::atomic<bool>& stop) {
    // Polls in 10 ms steps. A peek that reads 0 bytes means the client closed its side.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stop && std::chrono::steady_clock::now() < until) {
        char b;
        pollfd q{c, POLLIN, 0};
        if (::poll(&q, 1, 10) > 0 && ::recv(c, &b, 1, MSG_PEEK | MSG_DONTWAIT) == 0)
            return false; // the client gave up
    }
    return !stop;
}
} // namespace

void HttpServer::run() {
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int c = ::accept(m_listen, nullptr, nullptr);
        if (c < 0)
            continue;
        const int now = ++m_busy;
        // Raises m_most to now unless another thread has already stored a higher value; on
        // failure, compare_exchange_weak reloads most and the check runs again.
        for (int most = m_most; now > most && !m_most.compare_exchange_weak(most, now);) {
        }
        m_workers.emplace_back([this, c] { serve(c); });
    }
}

void HttpServer::serve(int c) {
    QByteArray request;
    char buf[4096];
    // Reads only until the blank line that ends the head; any body is not read. Two seconds
    // without data, or a closed connection, stops reading with what has come so far.
    while (!request.contains("\r\n\r\n")) {
        pollfd q{c, POLLIN, 0};
        if (::poll(&q, 1, 2000) <= 0)
            break;
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        request.append(buf, int(n));
    }
    const QByteArray line = request.left(request.indexOf("\r\n"));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(request);
    }
    const Reply r = m_handler(line);
    // If the client leaves or the server stops during the delay, the connection closes with
    // nothing sent.
    if (r.delayMs > 0 && !pause(c, r.delayMs, m_stop)) {
        ::close(c);
        --m_busy;
        return;
    }
    // A client that has the whole answer may open its next connection before this thread has closed
    // this one; the connection stops counting as busy before its answer goes out.
    bool busy = true;
    switch (r.behaviour) {
    case Behaviour::Answer:
        --m_busy;
        busy = false;
        ::send(c, r.raw.constData(), size_t(r.raw.size()), MSG_NOSIGNAL);
        break;
    // Half of the answer's bytes go out, then the connection is shut down in both directions.
    case Behaviour::CloseMidBody:
        ::send(c, r.raw.constData(), size_t(r.raw.size()) / 2, MSG_NOSIGNAL);
        ::shutdown(c, SHUT_RDWR);
        break;
    case Behaviour::Silent:
        // Nothing is sent; the connection is held for up to five seconds.
        pause(c, 5000, m_stop);
        break;
    case Behaviour::Endless: {
        const QByteArray head = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n";
        ::send(c, head.constData(), size_t(head.size()), MSG_NOSIGNAL);
        // At most 4096 chunks of 64 KiB are sent, which is 256 MiB, unless the server stops or a
        // send fails first.
        const QByteArray chunk(64 * 1024, 'a');
        for (int i = 0; i < 4096 && !m_stop; ++i)
            if (::send(c, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL) < 0)
                break;
        break;
    }
    case Behaviour::Trickle: {
        // The head at once, then the body byte by byte.
        const qsizetype head = r.raw.indexOf("\r\n\r\n") + 4;
        ::send(c, r.raw.constData(), size_t(head), MSG_NOSIGNAL);
        for (qsizetype i = head; i < r.raw.size(); ++i) {
            if (::send(c, r.raw.constData() + i, 1, MSG_NOSIGNAL) < 0)
                break;
            // There is no pause after the last byte.
            if (i + 1 < r.raw.size() && !pause(c, r.trickleMs, m_stop))
                break;
        }
        break;
    }
    }
    ::close(c);
    // Only the Answer case has already decremented m_busy.
    if (busy)
        --m_busy;
}
