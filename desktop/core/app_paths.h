#pragma once

#include <QString>

#include <functional>

namespace qvd {

// Where the program keeps its files. A portable install keeps everything
// next to the executable; it is one only when asked for, by a file named
// "portable" or a "qvdownload.ini" beside the executable, and never in a
// system folder (/usr, /bin, /sbin). Otherwise the settings go to
// $XDG_CONFIG_HOME/qvdownload/qvdownload.ini and the downloads to
// $XDG_DATA_HOME/qvdownload/. Folders end with '/'.
struct AppPaths {
    bool portable = false;
    QString settingsFile;
    QString dataFolder;     // downloads; the "program folder" of the settings
    QString installedData;  // read-only files the program ships

    // A shipped read-only file: from the data folder when it is there,
    // otherwise from the installed data folder.
    QString shippedFile(const QString& name) const;
};

struct PathEnvironment {
    QString executableFolder;
    QString home;
    QString configHome;  // $XDG_CONFIG_HOME, may be empty
    QString dataHome;    // $XDG_DATA_HOME, may be empty
    // The installed data folder relative to the executable's folder
    // ("../share/qvdownload"), and the one the build was configured with.
    QString dataBesideExecutable;
    QString installedData;
    std::function<bool(const QString& path)> exists;
    std::function<bool(const QString& folder)> writable;
};

// The environment of this process (executable folder, $HOME, the XDG
// variables, the installed data folder of this build).
PathEnvironment currentPathEnvironment();

AppPaths resolveAppPaths(const PathEnvironment& env);

}  // namespace qvd
