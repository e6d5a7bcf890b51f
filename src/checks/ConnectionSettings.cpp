/*
 * Reads and writes connection.txt, a name=value file of fetch settings in the program's folder:
 * the user agent, the proxy and six numbers described by kNumbers. load() applies the lines to a
 * copy and hands it back only when every line is accepted. A missing file is no error, and the
 * settings are left as they were. save() writes every setting back, with timeouts in seconds.
 * current() loads over defaults, and forRanking() narrows the user's settings for ranking checks.
 */
#include "ConnectionSettings.h"

#include "platform/SafeFile.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace connection {

namespace {

// One numeric setting: its name in the file, the member it fills, the file-to-engine multiplier
// and the least value accepted.
struct Number {
    const char* name;
    int FetchSettings::*field;
    int scale; // the file holds seconds where the engine holds milliseconds
    int least;
};

const Number kNumbers[] = {
    {"connections", &FetchSettings::connections, 1, 1},
    {"per-host", &FetchSettings::perHost, 1, 1},
    {"host-delay-ms", &FetchSettings::hostDelayMs, 1, 0},
    {"connect-timeout-s", &FetchSettings::connectTimeoutMs, 1000, 1},
    {"silence-timeout-s", &FetchSettings::silenceTimeoutMs, 1000, 1},
    {"transfer-timeout-s", &FetchSettings::transferTimeoutMs, 1000, 1},
};

} // namespace

QString file(const QString& programDir) {
    return QDir(programDir).filePath(QStringLiteral("connection.txt"));
}

QString proxyText(const FetchSettings& s) {
    switch (s.proxyMode) {
    case ProxyMode::Environment:
        return QStringLiteral("environment");
    case ProxyMode::None:
        return QStringLiteral("none");
    case ProxyMode::Given:
        break;
    }
    return s.proxy;
}

// Empty text or "environment" defers to the environment and "none" disables the proxy. Any other
// text must parse strictly as a URL with a host and one of six schemes, and is then kept as typed.
// On refusal the settings are not touched.
bool setProxy(FetchSettings& s, const QString& text, QString* problem) {
    const QString t = text.trimmed();
    if (t.isEmpty() || t.compare(QLatin1String("environment"), Qt::CaseInsensitive) == 0) {
        s.proxyMode = ProxyMode::Environment;
        s.proxy.clear();
        return true;
    }
    if (t.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0) {
        s.proxyMode = ProxyMode::None;
        s.proxy.clear();
        return true;
    }
    const QUrl u(t, QUrl::StrictMode);
    static const QStringList schemes = {QStringLiteral("http"),   QStringLiteral("https"),
                                        QStringLiteral("socks4"), QStringLiteral("socks4a"),
                                        QStringLiteral("socks5"), QStringLiteral("socks5h")};
    if (!u.isValid() || u.host().isEmpty() || !schemes.contains(u.scheme().toLower())) {
        if (problem)
            *problem = QStringLiteral("The proxy must be \"environment\", \"none\" or an address such as "
                                      "http://proxy.example:3128 or socks5://127.0.0.1:1080: ") +
                       t;
        return false;
    }
    s.proxyMode = ProxyMode::Given;
    s.proxy = t;
    return true;
}

bool load(const QString& path, FetchSettings& settings, QString* error) {
    if (!QFileInfo::exists(path))
        return true;
    QStringList lines;
    if (!platform::readLines(path, lines)) {
        if (error)
            *error = QStringLiteral("Unable to read the connection settings: ") + path;
        return false;
    }
    FetchSettings s = settings;
    auto bad = [&](const QString& line) {
        if (error)
            *error = QStringLiteral("The connection settings in %1 hold a value that is not allowed: %2")
                         .arg(path, line);
        return false;
    };
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Only a # in the very first column marks a comment; an indented "#" line without "=" is
        // refused below.
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // A line with no "=" or with nothing before it is refused, which stops the whole load.
        if (eq <= 0)
            return bad(line);
        const QString name = line.left(eq).trimmed();
        // The value is everything after the first "=", so it may itself contain "=".
        const QString value = line.mid(eq + 1).trimmed();
        if (name == QLatin1String("user-agent")) {
            s.userAgent = value;
            continue;
        }
        if (name == QLatin1String("proxy")) {
            // The proxy's own explanation is not asked for; the error quotes the offending line
            // instead.
            if (!setProxy(s, value))
                return bad(line);
            continue;
        }
        bool known = false;
        for (const Number& n : kNumbers) {
            if (name != QLatin1String(n.name))
                continue;
            known = true;
            bool ok = false;
            const int v = value.toInt(&ok);
            // The upper bound is one day in milliseconds divided by the scale: 86,400,000 for
            // counts and the host delay, 86,400 for timeout seconds. For example,
            // connect-timeout-s=30 becomes 30000 ms.
            if (!ok || v < n.least || v > 24 * 3600 * 1000 / n.scale)
                return bad(line);
            s.*n.field = v * n.scale;
        }
        // A name this version does not know is passed over: a newer version may have written it.
        (void)known;
    }
    settings = s;
    return true;
}

bool save(const QString& path, const FetchSettings& s, QString* error) {
    QStringList lines;
    lines << QStringLiteral("user-agent=") + s.userAgent;
    for (const Number& n : kNumbers)
        lines << QString::fromLatin1(n.name) + QLatin1Char('=') + QString::number(s.*n.field / n.scale);
    lines << QStringLiteral("proxy=") + proxyText(s);
    QByteArray bytes;
    for (const QString& l : lines)
        bytes += l.toUtf8() + '\n';
    return platform::writeFileSafely(path, bytes, error);
}

FetchSettings current(const QString& programDir) {
    FetchSettings s;
    // A failed load leaves s at its defaults, because load() assigns only after every line is
    // accepted.
    load(file(programDir), s);
    return s;
}

// Takes the user's settings but caps connections and per-host at the ranking defaults. The silence
// timeout is raised to at least the default, and the body limit always comes from the defaults.
// For example, a user's 50 connections against a default of 10 gives 10.
FetchSettings forRanking(const FetchSettings& user, const FetchSettings& rankingDefaults) {
    FetchSettings s = user;
    s.connections = std::min(user.connections, rankingDefaults.connections);
    s.perHost = std::min(user.perHost, rankingDefaults.perHost);
    s.silenceTimeoutMs = std::max(user.silenceTimeoutMs, rankingDefaults.silenceTimeoutMs);
    s.maxBody = rankingDefaults.maxBody;
    return s;
}

} // namespace connection
