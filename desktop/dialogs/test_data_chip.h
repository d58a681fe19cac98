#pragma once

#include <QDialog>

class QPushButton;

namespace qvd {

class GradientPanel;
class MTChip;
class TfWait;

// The "Check data chip" dialog: "Test" asks for a data chip, runs the
// library's test on it and tells whether the chip is safe for data transfer.
// The test overwrites the whole chip, which is left without an info page.
class TfTestDataChipEx : public QDialog {
    Q_OBJECT

public:
    static constexpr int kClientWidth = 228;
    static constexpr int kClientHeight = 98;
    static constexpr int kTestButtonWidth = 121;
    static constexpr int kTestButtonHeight = 40;

    // The chip is asked for with the program's read-chip prompt as it stands
    // when the test starts; the wait window shows while the test runs.
    TfTestDataChipEx(MTChip& chip, TfWait& waitWindow, QWidget* parent = nullptr);

    // The test, then the dialog closes whatever came of it.
    void bbTestClick();

private:
    MTChip& chip_;
    TfWait& wait_;
    GradientPanel* panel_;
    QPushButton* hbTest_;
    QPushButton* hbOK_;
};

}  // namespace qvd
