// vantorel-cli: the program's work from a script, on the same core as the windows and without a display.
#include "Commands.h"
#include "checks/RunInterrupt.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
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
      << "The program keeps its files (management.db, ranks.db, phrases.txt, ranking-service.txt) in the"
      << Qt::endl
      << "executable's folder when you may write it or it holds a file named 'portable'; otherwise in"
      << Qt::endl
      << "$XDG_CONFIG_HOME/Vantorel and $XDG_DATA_HOME/Vantorel (~/.config, ~/.local/share). --program-dir"
      << Qt::endl
      << "DIR keeps them all in DIR." << Qt::endl
      << Qt::endl
      << "Commands:" << Qt::endl;
    for (const auto& c : cli::Command::all())
        o << "  " << c->name().leftJustified(9) << c->summary() << Qt::endl;
    o << Qt::endl << "'vantorel-cli COMMAND --help' tells a command's arguments and options." << Qt::endl;
}

// Whether the command draws (the PDF report): it then needs Qt Gui's fonts and painter, on the
// offscreen platform unless one is named, so that it runs without a display.
bool commandDraws(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--program-dir") == 0) {
            ++i;
            continue;
        }
        if (argv[i][0] == '-')
            continue;
        return std::strcmp(argv[i], "report") == 0;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    std::unique_ptr<QCoreApplication> application;
    if (commandDraws(argc, argv)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("vantorel-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VANTOREL_VERSION));
    catchInterrupts(application.get());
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
