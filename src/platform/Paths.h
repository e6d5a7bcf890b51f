#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace platform {

// Where the program keeps its own files. A portable program (its folder writable by the user, or
// holding a file named "portable") keeps them all beside its executable; an installed one keeps the
// settings in $XDG_CONFIG_HOME/Vantorel and the databases in $XDG_DATA_HOME/Vantorel.
struct ProgramFolders {
    QString config; // settings.txt, mru.txt, phrases.txt, ranking-service.txt; ends with '/'
    QString data;   // management.db, temp1.db, ranks.db; ends with '/'
    // The executable's folder (or the one folder setAppDir() named): user_guide.pdf lies there.
    QString program;
    bool portable = false;
    // One sentence when no folder is possible (the folders are then empty).
    QString problem;
};

// The rule itself, on an executable's folder and an environment. The XDG folders are created.
ProgramFolders locateProgramFolders(const QString& exeDir, const QProcessEnvironment& env);

// The running program's folders: located once from its executable's folder and its environment,
// unless setAppDir() named one folder for everything (the command line's --program-dir, the tests).
const ProgramFolders& programFolders();
QString configDir();
QString dataDir();
// The one sentence telling why the program has nowhere to keep its files; empty when it has.
QString folderProblem();
void setAppDir(const QString& dir);

// The folder of the program's databases, as dataDir(). New code names configDir() or dataDir().
inline QString appDir() {
    return dataDir();
}

// user_guide.pdf beside the executable, else where it was installed (share/doc/vantorel). When
// neither exists, where it should be: beside a portable program, the installed place otherwise.
QString userGuidePath();
QString userGuidePath(const QString& exeDir, bool portable);

QString applicationTitle();

} // namespace platform
