#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <memory>
#include <vector>

class TSQLiteDatabase;

namespace campaign {
class Campaign;
}

namespace cli {

// Exit status: 0 success, 1 a failure (its message on standard error), 2 bad usage, 3 links lost
// (verify --fail-on-lost, after everything was written), 130 a run stopped by Ctrl+C (what was
// done is written).
enum Status { Success = 0, Failure = 1, BadUsage = 2, LinksLost = 3, Interrupted = 130 };

QTextStream& out();
QTextStream& err();

// One command of vantorel-cli: its name, a line for the overview, its own options and --help.
class Command {
public:
    Command(QString name, QString summary);
    virtual ~Command();

    const QString& name() const { return m_name; }
    const QString& summary() const { return m_summary; }
    // arguments: the command's own, after its name.
    int run(const QStringList& arguments);

    static const std::vector<std::unique_ptr<Command>>& all();
    static Command* find(const QString& name);

protected:
    // The positional arguments the command needs, shown in its usage line ("CAMPAIGN.vtc").
    virtual QStringList positionals() const = 0;
    virtual void addOptions(QCommandLineParser&) {}
    // Whether the repeated last positional ("X...") may be left out.
    virtual bool optionalRepeat() const { return false; }
    virtual int execute(const QCommandLineParser& parser, const QStringList& positional) = 0;

    // A failure: the message (the sentence the window would show) on standard error.
    static int fail(const QString& message);
    int usage(const QString& message) const;

    // Opens the management database of the program folder, created and seeded when missing.
    static std::unique_ptr<TSQLiteDatabase> openManagement(QString* error);
    // Opens a campaign file itself, creating it with its links table when missing.
    static QString openCampaign(campaign::Campaign& campaign, const QString& path);
    // Opens a campaign file that must exist; the message for the user, empty on success.
    static QString openExistingCampaign(campaign::Campaign& campaign, const QString& path);

    // Progress goes to standard error, and only when it is a terminal.
    static bool showProgress();
    static void progress(const QString& line);
    static void endProgress();

private:
    QString helpText(const QCommandLineParser& parser) const;
    QString m_name, m_summary;
};

} // namespace cli
