#pragma once

#include "desktop/core/app_paths.h"

#include <QString>

#include <functional>

class QWidget;

namespace qvd {

class DownloadUi;
class MTCommunication;
class TfMainDW;

// The file-open dialog for a reader firmware file (*.vup): the chosen file,
// or an empty text when the user cancelled.
QString chooseReaderFirmwareFile(QWidget* parent);

// The firmware commands of the menu Chip: "Downloader firmware upgrade"
// checks the adapter's firmware against the downloader's upgrade file among
// the program's files; "Sensor firmware upgrade" writes a reader firmware
// file onto a data chip. The window, the chip windows (the read-chip prompt
// and the wait window) and the communication must outlive this; its hooks in
// the window go with it.
class ProgramFirmwareUpgrade {
public:
    ProgramFirmwareUpgrade(TfMainDW& window, DownloadUi& chipWindows, MTCommunication& communication, bool sessionReady,
                           AppPaths paths);
    ~ProgramFirmwareUpgrade();
    ProgramFirmwareUpgrade(const ProgramFirmwareUpgrade&) = delete;
    ProgramFirmwareUpgrade& operator=(const ProgramFirmwareUpgrade&) = delete;

    // Tells whether the adapter runs the newest firmware of the upgrade
    // file. Silent (at program start) shows nothing at all; otherwise the
    // up-to-date message or why the adapter cannot be checked. Nothing when
    // the session did not open, nor when the file holds a newer version.
    void CheckDownloaderFirmware(bool Silent);

    // Asks for a reader firmware file and a data chip, writes the file onto
    // the chip as an upgrade chip and says how that went.
    void CreateUpgradeChip();

    // Where the upgrade file is looked for now.
    QString downloaderFirmwareFile() const;

    // Asks for the reader firmware file; the file-open dialog unless set.
    std::function<QString()> chooseFile;

private:
    TfMainDW& window_;
    DownloadUi& chipWindows_;
    MTCommunication& communication_;
    bool sessionReady_;
    AppPaths paths_;
};

}  // namespace qvd
