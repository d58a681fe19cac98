#include "desktop/dialogs/test_data_chip.h"

#include "desktop/core/mt_chip.h"
#include "desktop/core/translation_table.h"
#include "desktop/dialogs/colorize.h"
#include "desktop/dialogs/dialog_parts.h"
#include "desktop/dialogs/gradient_panel.h"
#include "desktop/dialogs/message_dlg.h"
#include "desktop/dialogs/read_chip_prompt.h"
#include "desktop/dialogs/screen_centre.h"
#include "desktop/dialogs/wait_window.h"
#include "desktop/translation/form_translation.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace qvd {

TfTestDataChipEx::TfTestDataChipEx(MTChip& chip, TfWait& waitWindow, QWidget* parent)
    : QDialog(parent), chip_(chip), wait_(waitWindow) {
    setObjectName(QStringLiteral("TfTestDataChipEx"));
    setWindowTitle(QStringLiteral("Check data chip"));
    setFixedSize(kClientWidth, kClientHeight);

    panel_ = dialogPanel(this, "sTestDataChip");
    hbTest_ = flatButton(panel_, "hbTest", "Test");
    hbTest_->setFixedSize(kTestButtonWidth, kTestButtonHeight);
    hbTest_->setDefault(true);
    hbOK_ = flatButton(panel_, "hbOK", "OK");
    auto* row = new QHBoxLayout(panel_);
    row->addWidget(hbTest_);
    row->addWidget(hbOK_);

    connect(hbTest_, &QPushButton::clicked, this, [this] {
        bbTestClick();
        accept();
    });
    connect(hbOK_, &QPushButton::clicked, this, &QDialog::accept);

    // FormCreate
    colorizeForm(this);
    translateForm(this);
    centreOnScreen(this);
}

void TfTestDataChipEx::bbTestClick() {
    TfReadChipEx* prompt = programReadChipPrompt();
    QString ID;
    if (!prompt || !prompt->TouchData(ID)) return;

    wait_.Show(translateText(QStringLiteral("Check data chip")), 100, QString(), 100);
    const std::uint8_t status = chip_.TestDataChip();
    wait_.hide();

    if (status != ZV_OK) {
        MyMessageDlg(translateText(QStringLiteral("Chip check was not successfull.")) + QStringLiteral("\r") +
                         translateText(QStringLiteral("This chip is not secure for data transfer.")) +
                         QStringLiteral("\r") +
                         translateText(QStringLiteral("If you use this chip, you can lose data.")),
                     QString(), MessageKind::Error);
        return;
    }
    MyMessageDlg(translateText(QStringLiteral("Chip check was successfully finished.")), QString(),
                 MessageKind::Information);
}

}  // namespace qvd
