/*
 * Provides the shared base for the command-line commands: run builds a QCommandLineParser with
 * --help, described positionals and the subclass's options, then parses, checks the positional
 * count and the program folders, and only then calls the subclass's execute. The helpers give each
 * command the same stdout and stderr streams, failure and usage messages with their exit statuses,
 * opening of the campaign and management databases, and a progress line on standard error that
 * later output clears. all() builds the list of commands once, and find looks a name up in it.
 */
#include "Command.h"

#include "Commands.h"
#include "campaign/Campaign.h"
#include "campaign/WorkingCopy.h"
#include "db/ManagementDb.h"
#include "db/SQLiteTable.h"
#include "platform/Paths.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <unistd.h>

namespace cli {

QTextStream& out() {
    // Made once on first use and shared by every command; output goes through Qt::endl or flush,
    // which empties the buffer.
    static QTextStream s(stdout);
    return s;
}

QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

Command::Command(QString name, QString summary) : m_name(std::move(name)), m_summary(std::move(summary)) {}
Command::~Command() = default;

const std::vector<std::unique_ptr<Command>>& Command::all() {
    // Built on the first call and kept for the program's lifetime; find searches it in this order
    // and returns nullptr for an unknown name.
    static const std::vector<std::unique_ptr<Command>> commands = [] {
        std::vector<std::unique_ptr<Command>> c;
        c.push_back(std::make_unique<ImportCommand>());
        c.push_back(std::make_unique<ExportCommand>());
        c.push_back(std::make_unique<ContactsCommand>());
        c.push_back(std::make_unique<DisavowCommand>());
        c.push_back(std::make_unique<ReportCommand>());
        c.push_back(std::make_unique<RankCommand>());
        c.push_back(std::make_unique<RanksCommand>());
        c.push_back(std::make_unique<FindCommand>());
        c.push_back(std::make_unique<VerifyCommand>());
        c.push_back(std::make_unique<InfoCommand>());
        return c;
    }();
    return commands;
}

Command* Command::find(const QString& name) {
    for (const auto& c : all())
        if (c->name() == name)
            return c.get();
    return nullptr;
}

QString Command::helpText(const QCommandLineParser& parser) const {
    QString text = parser.helpText();
    // Qt names the program and "[options]"; the usage line of a command names the command too.
    const QString programUsage = QStringLiteral("vantorel-cli [--program-dir DIR] ") + m_name;
    // Replaces "Usage: " plus the first word after it (the program name Qt prints) with the cli
    // name, the --program-dir option and this command's name.
    text.replace(QRegularExpression(QStringLiteral("^Usage: \\S+")),
                 QStringLiteral("Usage: ") + programUsage);
    return text;
}

int Command::run(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(m_summary);
    // A single dash followed by a word is read as a long option, so "-reset" means the same as
    // "--reset".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help."));
    parser.addOption(help);
    static const QHash<QString, QString> described{
        {QStringLiteral("CAMPAIGN.vtc"), QStringLiteral("The campaign file.")},
        {QStringLiteral("REPORT..."), QStringLiteral("Backlink reports to import, in this order.")},
        {QStringLiteral("OUT.csv"), QStringLiteral("The CSV file to write.")},
        {QStringLiteral("ACTION"), QStringLiteral("load, info or remove.")},
        {QStringLiteral("FILE..."), QStringLiteral("For load: the list, as .csv, .zip or .csv.gz.")}};
    for (const QString& p : positionals())
        parser.addPositionalArgument(p, described.value(p), p);
    addOptions(parser);
    // The command name is put first because QCommandLineParser treats the first element as the
    // program name and does not parse it.
    if (!parser.parse(QStringList{m_name} + arguments))
        return usage(parser.errorText());
    if (parser.isSet(help)) {
        out() << helpText(parser);
        out().flush();
        return Success;
    }
    const QStringList positional = parser.positionalArguments();
    const QStringList needed = positionals();
    // A last argument written "X..." may stand any number of times, at least once unless it is optional.
    const bool repeats = !needed.isEmpty() && needed.last().endsWith(QLatin1String("..."));
    // For example, {"ACTION", "FILE..."} needs at least 2 arguments, or 1 when optionalRepeat is
    // true, with no upper limit; {"CAMPAIGN.vtc"} needs exactly 1.
    const qsizetype least = repeats && optionalRepeat() ? needed.size() - 1 : needed.size();
    if (positional.size() < least || (!repeats && positional.size() > needed.size()))
        return usage(QStringLiteral("Expected ") + needed.join(QLatin1Char(' ')));
    // Nowhere to keep the program's files is said once, before any command meets it file by file.
    const QString problem = platform::folderProblem();
    if (!problem.isEmpty())
        return fail(problem);
    return execute(parser, positional);
}

int Command::fail(const QString& message) {
    // Clears any progress line first, so the message starts at the beginning of a clean line.
    endProgress();
    QString text = message;
    // The messages are shared with the window and use "\r\n", which is turned into plain newlines
    // for the terminal.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    err() << text << Qt::endl;
    return Failure;
}

int Command::usage(const QString& message) const {
    err() << "vantorel-cli " << m_name << ": " << message << Qt::endl
          << "Try 'vantorel-cli " << m_name << " --help'." << Qt::endl;
    return BadUsage;
}

std::unique_ptr<TSQLiteDatabase> Command::openManagement(QString* error) {
    std::unique_ptr<TSQLiteDatabase> db;
    // An empty message means success; on failure the message goes to error when a pointer is
    // given, and the result is nullptr.
    const QString message = management::openOrCreate(db, management::databasePath());
    if (!message.isEmpty()) {
        if (error)
            *error = message;
        return nullptr;
    }
    return db;
}

QString Command::openCampaign(campaign::Campaign& c, const QString& path) {
    // Tested as the window's Open tests it, before anything is written to it.
    const QString refused = campaign::refusalToOpen(path);
    if (!refused.isEmpty())
        return refused;
    try {
        return c.open(path);
    } catch (const ESQLiteException& e) {
        return e.message();
    }
}

QString Command::openExistingCampaign(campaign::Campaign& c, const QString& path) {
    // Checked here because openCampaign would create a missing file, and a command that reads a
    // campaign must not create an empty one.
    if (!QFileInfo::exists(path))
        return QStringLiteral("Unable to open file ") + path + QStringLiteral(" - please check file permissions");
    return openCampaign(c, path);
}

bool Command::showProgress() {
    // Tested once. When standard error is redirected, no progress is written, so logs get no
    // carriage returns or escape codes.
    static const bool terminal = isatty(STDERR_FILENO) == 1;
    return terminal;
}

void Command::progress(const QString& line) {
    if (!showProgress())
        return;
    // "\r\033[K" moves to the start of the line and clears it, so each new progress line replaces
    // the previous one.
    err() << "\r\033[K" << line;
    err().flush();
}

void Command::endProgress() {
    if (!showProgress())
        return;
    err() << "\r\033[K";
    err().flush();
}

} // namespace cli
