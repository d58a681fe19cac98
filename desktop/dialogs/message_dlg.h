#pragma once

#include <QDialog>
#include <QList>
#include <QPixmap>
#include <QString>

#include <initializer_list>

class QLabel;
class QPushButton;

namespace qvd {

class GradientPanel;

// The kind of a message (DlgType): the picture the box shows.
enum class MessageKind : quint8 { Warning = 0, Error = 1, Information = 2, Confirmation = 3, Custom = 4 };

// The buttons by their kind number, which is also their bit in a button set.
enum class MessageButton : quint8 { Yes = 0, No, OK, Cancel, Abort, Retry, Ignore, All };

// A set of buttons: bit n is the button of kind n; bits 8 to 15 make no button.
using MessageButtons = quint16;

constexpr MessageButtons buttonSet(std::initializer_list<MessageButton> buttons) {
    MessageButtons set = 0;
    for (const MessageButton button : buttons) set |= MessageButtons(1u << unsigned(button));
    return set;
}

// What the box returns: the modal result of the button pressed.
enum ModalResult : quint16 {
    kModalNone = 0,
    kModalOK = 1,
    kModalCancel = 2,
    kModalAbort = 3,
    kModalRetry = 4,
    kModalIgnore = 5,
    kModalYes = 6,
    kModalNo = 7,
    kModalAll = 12,
};

// The program's message box: the picture of the message's kind, the
// word-wrapped text and a row of buttons made for each call, the box sized
// and centred around the text.
class TfMB : public QDialog {
    Q_OBJECT

public:
    // The pictures of the kinds 0 to 3, 34 x 34 pixels.
    static constexpr int kPictureSize = 34;
    static constexpr int kButtonPanelHeight = 33;
    static constexpr int kButtonWidth = 97;

    explicit TfMB(QWidget* parent = nullptr);
    ~TfMB() override;

    // Lays the box out for one message: the picture, the text, the buttons
    // (focus on the default one), the size and the place. Shows nothing; the
    // buttons live until the box is laid out again or clearButtons.
    void prepare(const QString& Msg, const QString& Caption, MessageKind DlgType, MessageButtons Buttons,
                 MessageButton DefaultButton, int HelpCtx);
    // prepare, then shows the box modally; the buttons are destroyed before
    // the result is returned.
    quint16 execute(const QString& Msg, const QString& Caption, MessageKind DlgType, MessageButtons Buttons,
                    MessageButton DefaultButton, int HelpCtx);
    void clearButtons();

    // The buttons of the last layout, left to right.
    const QList<QPushButton*>& buttons() const { return buttons_; }
    // The text's block: its longest line and the height of its lines, at least 34.
    QSize textSize() const { return textSize_; }
    int helpContext() const { return helpContext_; }
    const QList<QPixmap>& ilBMP() const { return ilBMP_; }

public slots:
    // The window's close box gives Cancel (2).
    void reject() override;

protected:
    // ESC closes the box with Cancel (2) whatever buttons it shows.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QSize wrappedText(const QString& text, int width) const;

    QList<QPixmap> ilBMP_;
    GradientPanel* panel_;
    QLabel* imBMP_;
    QLabel* lMsg_;
    QWidget* pnButtons_;
    QList<QPushButton*> buttons_;
    QSize textSize_;
    int helpContext_ = 0;
};

// The program-wide message box, created at start (not owned).
void setProgramMessageBox(TfMB* box);
TfMB* programMessageBox();

// Shows a message in the program-wide box (in one made for the call while
// there is none) and returns the modal result.
quint16 MyMessageDlg(const QString& Msg, const QString& Caption, MessageKind DlgType, MessageButtons Buttons,
                     MessageButton DefaultButton, int HelpCtx);
// The set {OK}, the default OK and help context 0.
quint16 MyMessageDlg(const QString& Msg, const QString& Caption, MessageKind DlgType);

}  // namespace qvd
