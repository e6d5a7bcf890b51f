#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// A small web of name-based sites on Debian's nginx, for the tests: one plain and one TLS port on
// 127.0.0.1, hosts named NAME.localhost (libcurl resolves them to 127.0.0.1 itself), a throwaway
// certificate authority made with openssl, everything in a temporary folder. Add the sites and
// pages, start(), and hand the program caFile() through CURL_CA_BUNDLE; nginx stops with the object.
//
// In a site's directives "@HTTP@", "@HTTPS@" and "@PROXY@" stand for the ports and "@ROOT@" for the
// folder of the pages (addPage).
class NginxWeb {
public:
    NginxWeb();
    ~NginxWeb();

    // Why the tests cannot run here (nginx or openssl missing); empty when they can.
    static QString missing();

    // A site on the plain port, the TLS port, or both: the directives of its server block.
    void addPlain(const QString& host, const QString& directives);
    void addTls(const QString& host, const QString& directives);
    // A file under the pages' folder, served where a site says "root @ROOT@;".
    void addPage(const QString& path, const QByteArray& bytes);
    // A forward proxy for http on a port of its own, logging every request that passes through it.
    void addProxy();

    // Writes the configuration and the certificates and starts nginx; false with why set.
    bool start(QString* why);
    void stop();

    int httpPort() const { return m_http; }
    int httpsPort() const { return m_https; }
    int proxyPort() const { return m_proxy; }
    // "HOST:PORT" of the plain port, as the checks store a domain; the https:// address of a host.
    QString plain(const QString& host) const;
    QString tls(const QString& host, const QString& path = QStringLiteral("/")) const;
    QString caFile() const;
    // The request lines the web (or the proxy) served, in order.
    QStringList accessLog() const;
    QStringList proxyLog() const;

    // A loopback port nothing listens on.
    static int freePort();

private:
    QString expand(const QString& directives) const;
    bool run(const QString& program, const QStringList& args, QString* why);
    QStringList log(const QString& name) const;

    QTemporaryDir m_dir;
    struct Server {
        QString host, directives;
        bool tls;
    };
    std::vector<Server> m_servers;
    bool m_withProxy = false;
    int m_http = 0, m_https = 0, m_proxy = 0;
    std::unique_ptr<QProcess> m_nginx;
};
