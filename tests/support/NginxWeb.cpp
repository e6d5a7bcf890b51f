/*
 * Runs a real nginx on the loopback interface for tests, with plain and TLS virtual hosts, a page
 * folder and an optional proxy. The caller first adds servers, pages and the proxy, then calls
 * start. start picks free ports, uses openssl to make a certificate authority and one server
 * certificate naming every host, writes nginx.conf into the temporary folder, and starts nginx in
 * the foreground. It returns once every port accepts connections. Directives may contain @HTTP@,
 * @HTTPS@, @PROXY@ and @ROOT@, which are replaced while the configuration is written. The logs are
 * read back as lines, and stop, which the destructor also calls, ends the process.
 */
#include "NginxWeb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The fixed path is tried first, then a search of PATH.
QString nginxProgram() {
    for (const QString& p :
         {QStringLiteral("/usr/sbin/nginx"), QStandardPaths::findExecutable(QStringLiteral("nginx"))})
        if (!p.isEmpty() && QFileInfo(p).isExecutable())
            return p;
    return QString();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The connect succeeds only once something is listening on the port.
bool listening(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(quint16(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

} // namespace

NginxWeb::NginxWeb() = default;

NginxWeb::~NginxWeb() {
    stop();
}

QString NginxWeb::missing() {
    if (nginxProgram().isEmpty())
        return QStringLiteral("nginx is not installed (apt-get install nginx)");
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        return QStringLiteral("openssl is not installed (apt-get install openssl)");
    return QString();
}

// Binds to port 0 to learn a port the system hands out, then closes the socket. Returns 0 when
// bind or getsockname fails.
int NginxWeb::freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

void NginxWeb::addPlain(const QString& host, const QString& directives) {
    m_servers.push_back({host, directives, false});
}

void NginxWeb::addTls(const QString& host, const QString& directives) {
    m_servers.push_back({host, directives, true});
}

// Missing folders under www are created for the path.
void NginxWeb::addPage(const QString& path, const QByteArray& bytes) {
    writeFile(m_dir.filePath(QStringLiteral("www/") + path), bytes);
}

void NginxWeb::addProxy() {
    m_withProxy = true;
}

// start calls this after choosing the ports, so the placeholders get this run's ports.
QString NginxWeb::expand(const QString& d) const {
    QString s = d;
    s.replace(QLatin1String("@HTTPS@"), QString::number(m_https));
    s.replace(QLatin1String("@HTTP@"), QString::number(m_http));
    s.replace(QLatin1String("@PROXY@"), QString::number(m_proxy));
    s.replace(QLatin1String("@ROOT@"), m_dir.filePath(QStringLiteral("www")));
    return s;
}

QString NginxWeb::plain(const QString& host) const {
    return QStringLiteral("%1:%2").arg(host).arg(m_http);
}

// The path is appended as given, so it should begin with a slash; plain, by contrast, returns
// host:port with no scheme.
QString NginxWeb::tls(const QString& host, const QString& path) const {
    return QStringLiteral("https://%1:%2%3").arg(host).arg(m_https).arg(path);
}

QString NginxWeb::caFile() const {
    return m_dir.filePath(QStringLiteral("ca.pem"));
}

// Output is merged, so on failure why carries the command line and everything the program printed.
// A timeout after 60 s, a crash or a nonzero exit all count as failure.
bool NginxWeb::run(const QString& program, const QStringList& args, QString* why) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *why = program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(": ") +
               QString::fromLocal8Bit(p.readAll());
        return false;
    }
    return true;
}

bool NginxWeb::start(QString* why) {
    if (!m_dir.isValid()) {
        *why = QStringLiteral("no temporary folder");
        return false;
    }
    m_http = freePort();
    m_https = freePort();
    // The proxy port stays 0 when no proxy was added, and that 0 later skips the proxy's listening
    // check.
    m_proxy = m_withProxy ? freePort() : 0;
    const QString dir = m_dir.path();
    // The authority, and one server certificate naming every host of the web.
    QStringList names{QStringLiteral("DNS:localhost")};
    for (const Server& s : m_servers)
        if (!names.contains(QStringLiteral("DNS:") + s.host))
            names << QStringLiteral("DNS:") + s.host;
    writeFile(dir + QStringLiteral("/san.cnf"),
              "subjectAltName=" + names.join(QLatin1Char(',')).toLatin1() + "\nbasicConstraints=CA:FALSE\n");
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    // Three steps in order: a self-signed authority, a key and signing request for the server,
    // then the request signed by the authority with the names from san.cnf. The first failure ends
    // start with why set by run.
    if (!run(openssl,
             {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Vantorel Test CA",
              "-keyout", dir + "/ca.key", "-out", dir + "/ca.pem"},
             why) ||
        !run(openssl,
             {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-keyout",
              dir + "/server.key", "-out", dir + "/server.csr"},
             why) ||
        !run(openssl,
             {"x509", "-req", "-in", dir + "/server.csr", "-CA", dir + "/ca.pem", "-CAkey", dir + "/ca.key",
              "-CAcreateserial", "-days", "2", "-extfile", dir + "/san.cnf", "-out", dir + "/server.pem"},
             why))
        return false;

    QString conf;
    if (geteuid() == 0)
        conf += QStringLiteral("user root;\n"); // the workers read the temporary folder, which only root may
    // Each port has a default server that returns 421, so a request for a host not added is not
    // served by some other host's server.
    conf += QStringLiteral(
                "worker_processes 1;\nerror_log %1/error.log info;\n"
                "events { worker_connections 256; }\n"
                "http {\n"
                "  access_log %1/access.log;\n"
                "  log_format plain '$request';\n"
                "  client_body_temp_path %1/tmp-body; proxy_temp_path %1/tmp-proxy;\n"
                "  fastcgi_temp_path %1/tmp-fcgi; uwsgi_temp_path %1/tmp-uwsgi; scgi_temp_path %1/tmp-scgi;\n"
                "  default_type text/html;\n"
                "  ssl_certificate %1/server.pem; ssl_certificate_key %1/server.key;\n"
                "  server { listen 127.0.0.1:%2 default_server; return 421; }\n"
                "  server { listen 127.0.0.1:%3 ssl default_server; return 421; }\n")
                .arg(dir)
                .arg(m_http)
                .arg(m_https);
    // Each added host listens on the TLS or the plain port, under its own server_name. Its access
    // log uses the plain format, so those lines hold just the request line.
    for (const Server& s : m_servers)
        conf += QStringLiteral("  server {\n    listen 127.0.0.1:%1%2;\n    server_name %3;\n"
                               "    access_log %4/access.log plain;\n    %5\n  }\n")
                    .arg(s.tls ? m_https : m_http)
                    .arg(s.tls ? QStringLiteral(" ssl") : QString())
                    .arg(s.host, dir, expand(s.directives));
    // The proxy forwards everything to the plain port and passes on the Host header, so the named
    // server there answers.
    if (m_withProxy)
        conf += QStringLiteral("  server {\n    listen 127.0.0.1:%1;\n    access_log %2/proxy.log plain;\n"
                               "    location / { proxy_set_header Host $http_host; "
                               "proxy_pass http://127.0.0.1:%3; }\n  }\n")
                    .arg(m_proxy)
                    .arg(dir)
                    .arg(m_http);
    conf += QStringLiteral("}\n");
    writeFile(dir + QStringLiteral("/nginx.conf"), conf.toUtf8());
    QDir().mkpath(dir + QStringLiteral("/www"));

    m_nginx = std::make_unique<QProcess>();
    m_nginx->setProcessChannelMode(QProcess::MergedChannels);
    // daemon off keeps nginx in the foreground as the child QProcess controls; -p, -e and -c keep
    // its prefix, error log and configuration inside the temporary folder.
    m_nginx->start(nginxProgram(),
                   {QStringLiteral("-p"), dir, QStringLiteral("-e"), dir + QStringLiteral("/error.log"),
                    QStringLiteral("-c"), dir + QStringLiteral("/nginx.conf"), QStringLiteral("-g"),
                    QStringLiteral("daemon off; pid %1/nginx.pid;").arg(dir)});
    if (!m_nginx->waitForStarted(10000)) {
        *why = QStringLiteral("nginx did not start: ") + m_nginx->errorString();
        return false;
    }
    QElapsedTimer t;
    t.start();
    // Waits up to ten seconds. If nginx exits early, its output and error log are returned in why.
    while (t.elapsed() < 10000) {
        if (m_nginx->state() != QProcess::Running) {
            QFile e(dir + QStringLiteral("/error.log"));
            e.open(QIODevice::ReadOnly);
            *why = QStringLiteral("nginx ended: ") + QString::fromLocal8Bit(m_nginx->readAll()) +
                   QString::fromLocal8Bit(e.readAll());
            return false;
        }
        if (listening(m_http) && listening(m_https) && (!m_proxy || listening(m_proxy)))
            return true;
        QThread::msleep(50);
    }
    *why = QStringLiteral("nginx does not listen");
    return false;
}

void NginxWeb::stop() {
    if (!m_nginx)
        return;
    m_nginx->terminate(); // SIGTERM: a fast shutdown of master and workers
    // If SIGTERM has not ended nginx within five seconds, it is killed.
    if (!m_nginx->waitForFinished(5000)) {
        m_nginx->kill();
        m_nginx->waitForFinished(2000);
    }
    m_nginx.reset();
}

QStringList NginxWeb::log(const QString& name) const {
    QFile f(m_dir.filePath(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Empty lines are dropped; a log that does not exist gives an empty list.
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList NginxWeb::accessLog() const {
    return log(QStringLiteral("access.log"));
}

QStringList NginxWeb::proxyLog() const {
    return log(QStringLiteral("proxy.log"));
}
