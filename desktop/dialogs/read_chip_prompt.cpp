#include "desktop/dialogs/read_chip_prompt.h"

#include "desktop/core/translation_table.h"
#include "desktop/dialogs/message_dlg.h"
#include "desktop/dialogs/screen_centre.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace qvd {
namespace {

TfReadChipEx* gReadChipPrompt = nullptr;

const QColor kFormColor(255, 0, 0);
const QColor kPanelColor(187, 0, 0);

QLabel* whiteBoldLabel(QWidget* parent, const char* name, int pixelSize) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont font = label->font();
    font.setBold(true);
    font.setPixelSize(pixelSize);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

void fill(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

}  // namespace

TfReadChipEx::TfReadChipEx(ChipTouch& chips, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), chips_(chips) {
    setObjectName(QStringLiteral("TfReadChipEx"));
    setFixedSize(kWidth, kHeight);
    fill(this, kFormColor);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    fill(panel, kPanelColor);
    Label1_ = whiteBoldLabel(panel, "Label1", 16);
    Label2_ = whiteBoldLabel(panel, "Label2", 13);
    auto* labels = new QVBoxLayout(panel);
    labels->addWidget(Label1_);
    labels->addWidget(Label2_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(panel);

    poll_.setSingleShot(true);
    poll_.setInterval(kPollInterval);
    connect(&poll_, &QTimer::timeout, this, &TfReadChipEx::tryTouch);
    FormCreate();
}

TfReadChipEx::~TfReadChipEx() = default;

void TfReadChipEx::FormCreate() {
    setWindowTitle(builtInText(QStringLiteral("Chip")));
    Label1_->setText(builtInText(QStringLiteral("Attach chip to the adapter")));
    Label2_->setText(builtInText(QStringLiteral("or press <ESC>")));
}

void TfReadChipEx::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Over the main window, or in the middle of the screen without one.
    if (QWidget* owner = parentWidget(); owner && owner->isVisible())
        move(owner->frameGeometry().center() - rect().center());
    else
        centreOnScreen(this);
    FormActivate();
}

// The wait runs from the event loop: a touch now, then one every 10 ms until
// a chip answers or ESC is pressed, so the window stays alive meanwhile.
void TfReadChipEx::FormActivate() {
    EscPressed = false;
    mres = 0;
    QTimer::singleShot(0, this, &TfReadChipEx::tryTouch);
}

void TfReadChipEx::tryTouch() {
    if (EscPressed || !isVisible()) return;
    const std::uint8_t r = chips_.Touch();
    // The library pumps messages while it touches: ESC may have come meanwhile,
    // and then the user has given up whatever the touch found.
    if (EscPressed) return;
    if (touchFoundChip(r)) {
        ReadID = chips_.ID();
        finishWait(kAnswered);
        return;
    }
    poll_.start();
}

void TfReadChipEx::finishWait(int result) {
    poll_.stop();
    mres = result;
    done(result == kAnswered ? QDialog::Accepted : QDialog::Rejected);
}

void TfReadChipEx::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape) {
        QDialog::keyPressEvent(event);
        return;
    }
    EscPressed = true;
    chips_.STOP();  // an operation in progress gives up
    finishWait(kGivenUp);
}

bool TfReadChipEx::Touch(const FamilySet& accept, const QString& sWrongChip, QString& ID) {
    ID.clear();
    for (;;) {
        exec();
        if (mres != kAnswered) return false;
        const TouchedChip touched = judgeTouchedChip(chips_, ReadID, accept);
        fSensorSerial = touched.sensorSerial;
        if (!touched.accepted) {
            MyMessageDlg(sWrongChip, QString(), MessageKind::Error);
            continue;
        }
        ID = touched.ID;
        return true;
    }
}

bool TfReadChipEx::TouchData(QString& ID) { return Touch(dataChipFamilies(), notDataChipText(), ID); }

void setProgramReadChipPrompt(TfReadChipEx* prompt) { gReadChipPrompt = prompt; }

TfReadChipEx* programReadChipPrompt() { return gReadChipPrompt; }

}  // namespace qvd
