#pragma once

#include <QString>

#include <functional>

namespace qvd {

// Where the program keeps its files. A portable install (the executable's
// folder is writable) keeps everything next to the executable; otherwise the
// settings go to $XDG_CONFIG_HOME/qvdownload/qvdownload.ini and the downloads
// to $XDG_DATA_HOME/qvdownload/. Folders end with '/'.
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
    QString installedData;
    std::function<bool(const QString& folder)> writable;
};

// The environment of this process (executable folder, $HOME, the XDG
// variables, the installed data folder this build was configured with).
PathEnvironment currentPathEnvironment();

AppPaths resolveAppPaths(const PathEnvironment& env);

}  // namespace qvd
