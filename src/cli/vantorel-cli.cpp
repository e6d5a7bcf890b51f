// vantorel-cli: the program's work from a script, on the same core as the windows and without a display.
#include "Commands.h"
#include "checks/RunInterrupt.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_interruptPipe[2] = {-1, -1};

void onInterrupt(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(g_interruptPipe[1], &byte, 1);
}

// Ctrl+C (and a polite kill) reach the running check through the loop: it stops as STOP stops
// it, what was done stays written, and the command ends with the status Interrupted. A second
// Ctrl+C, or one while no check runs, ends the program at once.
void catchInterrupts(QObject* owner) {
    if (pipe2(g_interruptPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_interruptPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [] {
        char buffer[16];
        while (read(g_interruptPipe[0], buffer, sizeof buffer) > 0) {
        }
        if (RunInterrupt::instance().requested() || !RunInterrupt::instance().listened())
            _exit(cli::Interrupted);
        RunInterrupt::instance().request();
    });
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void overview() {
    QTextStream& o = cli::out();
    o << "Usage: vantorel-cli [--program-dir DIR] COMMAND [OPTIONS] ARGUMENTS" << Qt::endl
      << Qt::endl
      << "The program folder (management.db, phrases.txt) is this executable's folder unless --program-dir"
      << Qt::endl
      << "names another." << Qt::endl
      << Qt::endl
      << "Commands:" << Qt::endl;
    for (const auto& c : cli::Command::all())
        o << "  " << c->name().leftJustified(8) << c->summary() << Qt::endl;
    o << Qt::endl << "'vantorel-cli COMMAND --help' tells a command's arguments and options." << Qt::endl;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vantorel-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VANTOREL_VERSION));
    catchInterrupts(&app);
    QStringList args = QCoreApplication::arguments().mid(1);
    while (!args.isEmpty() && args.first().startsWith(QLatin1Char('-'))) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--help") || option == QLatin1String("-h")) {
            overview();
            return cli::Success;
        }
        if (option == QLatin1String("--version")) {
            cli::out() << "vantorel-cli " << VANTOREL_VERSION << Qt::endl;
            return cli::Success;
        }
        QString dir;
        if (option == QLatin1String("--program-dir") && !args.isEmpty())
            dir = args.takeFirst();
        else if (option.startsWith(QLatin1String("--program-dir=")))
            dir = option.mid(int(qstrlen("--program-dir=")));
        else {
            cli::err() << "vantorel-cli: unknown option " << option << Qt::endl;
            return cli::BadUsage;
        }
        if (!QDir(dir).exists()) {
            cli::err() << "vantorel-cli: the program folder " << dir << " does not exist" << Qt::endl;
            return cli::BadUsage;
        }
        platform::setAppDir(dir);
    }
    if (args.isEmpty()) {
        overview();
        return cli::BadUsage;
    }
    cli::Command* command = cli::Command::find(args.first());
    if (!command) {
        cli::err() << "vantorel-cli: unknown command " << args.first() << Qt::endl
                   << "Try 'vantorel-cli --help'." << Qt::endl;
        return cli::BadUsage;
    }
    const int status = command->run(args.mid(1));
    cli::out().flush();
    cli::err().flush();
    return status;
}
