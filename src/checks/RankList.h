#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// A published top-domain list (Majestic Million, Tranco, Cisco Umbrella, Chrome UX Report) loaded
// once into ranks.db in the program folder, so that sites can be ranked without any service.
// Nothing here shows a window: every operation runs to completion and returns what happened.

enum class RankListKind { Majestic, Tranco, Umbrella, ChromeUx };
QString rankListKindName(RankListKind kind);

// The list loaded now, as ranks.db describes it.
struct RankListInfo {
    bool loaded = false;
    QString kind;     // "Majestic Million", "Tranco", "Cisco Umbrella", "Chrome UX Report"
    QString fileName; // the file the user loaded, as given
    qint64 domains = 0;
    QString loadedAt; // local time, "yyyy-MM-dd HH:mm"
};

struct RankListLoad {
    enum Result { Loaded, Stopped, Failed };
    Result result = Failed;
    QString message; // for Failed: names the file and, where there is one, the line
    RankListInfo info;
    qint64 linesCut = 0; // lines longer than a megabyte, read as their first megabyte
};

// Progress in bytes of the file as stored (compressed for .zip and .gz); cancelled is asked
// as often and stops the load when it answers true.
struct RankListCallbacks {
    std::function<void(qint64 done, qint64 total)> progress;
    std::function<bool()> cancelled;
};

namespace ranklist {

// The list lies in the program's data folder (dataDir), the service's address in its config folder.
QString databasePath(const QString& dataDir);

// The list in use; loaded is false when there is none or ranks.db cannot be read (error says why).
RankListInfo info(const QString& dataDir, QString* error = nullptr);

// Reads file (.csv, .zip holding a .csv, or .csv.gz), recognises its kind by its content and
// stores it. The list in use is replaced only once the new one is complete: a failure or a stop
// leaves it as it was.
RankListLoad load(const QString& dataDir, const QString& file, const RankListCallbacks& callbacks = {});

// Removes the list in use; false with error set when ranks.db cannot be removed.
bool remove(const QString& dataDir, QString* error = nullptr);

// The ranking service's address, kept in ranking-service.txt in the config folder.
QString defaultServiceAddress();
QString serviceFile(const QString& configDir);
QString serviceAddress(const QString& configDir);
bool setServiceAddress(const QString& configDir, const QString& address, QString* error = nullptr);

// The host a list entry or a campaign's SourceDomain names: lower case, without user
// information, port or trailing dot.
QString hostKey(const QString& domain);
// The keys under which a site is searched, in order: the host, the host without a leading
// "www.", its registrable domain by the public suffix list; without repeats.
QStringList lookupKeys(const QString& sourceDomain);
// The registrable domain ("blog.example.co.uk" gives "example.co.uk"); empty when the name is
// itself a public suffix or no domain at all.
QString registrableDomain(const QString& host);

} // namespace ranklist
