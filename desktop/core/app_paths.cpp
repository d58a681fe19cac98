#include "desktop/core/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace qvd {
namespace {

QString asFolder(const QString& path) {
    QString folder = QDir::cleanPath(path);
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder;
}

// An XDG base folder: the variable when it holds an absolute path, else the
// default under the home folder.
QString xdgFolder(const QString& variable, const QString& home, const QString& fallback) {
    if (QDir::isAbsolutePath(variable)) return asFolder(variable);
    return asFolder(home + u'/' + fallback);
}

// Folders of the system's own programs: never a portable install, whatever
// lies there. The folder ends with '/'.
bool isSystemFolder(const QString& folder) {
    for (const char* root : {"/usr/", "/bin/", "/sbin/"}) {
        if (folder.startsWith(QLatin1String(root))) return true;
    }
    return false;
}

bool askedToBePortable(const PathEnvironment& env) {
    const QString folder = asFolder(env.executableFolder);
    if (env.executableFolder.isEmpty() || isSystemFolder(folder)) return false;
    const bool marked = env.exists(folder + QStringLiteral("portable")) ||
                        env.exists(folder + QStringLiteral("qvdownload.ini"));
    return marked && env.writable(env.executableFolder);
}

}  // namespace

QString AppPaths::shippedFile(const QString& name) const {
    const QString local = dataFolder + name;
    if (QFileInfo::exists(local)) return local;
    return installedData + name;
}

PathEnvironment currentPathEnvironment() {
    PathEnvironment env;
    env.executableFolder = QCoreApplication::applicationDirPath();
    env.home = QDir::homePath();
    env.configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    env.dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    env.dataBesideExecutable = QStringLiteral(QVD_DATA_FROM_BIN);
    env.installedData = QStringLiteral(QVD_INSTALLED_DATA_DIR);
    env.exists = [](const QString& path) { return QFileInfo::exists(path); };
    env.writable = [](const QString& folder) { return ::access(QFile::encodeName(folder).constData(), W_OK) == 0; };
    return env;
}

AppPaths resolveAppPaths(const PathEnvironment& env) {
    AppPaths paths;
    const QString beside = asFolder(env.executableFolder + u'/' + env.dataBesideExecutable);
    const bool installedBeside =
        !env.executableFolder.isEmpty() && !env.dataBesideExecutable.isEmpty() && env.exists(beside);
    paths.installedData = installedBeside ? beside : asFolder(env.installedData);
    paths.portable = askedToBePortable(env);
    if (paths.portable) {
        paths.dataFolder = asFolder(env.executableFolder);
        paths.settingsFile = paths.dataFolder + QStringLiteral("qvdownload.ini");
    } else {
        paths.settingsFile = xdgFolder(env.configHome, env.home, QStringLiteral(".config")) +
                             QStringLiteral("qvdownload/qvdownload.ini");
        paths.dataFolder =
            xdgFolder(env.dataHome, env.home, QStringLiteral(".local/share")) + QStringLiteral("qvdownload/");
    }
    return paths;
}

}  // namespace qvd
