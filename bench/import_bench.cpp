// import_bench FILE FOLDER: imports FILE into a fresh campaign whose program folder is FOLDER and
// prints the counters, every message the import showed, the time and the peak memory.
#include "BenchUi.h"
#include "platform/Application.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::Application app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: import_bench FILE FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(folder);
    QFile::remove(QDir(folder).filePath(QStringLiteral("temp1.db")));
    const ImportFigures f = runImport(QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath(), folder);
    const QLocale l;
    std::printf("Records Processed: %s\n", qPrintable(l.toString(f.processed)));
    std::printf("Duplicate Domains Found: %s\n", qPrintable(l.toString(f.duplicates)));
    std::printf("New Domains Found: %s\n", qPrintable(l.toString(f.added)));
    for (QString m : f.messages) {
        // One line each: the line breaks inside a message become blanks.
        m.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        m.replace(QLatin1Char('\r'), QLatin1Char(' '));
        m.replace(QLatin1Char('\n'), QLatin1Char(' '));
        std::printf("message: %s\n", qPrintable(m));
    }
    std::printf("Time: %.0f ms\n", f.importMs);
    std::printf("Peak memory: %.0f MiB\n", f.peakMiB);
    std::printf("With the site list's refresh after the window closed: %.0f ms, %.0f MiB\n", f.ms,
                peakMemoryMiB());
    return 0;
}
