/*
 * Implements the two firmware commands of the Chip menu and the file-open dialog they use. The
 * constructor installs both commands as hooks in the main window, capturing this, and the
 * destructor clears them again. CheckDownloaderFirmware compares the adapter's firmware with the
 * upgrade file shipped among the program's files. CreateUpgradeChip runs in order: file choice,
 * path-length check, chip prompt, wait window, the library's write, then the outcome message.
 */
#include "desktop/dialogs/firmware_upgrade.h"

#include "desktop/core/download_ui.h"
#include "desktop/core/downloader_firmware.h"
#include "desktop/core/mt_communication.h"
#include "desktop/core/short_string.h"
#include "desktop/core/translation_table.h"
#include "desktop/dialogs/main_window.h"
#include "desktop/dialogs/message_dlg.h"

#include <QFileDialog>

namespace qvd {

QString chooseReaderFirmwareFile(QWidget* parent) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("Varno Upgrade N.U.V. (*.vup)"));
    dialog.setDefaultSuffix(QStringLiteral("vup"));
    // A cancelled dialog, or one that returns no file, gives an empty text, and CreateUpgradeChip
    // treats that as a cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

ProgramFirmwareUpgrade::ProgramFirmwareUpgrade(TfMainDW& window, DownloadUi& chipWindows,
                                               MTCommunication& communication, bool sessionReady, AppPaths paths)
    : chooseFile([&window] { return chooseReaderFirmwareFile(&window); }),
      window_(window),
      chipWindows_(chipWindows),
      communication_(communication),
      sessionReady_(sessionReady),
      paths_(std::move(paths)) {
    window.hooks().downloaderUpgrade = [this] { CheckDownloaderFirmware(false); };
    window.hooks().sensorUpgrade = [this] { CreateUpgradeChip(); };
}

ProgramFirmwareUpgrade::~ProgramFirmwareUpgrade() {
    window_.hooks().downloaderUpgrade = {};
    window_.hooks().sensorUpgrade = {};
}

QString ProgramFirmwareUpgrade::downloaderFirmwareFile() const {
    return paths_.shippedFile(QString::fromLatin1(kDownloaderFirmwareFile));
}

void ProgramFirmwareUpgrade::CheckDownloaderFirmware(bool Silent) {
    // sessionReady_ is fixed at construction, so without an open session the command never reaches
    // the adapter.
    if (!sessionReady_) return;
    try {
        const std::optional<QString> version =
            newestDownloaderFirmware(communication_.Downloader(), downloaderFirmwareFile());
        // A message shows only when a version came back and Silent is off.
        if (version && !Silent)
            MyMessageDlg(latestFirmwareMessage(*version), translateText(QStringLiteral("OK")),
                         MessageKind::Information);
    } catch (const EQV& error) {
        // Only EQV is caught; any other exception goes on to the caller.
        if (!Silent) MyMessageDlg(error.message(), translateText(QStringLiteral("Error")), MessageKind::Error);
    }
}

void ProgramFirmwareUpgrade::CreateUpgradeChip() {
    const QString file = chooseFile();
    if (file.isEmpty()) return;
    // The library reads the file by its name; a name it cannot take whole is
    // refused before the user is asked for a chip.
    if (!pathFitsLibrary(file)) {
        chipWindows_.error(
            translateText(QStringLiteral("The path of the firmware file is too long (at most 255 bytes):")) +
            QStringLiteral("\r\n") + file);
        return;
    }
    QString chipId;
    // TouchData returning false means no chip was given, and the command ends without a message.
    if (!chipWindows_.TouchData(chipId)) return;
    chipWindows_.showWait(translateText(QStringLiteral("Data upload")));
    const std::uint8_t status = communication_.Chip().UpgradeChip(file);
    // The wait window is hidden before either message, so it never stays behind the outcome.
    chipWindows_.hideWait();
    // Any status other than ZV_OK is reported as a failed upgrade chip.
    if (status != ZV_OK)
        chipWindows_.error(builtInText(QStringLiteral("Error during upgrade chip creating. Try again please.")));
    else
        MyMessageDlg(builtInText(QStringLiteral("Upgrade chip was created successfully.")), QString(),
                     MessageKind::Information);
}

}  // namespace qvd
