/*
 * Builds and runs the program's message box. The constructor makes the pictures, the text label
 * and the button panel once. prepare lays them out for one message: it makes the buttons in a
 * fixed order, sizes the label by the wrapped text and centres the button row. execute runs
 * prepare, then exec, then clearButtons. A global pointer holds the program-wide box; MyMessageDlg
 * uses it, or a box made for the call while it is null, and the destructor resets it when it
 * points at the box being destroyed.
 */
#include "desktop/dialogs/message_dlg.h"

#include "desktop/core/application_title.h"
#include "desktop/core/translation_table.h"
#include "desktop/dialogs/colorize.h"
#include "desktop/dialogs/gradient_panel.h"
#include "desktop/dialogs/screen_centre.h"

#include <QFontMetrics>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace qvd {
namespace {

// One entry per button: its kind, its caption and the result that done() receives when it is
// clicked.
struct ButtonKind {
    MessageButton kind;
    const char* caption;  // a built-in text
    ModalResult result;
};

// The buttons in the order the box makes them, left to right.
constexpr ButtonKind kCreationOrder[] = {
    {MessageButton::OK, "OK", kModalOK},          {MessageButton::Yes, "Yes", kModalYes},
    {MessageButton::No, "No", kModalNo},          {MessageButton::Abort, "Abort", kModalAbort},
    {MessageButton::Retry, "Retry", kModalRetry}, {MessageButton::Ignore, "Ignore", kModalIgnore},
    {MessageButton::All, "All", kModalAll},       {MessageButton::Cancel, "Cancel", kModalCancel},
};

// The text is placed at 57, 8; the box keeps the picture's place (7 to 41)
// for a message without one, so the text never reaches the window's edge.
constexpr int kTextLeft = 57;
constexpr int kTextTop = 8;
constexpr int kPictureMargin = 7;
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 5;
// The wrap width is that of a line of 153 hyphens: one word wider than the
// label's first width, so the label takes exactly that line's width.
constexpr int kWrapLineLength = 153;
constexpr int kFirstLabelWidth = 450;

// Set only through setProgramMessageBox and not owned here; ~TfMB resets it, so a destroyed box is
// not left as the program-wide one.
TfMB* gMessageBox = nullptr;

QPixmap picture(const QIcon& icon) {
    // The largest size the style offers, brought to 34 x 34.
    return icon.pixmap(QSize(64, 64), 1.0)
        .scaled(TfMB::kPictureSize, TfMB::kPictureSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// A flat button at the top of the button panel, with its translated caption.
QPushButton* makeButton(const ButtonKind& entry, QWidget* panel, int left) {
    auto* button = new QPushButton(builtInText(QString::fromLatin1(entry.caption)), panel);
    button->setFlat(true);
    button->setGeometry(left, 0, TfMB::kButtonWidth, kButtonHeight);
    // The constructor coloured the form before any button existed, so each new button is coloured
    // here.
    colorizeForm(button);
    // A child added to a box that was already shown for an earlier message stays hidden without
    // show().
    button->show();
    return button;
}

}  // namespace

TfMB::TfMB(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fMB"));
    QFont form(QStringLiteral("MS Sans Serif"));
    form.setStyleHint(QFont::SansSerif);
    form.setPixelSize(11);
    setFont(form);

    // The pictures are appended as Warning, Error, Information, Confirmation, so the index in
    // ilBMP_ equals the MessageKind value 0 to 3; Custom (4) gets no picture.
    for (const QStyle::StandardPixmap kind : {QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical,
                                              QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxQuestion})
        ilBMP_.append(picture(style()->standardIcon(kind, nullptr, this)));

    panel_ = new GradientPanel(this);
    imBMP_ = new QLabel(panel_);
    imBMP_->setObjectName(QStringLiteral("imBMP"));
    imBMP_->setGeometry(kPictureMargin, kPictureMargin, kPictureSize, kPictureSize);
    lMsg_ = new QLabel(panel_);
    lMsg_->setObjectName(QStringLiteral("lMsg"));
    lMsg_->setTextFormat(Qt::PlainText);  // "<ESC>" is text, not a tag
    lMsg_->setWordWrap(true);
    lMsg_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    pnButtons_ = new QWidget(panel_);
    pnButtons_->setObjectName(QStringLiteral("pnButtons"));
    colorizeForm(this);
}

TfMB::~TfMB() {
    // Another box that is destroyed, such as the one MyMessageDlg makes for a call, leaves the
    // pointer alone.
    if (gMessageBox == this) gMessageBox = nullptr;
}

// The height is unbounded, so the result is as tall as all the wrapped lines and as wide as the
// widest one, which can be narrower than width.
QSize TfMB::wrappedText(const QString& text, int width) const {
    return lMsg_->fontMetrics()
        .boundingRect(QRect(0, 0, width, QWIDGETSIZE_MAX), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text)
        .size();
}

void TfMB::prepare(const QString& Msg, const QString& Caption, MessageKind DlgType, MessageButtons Buttons,
                   MessageButton DefaultButton, int HelpCtx) {
    // Buttons left by a prepare that was not followed by execute are deleted before the new ones
    // are made.
    clearButtons();
    const int wrapWidth = wrappedText(QString(kWrapLineLength, u'-'), kFirstLabelWidth).width();

    helpContext_ = HelpCtx;
    imBMP_->clear();
    // The clear above keeps the last message's picture from staying; Custom (4), or any number
    // past the list, shows none.
    if (const auto kind = qsizetype(DlgType); kind < ilBMP_.size()) imBMP_->setPixmap(ilBMP_[kind]);
    setWindowTitle(Caption.isEmpty() ? applicationTitle() : Caption);

    // The program's messages break their lines with carriage returns.
    QString text = Msg;
    // "\r\n" is replaced first, so that a CR LF pair becomes one line break, not two.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    lMsg_->setText(text);
    const QSize block = wrappedText(text, wrapWidth);
    lMsg_->setGeometry(kTextLeft, kTextTop, block.width(), block.height());
    // The height is at least 34, so a one-line message still has room for the picture.
    textSize_ = QSize(block.width(), qMax(block.height(), kPictureSize));
    // For example, a block 200 wide gives 34 + 200 + 50 = 284.
    int width = kPictureSize + textSize_.width() + 50;
    // For example, a 34-pixel block gives 34 + 20 + 33 = 87.
    const int height = qMax(textSize_.height() + 20 + kButtonPanelHeight, kPictureSize + kButtonPanelHeight);

    int x = 10;
    QPushButton* active = nullptr;
    // The walk follows kCreationOrder, so the order of the buttons never depends on the set; an
    // empty set makes no buttons.
    for (const ButtonKind& entry : kCreationOrder) {
        if (!(Buttons & buttonSet({entry.kind}))) continue;
        QPushButton* button = makeButton(entry, pnButtons_, x);
        connect(button, &QPushButton::clicked, this, [this, result = entry.result] { done(result); });
        buttons_.append(button);
        // A DefaultButton that is not in the set matches nothing, and focus falls to the first
        // button below.
        if (entry.kind == DefaultButton) active = button;
        x += kButtonWidth + kButtonGap;
    }
    // For example, two buttons leave x at 10 + 102 + 102 = 214, which makes total 219.
    const int total = x + kButtonGap;
    width = qMax(width, total + 10);
    // Continuing the example, a width of 284 gives shift (284 - 219) / 2 = 32, which centres the
    // row.
    const int shift = (width - total) / 2;
    for (QPushButton* button : buttons_) button->move(button->x() + shift, 0);

    setFixedSize(width, height);
    panel_->setGeometry(0, 0, width, height);
    pnButtons_->setGeometry(0, height - kButtonPanelHeight, width, kButtonPanelHeight);
    // Centring comes after setFixedSize, so the final size is the one used.
    centreOnScreen(this);
    if (!active && !buttons_.isEmpty()) active = buttons_.front();
    if (active) active->setFocus();
}

quint16 TfMB::execute(const QString& Msg, const QString& Caption, MessageKind DlgType, MessageButtons Buttons,
                      MessageButton DefaultButton, int HelpCtx) {
    prepare(Msg, Caption, DlgType, Buttons, DefaultButton, HelpCtx);
    // The result is a button's modal result, or kModalCancel from ESC or the close box.
    const int result = exec();
    clearButtons();
    return quint16(result);
}

void TfMB::clearButtons() {
    qDeleteAll(buttons_);
    buttons_.clear();
}

// The close box gives kModalCancel instead of QDialog's Rejected (0).
void TfMB::reject() { done(kModalCancel); }

void TfMB::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape) return QDialog::keyPressEvent(event);
    event->accept();
    done(kModalCancel);
}

void setProgramMessageBox(TfMB* box) { gMessageBox = box; }

TfMB* programMessageBox() { return gMessageBox; }

quint16 MyMessageDlg(const QString& Msg, const QString& Caption, MessageKind DlgType, MessageButtons Buttons,
                     MessageButton DefaultButton, int HelpCtx) {
    // While no program-wide box is set, a parentless box lives for this call only.
    if (gMessageBox) return gMessageBox->execute(Msg, Caption, DlgType, Buttons, DefaultButton, HelpCtx);
    TfMB box;
    return box.execute(Msg, Caption, DlgType, Buttons, DefaultButton, HelpCtx);
}

quint16 MyMessageDlg(const QString& Msg, const QString& Caption, MessageKind DlgType) {
    return MyMessageDlg(Msg, Caption, DlgType, buttonSet({MessageButton::OK}), MessageButton::OK, 0);
}

}  // namespace qvd
