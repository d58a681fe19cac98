#pragma once

#include "desktop/core/attached_adapters.h"

#include <QDialog>
#include <QString>

#include <functional>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace qvd {

class GradientPanel;
class MTCommunication;
class MTDownloader;

// The "Adapter setup" dialog: the kind of adapter and the port it is on. OK
// hands the choice to the library at once; a changed choice ends the
// program, which writes it into the settings on the way out, and the next
// start opens the new adapter.
class TfAdapterSetupEx : public QDialog {
    Q_OBJECT

public:
    // Room for the four types, both port choices and the longest "Any USB
    // adapter" of the workbook's languages (Greek) in an 11-point font.
    static constexpr int kClientWidth = 310;
    static constexpr int kClientHeight = 330;
    // The entries COM1 to COM9 come first; the serial ports the system has
    // follow them, by their stable names where they have one. Another port
    // name may be typed in.
    static constexpr int kComEntries = 9;
    // The index of the USB adapter, which needs no port.
    static constexpr int kUsbAdapterIndex = 3;

    // Finds the adapters the dialog offers, at each showing.
    using AdapterFinder = std::function<AttachedAdapters()>;

    // terminate ends the application; QCoreApplication::quit when empty.
    // The adapters offered are findAttachedAdapters' unless `find` is given.
    explicit TfAdapterSetupEx(MTDownloader& downloader, std::function<void()> terminate = {},
                              QWidget* parent = nullptr, AdapterFinder find = {});

    // Each showing starts from what the library holds.
    void FormActivate();
    void rdgrpTypAdapteruClick();
    void bbOKClick();

    // The adapter the library held when the dialog was last shown.
    QString OldPort;
    int OldAdapterType = 0;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void listPorts(const AttachedAdapters& adapters);
    void listUsbAdapters(const AttachedAdapters& adapters);
    void markUnavailableModels(const AttachedAdapters& adapters);
    void selectPort(const QString& port);
    // The port name the port choice gives: an entry's, or what was typed;
    // its entry index, -1 for a typed name.
    QString chosenPort(int& index) const;

    MTDownloader& downloader_;
    std::function<void()> terminate_;
    GradientPanel* panel_;
    QGroupBox* rdgrpTypAdapteru_;
    QButtonGroup* types_;
    QLabel* lPort_;
    QComboBox* cbxPort_;
    // The USB adapter's choice: any adapter the library finds by its
    // descriptions, or one bridge by its serial number.
    QLabel* lUsb_;
    QComboBox* cbxUsb_;
    AdapterFinder find_;
    QPushButton* hbOK_;
    QPushButton* hbCancel_;
};

// The model number the library takes for an entry of the adapter list, and
// the entry of a model; -1 for a model the list does not have.
int adapterModelOfIndex(int index);
int adapterIndexOfModel(int model);

// The command "Adapter number": asks the adapter for its identifier and shows
// it, or why the adapter did not answer.
void amiDownloaderNumberClick(MTCommunication& communication);

}  // namespace qvd
