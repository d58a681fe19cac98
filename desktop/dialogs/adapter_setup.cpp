#include "desktop/dialogs/adapter_setup.h"

#include "desktop/core/mt_communication.h"
#include "desktop/core/mt_downloader.h"
#include "desktop/core/session_start.h"
#include "desktop/core/translation_table.h"
#include "desktop/dialogs/colorize.h"
#include "desktop/dialogs/dialog_parts.h"
#include "desktop/dialogs/gradient_panel.h"
#include "desktop/dialogs/message_dlg.h"
#include "desktop/translation/form_translation.h"
#include "library/platform/usb_ids.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <array>

namespace qvd {
namespace {

// The list's entries with the models they stand for, in list order.
struct AdapterEntry {
    const char* name;
    const char* caption;
    int model;
};
constexpr std::array<AdapterEntry, 4> kAdapters{{
    {"rbKWC", "Adapter KWC", ZV_MODEL_KWC},
    {"rbKWA", "Adapter KWA", ZV_MODEL_KWA},
    {"rbKWE", "Adapter KWE", ZV_MODEL_KWE},
    {"rbKWD", "Adapter KWD", ZV_MODEL_KWD},
}};
// The serial adapter's entry also names the adapter that works like it.
constexpr int kSerialAdapterIndex = 1;
const QString kSerialAdapterSuffix = QStringLiteral("/KWB");

QString comName(int number) { return QStringLiteral("COM") + QString::number(number); }

// The number of a port named COMn, as the library reads such a name (any
// case, leading zeros); 0 for any other name.
int comNumber(const QString& port) {
    static const QRegularExpression comForm(QStringLiteral("^COM(\\d{1,9})$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch com = comForm.match(port);
    return com.hasMatch() ? com.captured(1).toInt() : 0;
}

}  // namespace

int adapterModelOfIndex(int index) {
    return index >= 0 && index < int(kAdapters.size()) ? kAdapters[std::size_t(index)].model : -1;
}

int adapterIndexOfModel(int model) {
    for (std::size_t i = 0; i < kAdapters.size(); ++i)
        if (kAdapters[i].model == model) return int(i);
    return -1;
}

TfAdapterSetupEx::TfAdapterSetupEx(MTDownloader& downloader, std::function<void()> terminate, QWidget* parent,
                                   AdapterFinder find)
    : QDialog(parent),
      downloader_(downloader),
      terminate_(terminate ? std::move(terminate) : std::function<void()>(&QCoreApplication::quit)),
      find_(find ? std::move(find) : AdapterFinder([] { return findAttachedAdapters(); })) {
    setObjectName(QStringLiteral("TfAdapterSetupEx"));
    setWindowTitle(QStringLiteral("Adapter setup"));
    setFixedSize(kClientWidth, kClientHeight);

    panel_ = dialogPanel(this, "sAdapterSetup");
    auto* column = new QVBoxLayout(panel_);

    rdgrpTypAdapteru_ = named(new QGroupBox(QStringLiteral("Adapter type"), panel_), "rdgrpTypAdapteru");
    auto* typeColumn = new QVBoxLayout(rdgrpTypAdapteru_);
    types_ = new QButtonGroup(this);
    for (std::size_t i = 0; i < kAdapters.size(); ++i) {
        auto* entry =
            named(new QRadioButton(QString::fromLatin1(kAdapters[i].caption), rdgrpTypAdapteru_), kAdapters[i].name);
        types_->addButton(entry, int(i));
        typeColumn->addWidget(entry);
    }
    types_->button(0)->setChecked(true);
    column->addWidget(rdgrpTypAdapteru_);

    lPort_ = named(new QLabel(QStringLiteral("Adapter port"), panel_), "lPort");
    cbxPort_ = named(new QComboBox(panel_), "cbxPort");
    // A device path the list does not offer may be typed in.
    cbxPort_->setEditable(true);
    cbxPort_->setInsertPolicy(QComboBox::NoInsert);
    lPort_->setBuddy(cbxPort_);
    for (int number = 1; number <= kComEntries; ++number) cbxPort_->addItem(comName(number), comName(number));
    column->addWidget(lPort_);
    column->addWidget(cbxPort_);
    lUsb_ = named(new QLabel(QStringLiteral("USB adapter"), panel_), "lUsb");
    cbxUsb_ = named(new QComboBox(panel_), "cbxUsb");
    lUsb_->setBuddy(cbxUsb_);
    column->addWidget(lUsb_);
    column->addWidget(cbxUsb_);
    column->addStretch();

    column->addLayout(okCancelRow(panel_, hbOK_, hbCancel_));

    connect(types_, &QButtonGroup::idClicked, this, &TfAdapterSetupEx::rdgrpTypAdapteruClick);
    connect(hbOK_, &QPushButton::clicked, this, [this] {
        bbOKClick();
        accept();
    });
    connect(hbCancel_, &QPushButton::clicked, this, &QDialog::reject);

    // FormCreate
    colorizeForm(this);
    translateForm(this);
    QAbstractButton* serialAdapter = types_->button(kSerialAdapterIndex);
    serialAdapter->setText(serialAdapter->text() + kSerialAdapterSuffix);
    cbxPort_->setCurrentIndex(0);
}

void TfAdapterSetupEx::showEvent(QShowEvent* event) {
    FormActivate();
    QDialog::showEvent(event);
}

void TfAdapterSetupEx::listPorts(const AttachedAdapters& adapters) {
    while (cbxPort_->count() > kComEntries) cbxPort_->removeItem(kComEntries);
    for (const AdapterPlace& place : adapters.places) {
        if (place.kind != AdapterPlace::Kind::SerialPort) continue;
        // The stable name stays the same port when the bridge is plugged in
        // elsewhere or after another one.
        const QString name = place.stableName.isEmpty() ? place.port : place.stableName;
        if (comNumber(name) == 0 && cbxPort_->findData(name) < 0) cbxPort_->addItem(name, name);
    }
}

void TfAdapterSetupEx::listUsbAdapters(const AttachedAdapters& adapters) {
    cbxUsb_->clear();
    cbxUsb_->addItem(translateText(QStringLiteral("Any USB adapter")), QString());
    for (const AdapterPlace& place : adapters.places) {
        if (place.kind != AdapterPlace::Kind::Usb || place.port.isEmpty()) continue;
        cbxUsb_->addItem(place.description.isEmpty() ? place.serialNumber
                                                     : place.serialNumber + QStringLiteral(" (") + place.description +
                                                           u')',
                         place.port);
    }
}

void TfAdapterSetupEx::markUnavailableModels(const AttachedAdapters& adapters) {
    for (std::size_t i = 0; i < kAdapters.size(); ++i) {
        const QString reason = adapters.unavailable(kAdapters[i].model);
        QAbstractButton* entry = types_->button(int(i));
        entry->setEnabled(reason.isEmpty());
        entry->setToolTip(reason);
    }
}

void TfAdapterSetupEx::selectPort(const QString& port) {
    // COMn selects its entry; any other name (a COM number beyond the list, a
    // device path that is not there now) selects no entry.
    const int number = comNumber(port);
    cbxPort_->setCurrentIndex(number >= 1 && number <= kComEntries ? number - 1 : cbxPort_->findData(port));
    // A name no entry offers stays as it was typed.
    if (cbxPort_->currentIndex() < 0 && zorvik::usbSerialOfPort(port.toStdString()).empty())
        cbxPort_->setEditText(port);
    // A USB adapter chosen by its serial number stays chosen while it is not attached.
    const bool byUsbSerial = !zorvik::usbSerialOfPort(port.toStdString()).empty();
    if (byUsbSerial && cbxUsb_->findData(port) < 0)
        cbxUsb_->addItem(port.mid(qsizetype(zorvik::kUsbPortPrefix.size())), port);
    cbxUsb_->setCurrentIndex(byUsbSerial ? cbxUsb_->findData(port) : 0);
}

QString TfAdapterSetupEx::chosenPort(int& index) const {
    const QString typed = cbxPort_->currentText().trimmed();
    index = cbxPort_->currentIndex() >= 0 && cbxPort_->itemText(cbxPort_->currentIndex()) == typed
                ? cbxPort_->currentIndex()
                : cbxPort_->findText(typed);
    return index >= 0 ? cbxPort_->itemData(index).toString() : typed;
}

void TfAdapterSetupEx::FormActivate() {
    OldPort = downloader_.com();
    OldAdapterType = downloader_.model();
    // The serial ports come and go (USB bridges), so they are listed afresh.
    const AttachedAdapters adapters = find_();
    listPorts(adapters);
    listUsbAdapters(adapters);
    markUnavailableModels(adapters);
    selectPort(OldPort);
    if (const int index = adapterIndexOfModel(OldAdapterType); index >= 0) types_->button(index)->setChecked(true);
    rdgrpTypAdapteruClick();
}

void TfAdapterSetupEx::rdgrpTypAdapteruClick() {
    const bool needsPort = types_->checkedId() != kUsbAdapterIndex;
    lPort_->setEnabled(needsPort);
    cbxPort_->setEnabled(needsPort);
    lUsb_->setEnabled(!needsPort);
    cbxUsb_->setEnabled(!needsPort);
}

void TfAdapterSetupEx::bbOKClick() {
    // With no entry chosen and nothing typed the library keeps its port: a
    // port the list does not show now is not replaced by one that cannot
    // exist. Nor does the entry of the library's port under another spelling
    // ("com3") change it. The USB adapter chosen by its serial number is
    // named by it; "any USB adapter" leaves the port to the port choice.
    const QString usbPort = cbxUsb_->currentData().toString();
    int index = -1;
    const QString port = chosenPort(index);
    if (types_->checkedId() == kUsbAdapterIndex && !usbPort.isEmpty())
        downloader_.setCom(usbPort);
    else if (!port.isEmpty() && !(index >= 0 && index < kComEntries && comNumber(OldPort) == index + 1))
        downloader_.setCom(port);
    if (const int model = adapterModelOfIndex(types_->checkedId()); model >= 0) downloader_.setModel(model);

    if (downloader_.com() == OldPort && downloader_.model() == OldAdapterType) return;
    MyMessageDlg(translateText(QStringLiteral("Adapter setup was changed.")) + QStringLiteral("\r\n") +
                     translateText(QStringLiteral("Application will be closed.")),
                 QString(), MessageKind::Information);
    terminate_();
}

void amiDownloaderNumberClick(MTCommunication& communication) {
    // The adapter is asked again, so that the number shown is the one of the
    // adapter attached now, and a silent adapter is told as such rather than
    // by an identifier nobody read.
    if (const std::uint8_t status = communication.Downloader().GetNumber()) {
        MyMessageDlg(sessionStartWarning(status, communication.lastFailure()), QString(), MessageKind::Error);
        return;
    }
    MyMessageDlg(adapterNumberText(communication), QString(), MessageKind::Information);
}

}  // namespace qvd
