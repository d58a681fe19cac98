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

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSerialPortInfo>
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

TfAdapterSetupEx::TfAdapterSetupEx(MTDownloader& downloader, std::function<void()> terminate, QWidget* parent)
    : QDialog(parent),
      downloader_(downloader),
      terminate_(terminate ? std::move(terminate) : std::function<void()>(&QCoreApplication::quit)) {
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
    lPort_->setBuddy(cbxPort_);
    for (int number = 1; number <= kComEntries; ++number) cbxPort_->addItem(comName(number), comName(number));
    column->addWidget(lPort_);
    column->addWidget(cbxPort_);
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

void TfAdapterSetupEx::listPorts() {
    while (cbxPort_->count() > kComEntries) cbxPort_->removeItem(kComEntries);
    QStringList locations;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) locations << port.systemLocation();
    locations.sort();
    locations.removeDuplicates();
    for (const QString& location : locations) cbxPort_->addItem(location, location);
}

void TfAdapterSetupEx::selectPort(const QString& port) {
    // COMn selects its entry; any other name (a COM number beyond the list, a
    // device path that is not there now) selects no entry.
    const int number = comNumber(port);
    cbxPort_->setCurrentIndex(number >= 1 && number <= kComEntries ? number - 1 : cbxPort_->findData(port));
}

void TfAdapterSetupEx::FormActivate() {
    OldPort = downloader_.com();
    OldAdapterType = downloader_.model();
    // The serial ports come and go (USB bridges), so they are listed afresh.
    listPorts();
    selectPort(OldPort);
    if (const int index = adapterIndexOfModel(OldAdapterType); index >= 0) types_->button(index)->setChecked(true);
    rdgrpTypAdapteruClick();
}

void TfAdapterSetupEx::rdgrpTypAdapteruClick() {
    const bool needsPort = types_->checkedId() != kUsbAdapterIndex;
    lPort_->setEnabled(needsPort);
    cbxPort_->setEnabled(needsPort);
}

void TfAdapterSetupEx::bbOKClick() {
    // With no entry chosen the library keeps its port: a port the list does
    // not show now is not replaced by one that cannot exist. Nor does the
    // entry of the library's port under another spelling ("com3") change it.
    const int index = cbxPort_->currentIndex();
    if (index >= 0 && !(index < kComEntries && comNumber(OldPort) == index + 1))
        downloader_.setCom(cbxPort_->currentData().toString());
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
