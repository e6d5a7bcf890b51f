#pragma once

#include "FetchEngine.h"

#include <QString>

// The connection options a user sets (user agent, connections, politeness delay, time-outs,
// proxy), kept in connection.txt in the program folder as NAME=VALUE lines and read by every
// check, the windows' and the command line's alike.
namespace connection {

QString file(const QString& programDir);
// Reads the file over settings; a missing file leaves them as they are. false with error set when
// the file cannot be read or holds a value that is not allowed (the settings are then unchanged).
bool load(const QString& path, FetchSettings& settings, QString* error = nullptr);
// Writes the user's part of settings, whole or not at all.
bool save(const QString& path, const FetchSettings& settings, QString* error = nullptr);
// The defaults with connection.txt of the program folder over them; an unreadable file is passed
// over (the checks still run with the defaults).
FetchSettings current(const QString& programDir);

// "environment", "none" or the proxy's address.
QString proxyText(const FetchSettings& settings);
// false with problem set for anything but those three forms (the address as http://, https://,
// socks4://, socks4a://, socks5:// or socks5h:// HOST[:PORT]).
bool setProxy(FetchSettings& settings, const QString& text, QString* problem = nullptr);

// The user's side of the ranking lookup's own settings: it keeps its gentle two connections to
// the one service and its long silence, and takes the rest.
FetchSettings forRanking(const FetchSettings& user, const FetchSettings& rankingDefaults);

} // namespace connection
