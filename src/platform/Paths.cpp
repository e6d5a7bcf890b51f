/*
 * Decides where settings and databases live. They go beside the executable when the user may write
 * there or a "portable" file exists; otherwise they go in per-program XDG config and data folders,
 * created with owner-only rights. The result is computed once into g_folders, which setAppDir()
 * overwrites, and every accessor reads that cache. When no folder works, problem holds a sentence
 * and config and data stay empty.
 */
#include "Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <optional>

#ifndef VANTOREL_DOC_FROM_BIN
#define VANTOREL_DOC_FROM_BIN "../share/doc/vantorel"
#endif

namespace platform {

namespace {

std::optional<ProgramFolders> g_folders;

QString withSlash(const QString& dir) {
    QString d = QDir::cleanPath(dir);
    // cleanPath strips a trailing slash, so one is added back; "/" keeps its own.
    if (!d.endsWith(QLatin1Char('/')))
        d += QLatin1Char('/');
    return d;
}

// The effective user's right to create files there: what opening management.db will meet, root
// and read-only mounts included.
bool writableByUser(const QString& dir) {
    // AT_EACCESS checks with the effective user's IDs, not the real ones; creating a file needs
    // both write and search rights on the folder.
    return ::faccessat(AT_FDCWD, QFile::encodeName(dir).constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

// An XDG base folder: the variable when it holds an absolute path (relative ones are to be
// ignored), else HOME + fallback; empty when there is neither.
QString xdgBase(const QProcessEnvironment& env, const char* variable, const char* fallback) {
    const QString value = env.value(QString::fromLatin1(variable));
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    const QString home = env.value(QStringLiteral("HOME"));
    if (home.isEmpty() || !QDir::isAbsolutePath(home))
        return QString();
    return QDir(home).filePath(QString::fromLatin1(fallback));
}

} // namespace

ProgramFolders locateProgramFolders(const QString& exeDir, const QProcessEnvironment& env) {
    ProgramFolders f;
    f.program = withSlash(exeDir);
    // Portable mode never reads the environment, so HOME and the XDG variables do not matter
    // there.
    if (writableByUser(exeDir) || QFileInfo::exists(QDir(exeDir).filePath(QStringLiteral("portable")))) {
        f.portable = true;
        f.config = f.data = withSlash(exeDir);
        return f;
    }
    const QString configBase = xdgBase(env, "XDG_CONFIG_HOME", ".config");
    const QString dataBase = xdgBase(env, "XDG_DATA_HOME", ".local/share");
    const QString exe = QDir::toNativeSeparators(QDir::cleanPath(exeDir));
    // Either base empty, e.g. HOME unset and XDG_CONFIG_HOME relative, means no XDG folders at
    // all.
    if (configBase.isEmpty() || dataBase.isEmpty()) {
        f.problem =
            QStringLiteral("Vantorel has nowhere to keep its files: its folder %1 is read-only and "
                           "HOME is not set, so start it from a folder you may write or with HOME set.")
                .arg(exe);
        return f;
    }
    const QString config = QDir(configBase).filePath(applicationTitle());
    const QString data = QDir(dataBase).filePath(applicationTitle());
    for (const QString& dir : {config, data}) {
        // Made for the user alone, as the XDG folders are meant to be.
        const bool made = !QFileInfo::exists(dir) && QDir().mkpath(dir) &&
                          QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // An existing folder keeps its permissions. A folder that could not be made, or whose
        // rights could not be set, still passes if it is a directory the user can write.
        if ((!made && !QFileInfo(dir).isDir()) || !writableByUser(dir)) {
            f.problem =
                QStringLiteral("Vantorel has nowhere to keep its files: its folder %1 is read-only and "
                               "the folder %2 cannot be created or written.")
                    .arg(exe, QDir::toNativeSeparators(dir));
            return f;
        }
    }
    f.config = withSlash(config);
    f.data = withSlash(data);
    return f;
}

const ProgramFolders& programFolders() {
    // Computed on first use, so an earlier setAppDir() wins over the environment.
    if (!g_folders)
        g_folders = locateProgramFolders(QCoreApplication::applicationDirPath(),
                                         QProcessEnvironment::systemEnvironment());
    return *g_folders;
}

QString configDir() {
    return programFolders().config;
}

QString dataDir() {
    return programFolders().data;
}

QString folderProblem() {
    return programFolders().problem;
}

void setAppDir(const QString& dir) {
    ProgramFolders f;
    f.portable = true;
    f.program = f.config = f.data = withSlash(dir);
    g_folders = f;
}

QString userGuidePath(const QString& exeDir, bool portable) {
    const QString beside = QDir(exeDir).filePath(QStringLiteral("user_guide.pdf"));
    // The macro is relative to the executable's folder: /usr/bin with the default gives
    // /usr/share/doc/vantorel/user_guide.pdf after cleanPath.
    const QString installed =
        QDir::cleanPath(QDir(exeDir).filePath(QStringLiteral(VANTOREL_DOC_FROM_BIN "/user_guide.pdf")));
    if (QFileInfo::exists(beside))
        return beside;
    if (QFileInfo::exists(installed))
        return installed;
    return portable ? beside : installed;
}

QString userGuidePath() {
    return userGuidePath(programFolders().program, programFolders().portable);
}

QString applicationTitle() {
    return QStringLiteral("Vantorel");
}

} // namespace platform
