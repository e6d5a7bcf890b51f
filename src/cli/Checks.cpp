// The three checks from the command line: rank, find and verify, each a run of the core's check
// over the campaign file, with the counters of its window at the end.
#include "Commands.h"

#include "campaign/Campaign.h"
#include "campaign/CampaignLock.h"
#include "checks/ConnectionSettings.h"
#include "checks/FinderPages.h"
#include "checks/RunInterrupt.h"
#include "checks/Finder.h"
#include "checks/LinkChecks.h"
#include "checks/LinkVerifier.h"
#include "checks/RankList.h"
#include "checks/RankListLookup.h"
#include "checks/RankLookup.h"
#include "db/SQLiteTable.h"
#include "platform/Paths.h"
#include "report/CampaignFigures.h"

#include <QFileInfo>

namespace cli {

// Returns the fallback when the option is absent; otherwise the value must be a whole number of at
// least 1. Anything else stores a message in problem and returns -1, so a caller has to test for
// -1 rather than for zero. For example, "--x 0" or "--x two" both give -1 and "--x takes a whole
// number from 1".
int positiveOption(const QCommandLineParser& parser, const QString& name, int fallback, QString* problem) {
    if (!parser.isSet(name))
        return fallback;
    bool ok = false;
    const int v = parser.value(name).toInt(&ok);
    if (!ok || v < 1) {
        *problem = QStringLiteral("--") + name + QStringLiteral(" takes a whole number from 1");
        return -1;
    }
    return v;
}

namespace {

// connection.txt of the program folder under the flags; a file that cannot be read is a failure.
bool connectionFile(FetchSettings& settings, QString* problem) {
    // Each command calls this before connectionSettings, so values from connection.txt form the
    // base and the command-line flags then override only the fields they name.
    return connection::load(connection::file(platform::appDir()), settings, problem);
}

// One numeric connection flag: its name, help text and value name, the FetchSettings field it
// writes through a member pointer, the factor that turns the typed value into that field's unit,
// and the smallest value it accepts.
struct NumberOption {
    const char* name;
    const char* text;
    const char* value;
    int FetchSettings::*field;
    int scale;
    int least;
};

// Both addConnectionOptions and connectionSettings read this one table, so a flag's help and its
// parsing stay together. With a scale of 1000, seconds become milliseconds: "--timeout 120" stores
// 120000 in transferTimeoutMs. host-delay alone accepts 0, because its least is 0.
const NumberOption kConnectionNumbers[] = {
    {"connections", "Transfers at once (default 32; the ranking service gets at most 2).", "N",
     &FetchSettings::connections, 1, 1},
    {"per-host", "Transfers at once to one host (default 2).", "N", &FetchSettings::perHost, 1, 1},
    {"host-delay", "Milliseconds between two requests to one host (default 0).", "MS",
     &FetchSettings::hostDelayMs, 1, 0},
    {"connect-timeout", "Seconds for the name lookup and the connection (default 30).", "S",
     &FetchSettings::connectTimeoutMs, 1000, 1},
    {"silence-timeout", "Seconds without a byte before a transfer fails (default 100).", "S",
     &FetchSettings::silenceTimeoutMs, 1000, 1},
    {"timeout", "Seconds a whole transfer may take (default 120).", "S", &FetchSettings::transferTimeoutMs,
     1000, 1},
};

// Ctrl+C stopped the run: what was done is written, and the status says it did not finish.
int interrupted() {
    // Callers return this only after the run's counters are printed (and, for verify, after the
    // report is written), so the status 130 comes after the partial results.
    err() << "Interrupted: the sites done so far are written." << Qt::endl;
    return Interrupted;
}

} // namespace

// Every command that fetches pages calls this from its addOptions, so all of them share the same
// connection flags and help lines.
void addConnectionOptions(QCommandLineParser& parser) {
    for (const NumberOption& n : kConnectionNumbers)
        parser.addOption({QString::fromLatin1(n.name), QString::fromLatin1(n.text), QString::fromLatin1(n.value)});
    parser.addOption({QStringLiteral("user-agent"),
                      QStringLiteral("The User-Agent of the requests (default: a browser's)."),
                      QStringLiteral("TEXT")});
    parser.addOption({QStringLiteral("proxy"),
                      QStringLiteral("environment (default: http_proxy, https_proxy, all_proxy, no_proxy), "
                                     "none, or an address such as http://HOST:PORT or socks5://HOST:PORT."),
                      QStringLiteral("PROXY")});
}

bool connectionSettings(const QCommandLineParser& parser, FetchSettings& settings, QString* problem) {
    for (const NumberOption& n : kConnectionNumbers) {
        const QString name = QString::fromLatin1(n.name);
        if (!parser.isSet(name))
            continue;
        bool ok = false;
        const int v = parser.value(name).toInt(&ok);
        // The upper bound is one day in the field's own unit: 86400000 for millisecond flags and
        // 86400 for second flags, which keeps v * scale within an int. For example,
        // "--connect-timeout 86401" is refused.
        if (!ok || v < n.least || v > 24 * 3600 * 1000 / n.scale) {
            *problem = QStringLiteral("--%1 takes a whole number from %2").arg(name).arg(n.least);
            return false;
        }
        settings.*n.field = v * n.scale;
    }
    if (parser.isSet(QStringLiteral("user-agent")))
        settings.userAgent = parser.value(QStringLiteral("user-agent"));
    // connection::setProxy writes its own problem text, so a bad proxy value fails here without
    // any message of this function's own.
    if (parser.isSet(QStringLiteral("proxy")) &&
        !connection::setProxy(settings, parser.value(QStringLiteral("proxy")), problem))
        return false;
    return true;
}

RankCommand::RankCommand()
    : Command(QStringLiteral("rank"),
              QStringLiteral("Ranks every record not looked up yet: from the loaded rank list, "
                             "or at the ranking service when there is none.")) {}

QStringList RankCommand::positionals() const {
    return {QStringLiteral("CAMPAIGN.vtc")};
}

void RankCommand::addOptions(QCommandLineParser& parser) {
    parser.addOption(
        {QStringLiteral("service"),
         QStringLiteral("Asks the ranking service at this address, even when a rank list is loaded."),
         QStringLiteral("URL")});
    addConnectionOptions(parser);
}

namespace {
// Counts again from the file after the run, so the printed numbers show what was saved. If
// counting throws, the run's own checked count is printed and the to-be-checked count stays 0.
void printRankCounters(TSQLiteDatabase* db, qint64 checked) {
    qint64 toBeChecked = 0;
    try {
        RankLookup counter(db);
        counter.countRecords();
        checked = counter.checked();
        toBeChecked = counter.toBeChecked();
    } catch (const ESQLiteException&) {
        // The counters of the run stand.
    }
    out() << "Domains Checked: " << checked << Qt::endl
          << "Domains to be Checked: " << toBeChecked << Qt::endl;
}
} // namespace

// A bad connection.txt is a failure (1) and a bad flag is bad usage (2); both are decided before
// the lock is taken. After that, a loaded rank list is used unless --service is given; otherwise
// the ranking service is asked.
int RankCommand::execute(const QCommandLineParser& parser, const QStringList& positional) {
    FetchSettings user;
    QString problem;
    if (!connectionFile(user, &problem))
        return fail(problem);
    if (!connectionSettings(parser, user, &problem))
        return usage(problem);
    // Held until the command ends, so that the window cannot open or save the file meanwhile.
    campaign::CampaignLock lock(positional[0]);
    if (!lock.acquire())
        return fail(lock.message());
    campaign::Campaign campaign;
    const QString error = openExistingCampaign(campaign, positional[0]);
    if (!error.isEmpty())
        return fail(error);
    const QString dataDir = platform::dataDir();
    const bool service = parser.isSet(QStringLiteral("service"));
    qint64 checked = 0;
    QString message;
    QString listError;
    // When the list cannot be read, info reports it as not loaded and fills listError; that case
    // is handled just below.
    if (!service && ranklist::info(dataDir, &listError).loaded) {
        const auto outcome = RankListLookup::run(
            campaign.db(), dataDir,
            [](qint64 done, qint64 left) {
                progress(QStringLiteral("%1 checked, %2 to go").arg(done).arg(left));
            },
            {}, &checked, &message);
        endProgress();
        printRankCounters(campaign.db(), checked);
        // In this branch, only Finished counts as success; any other outcome prints the run's
        // message as a failure.
        return outcome == RankListLookup::Outcome::Finished ? int(Success) : fail(message);
    }
    // A rank list that cannot be read is said, not passed over for a service that may be gone.
    if (!service && !listError.isEmpty())
        return fail(listError);
    // --service takes precedence; without it, the service address comes from the config folder.
    const QString address =
        service ? parser.value(QStringLiteral("service")) : ranklist::serviceAddress(platform::configDir());
    // The user's settings go through connection::forRanking together with RankLookup's defaults
    // before they reach the run.
    const auto outcome = RankLookup::run(
        campaign.db(), address, connection::forRanking(user, RankLookup::defaultSettings()),
        [](const QString& domain, qint64 done, qint64 left) {
            progress(QStringLiteral("%1 checked, %2 to go: %3").arg(done).arg(left).arg(domain));
        },
        &checked, &message);
    endProgress();
    printRankCounters(campaign.db(), checked);
    // A write failure is tested before Ctrl+C, so a run that failed to save exits 1 even if it was
    // also interrupted.
    if (outcome == RankLookup::Outcome::WriteFailed)
        return fail(message);
    if (RunInterrupt::instance().requested())
        return interrupted();
    return outcome == RankLookup::Outcome::Finished ? int(Success) : fail(message);
}

RanksCommand::RanksCommand()
    : Command(QStringLiteral("ranks"),
              QStringLiteral("Manages the rank list of the data folder: 'load FILE' "
                             "loads one (.csv, .zip or .csv.gz), 'info' shows the list in "
                             "use, 'remove' removes it.")) {}

QStringList RanksCommand::positionals() const {
    return {QStringLiteral("ACTION"), QStringLiteral("FILE...")};
}

// run has already checked the positional count, and at least one positional is always required, so
// positional[0] always exists.
int RanksCommand::execute(const QCommandLineParser&, const QStringList& positional) {
    const QString action = positional[0];
    const QString dataDir = platform::dataDir();
    if (action == QLatin1String("info")) {
        if (positional.size() != 1)
            return usage(QStringLiteral("'info' takes no file"));
        QString error;
        const RankListInfo i = ranklist::info(dataDir, &error);
        if (!error.isEmpty())
            return fail(error);
        if (!i.loaded) {
            out() << "No rank list is loaded." << Qt::endl;
        } else {
            out() << "Kind: " << i.kind << Qt::endl
                  << "File: " << i.fileName << Qt::endl
                  << "Domains: " << i.domains << Qt::endl
                  << "Loaded: " << i.loadedAt << Qt::endl;
        }
        out() << "Service: " << ranklist::serviceAddress(platform::configDir()) << Qt::endl;
        return Success;
    }
    if (action == QLatin1String("remove")) {
        if (positional.size() != 1)
            return usage(QStringLiteral("'remove' takes no file"));
        QString error;
        if (!ranklist::remove(dataDir, &error))
            return fail(error);
        return Success;
    }
    if (action == QLatin1String("load")) {
        if (positional.size() != 2)
            return usage(QStringLiteral("'load' takes one FILE"));
        RankListCallbacks callbacks;
        callbacks.progress = [](qint64 done, qint64 total) {
            // Integer percent in qint64. For example, 250 done of 1000 shows "25%"; a total of 0
            // shows "0%" instead of dividing by zero.
            progress(QStringLiteral("%1%").arg(total > 0 ? done * 100 / total : 0));
        };
        const RankListLoad loaded = ranklist::load(dataDir, positional[1], callbacks);
        endProgress();
        if (loaded.result != RankListLoad::Loaded)
            return fail(loaded.message);
        out() << "Kind: " << loaded.info.kind << Qt::endl << "Domains: " << loaded.info.domains << Qt::endl;
        return Success;
    }
    return usage(QStringLiteral("unknown action ") + action + QStringLiteral(": load, info or remove"));
}

FindCommand::FindCommand()
    : Command(QStringLiteral("find"),
              QStringLiteral("Searches the home page of every record not checked yet for the "
                             "phrases of phrases.txt in the config folder (or the built-in ones).")) {}

QStringList FindCommand::positionals() const {
    return {QStringLiteral("CAMPAIGN.vtc")};
}

void FindCommand::addOptions(QCommandLineParser& parser) {
    parser.addOption({QStringLiteral("reset"), QStringLiteral("Checks every record again.")});
    addConnectionOptions(parser);
}

// Same start as rank: file settings, then flags, then the lock and the campaign. The built-in
// phrases are used only when phrases.txt does not exist; a phrases.txt that exists but cannot be
// loaded is a failure, not a fallback.
int FindCommand::execute(const QCommandLineParser& parser, const QStringList& positional) {
    QString problem;
    FetchSettings settings;
    if (!connectionFile(settings, &problem))
        return fail(problem);
    if (!connectionSettings(parser, settings, &problem))
        return usage(problem);
    // Held until the command ends, so that the window cannot open or save the file meanwhile.
    campaign::CampaignLock lock(positional[0]);
    if (!lock.acquire())
        return fail(lock.message());
    campaign::Campaign campaign;
    const QString error = openExistingCampaign(campaign, positional[0]);
    if (!error.isEmpty())
        return fail(error);
    QStringList phrases;
    const QString phraseFile = Finder::phraseFile(platform::configDir());
    if (!QFileInfo::exists(phraseFile))
        phrases = Finder::builtInPhrases();
    else if (!Finder::loadPhrases(phraseFile, phrases))
        return fail(Finder::loadError(phraseFile));
    // The reset is applied before the run, so the run below finds every record unchecked; a
    // database error here stops the command before anything is fetched.
    if (parser.isSet(QStringLiteral("reset"))) {
        try {
            Finder(campaign.db()).resetRecords(); // the final addresses of the pages go too
        } catch (const ESQLiteException& e) {
            return fail(QStringLiteral("Error Writing to Database - please contact tech support.\r\n") +
                        e.message());
        }
    }
    FinderCounts counts;
    QString message;
    // The last callback reports a site that ended at another address. It clears the progress line
    // first, so the printed line does not run into the progress text.
    const auto outcome = Finder::run(
        campaign.db(), phrases, settings,
        [](const QString& domain, int, const FinderCounts& c) {
            progress(
                QStringLiteral("%1 checked, %2 to go: %3").arg(c.checked).arg(c.toBeChecked).arg(domain));
        },
        &counts, &message,
        [](const QString& domain, const QString& finalUrl) {
            endProgress();
            out() << domain << " ended at " << finalUrl << Qt::endl;
        });
    endProgress();
    out() << "Domains Checked: " << counts.checked << Qt::endl
          << "Domains to be Checked: " << counts.toBeChecked << Qt::endl
          << "Key Phrase Found: " << counts.found << Qt::endl
          << "Key Phrase Not Found: " << counts.notFound << Qt::endl
          << "Errors: " << counts.errors << Qt::endl;
    // Read and write failures are failures. Ctrl+C comes next as 130. Any other message is printed
    // but still exits 0.
    if (outcome == Finder::Outcome::ReadFailed || outcome == Finder::Outcome::WriteFailed)
        return fail(message);
    if (RunInterrupt::instance().requested())
        return interrupted();
    // "No site could be reached" is a finding about the network, said but not a failure of the run.
    if (!message.isEmpty())
        err() << message << Qt::endl;
    return Success;
}

VerifyCommand::VerifyCommand()
    : Command(QStringLiteral("verify"),
              QStringLiteral("Checks that the live links of a campaign are still there. "
                             "Lost links are a finding: the exit status stays 0 unless "
                             "--fail-on-lost is given.")) {}

QStringList VerifyCommand::positionals() const {
    return {QStringLiteral("CAMPAIGN.vtc")};
}

void VerifyCommand::addOptions(QCommandLineParser& parser) {
    addConnectionOptions(parser);
    parser.addOption({QStringLiteral("report"), QStringLiteral("Writes the link report to this CSV file."),
                      QStringLiteral("OUT.csv")});
    parser.addOption({QStringLiteral("fail-on-lost"),
                      QStringLiteral("Exits with status 3 when the latest check of any link found it missing "
                                     "or gone, after writing everything; the lost links are listed.")});
}

// Reads the target site from the campaign, runs the verifier, prints the verdict counters, then
// writes the optional report, then checks for Ctrl+C, and only after that looks at lost links for
// --fail-on-lost.
int VerifyCommand::execute(const QCommandLineParser& parser, const QStringList& positional) {
    QString problem;
    FetchSettings settings;
    if (!connectionFile(settings, &problem))
        return fail(problem);
    if (!connectionSettings(parser, settings, &problem))
        return usage(problem);
    // Held until the command ends, so that the window cannot open or save the file meanwhile.
    campaign::CampaignLock lock(positional[0]);
    if (!lock.acquire())
        return fail(lock.message());
    campaign::Campaign campaign;
    QString error = openExistingCampaign(campaign, positional[0]);
    if (!error.isEmpty())
        return fail(error);
    VerifyCounts counts;
    QString message;
    QString target;
    try {
        target = LinkChecks::targetSite(campaign.db());
    } catch (const ESQLiteException& e) {
        return fail(QStringLiteral("Error Reading from Database - please contact tech support.\r\n") +
                    e.message());
    }
    const auto outcome = LinkVerifier::run(
        campaign.db(), {}, target, settings,
        [](const LinkCheck&, const VerifyCounts& c) {
            progress(QStringLiteral("%1 checked, %2 to go").arg(c.checked).arg(c.toBeChecked));
        },
        &counts, &message);
    endProgress();
    out() << "live: " << counts.live << Qt::endl
          << "nofollow: " << counts.nofollow << Qt::endl
          << "missing: " << counts.missing << Qt::endl
          << "gone: " << counts.gone << Qt::endl
          << "blocked: " << counts.blocked << Qt::endl
          << "unreachable: " << counts.unreachable << Qt::endl;
    // Stopped passes here together with Finished, so a run stopped by Ctrl+C still writes its
    // report before the interrupted status below.
    if (outcome != LinkVerifier::Outcome::Finished && outcome != LinkVerifier::Outcome::Stopped)
        return fail(message);
    if (parser.isSet(QStringLiteral("report"))) {
        // The management database is opened only when a report is asked for, because writeReport
        // is the only step here that takes it.
        auto management = openManagement(&error);
        if (!management)
            return fail(error);
        QString reason;
        const QString path = parser.value(QStringLiteral("report"));
        if (!LinkChecks::writeReport(campaign.db(), management.get(), {}, path, &reason))
            return fail(QStringLiteral("Unable to Write to File - please check File Permissions.\r\n") +
                        reason + QStringLiteral(": ") + path);
    }
    // Tested after the report, so the interrupted run has its CSV written, and it exits 130 even
    // when --fail-on-lost is given.
    if (RunInterrupt::instance().requested())
        return interrupted();
    if (!parser.isSet(QStringLiteral("fail-on-lost")))
        return Success;
    // A scheduled run has no one watching its counters: the status is what raises the alert.
    std::vector<report::LostLink> lost;
    try {
        lost = report::lostLinks(campaign.db());
    } catch (const ESQLiteException& e) {
        return fail(QStringLiteral("Error Reading from Database - please contact tech support.\r\n") +
                    e.message());
    }
    if (lost.empty())
        return Success;
    out() << "Lost links: " << lost.size() << Qt::endl;
    // Each line shows the verdict, domain and live URL, with only the first ten characters of the
    // two stored times; an empty last-live time prints "never".
    for (const report::LostLink& l : lost)
        out() << "lost: " << l.verdict << ' ' << l.domain << ' ' << l.liveUrl << " (checked "
              << l.checkedAt.left(10) << ", last live "
              << (l.lastLive.isEmpty() ? QStringLiteral("never") : l.lastLive.left(10)) << ')' << Qt::endl;
    // Returned only with --fail-on-lost and at least one lost link, after the counters, the report
    // and the list were all written.
    return LinksLost;
}

} // namespace cli
