#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A small HTTP server on 127.0.0.1 for the tests, answering every connection on a thread of
// its own, so that several requests of the program are served at once.
class HttpServer {
public:
    // Trickle sends the head at once, then the body one byte per trickleMs.
    enum class Behaviour { Answer, CloseMidBody, Silent, Endless, Trickle };
    struct Reply {
        Behaviour behaviour = Behaviour::Answer;
        QByteArray raw; // the whole answer, status line included
        int delayMs = 0; // waited before anything is sent
        int trickleMs = 0;
    };
    using Handler = std::function<Reply(const QByteArray& requestLine)>;

    explicit HttpServer(Handler handler);
    ~HttpServer();
    int port() const { return m_port; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    std::vector<QByteArray> requests() const;
    // Connections accepted and not yet answered to the end.
    int busy() const { return m_busy; }
    int mostAtOnce() const { return m_most; }

    static Reply ok(const QByteArray& body, const QByteArray& status = "200 OK",
                    const QByteArray& headers = QByteArray());

private:
    void run();
    void serve(int connection);
    Handler m_handler;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<QByteArray> m_requests;
    std::vector<std::thread> m_workers;
    std::atomic<int> m_busy{0}, m_most{0};
    std::thread m_thread;
};
