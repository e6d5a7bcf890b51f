// vantorel-cli: the program's work from a script, on the same core as the windows and without a display.
#include "Commands.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>

#include <cstring>
#include <memory>

namespace {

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
        o << "  " << c->name().leftJustified(8) << c->summary() << Qt::endl;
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
