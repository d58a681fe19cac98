#pragma once

#include "desktop/core/chip_touch.h"

#include <QDialog>
#include <QString>
#include <QTimer>

#include <cstdint>

class QLabel;

namespace qvd {

// The read-chip prompt: a small borderless red window that asks for a chip
// and keeps touching until one answers or the user presses ESC.
class TfReadChipEx : public QDialog {
    Q_OBJECT

public:
    // Wide enough for the longest "Attach chip to the adapter" of the
    // workbook's languages (Greek) in the 16-pixel bold font.
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 75;
    static constexpr int kPollInterval = kTouchPollInterval;
    static constexpr int kGivenUp = 2;
    static constexpr int kAnswered = 6;

    explicit TfReadChipEx(ChipTouch& chips, QWidget* parent = nullptr);
    ~TfReadChipEx() override;

    // The data prompt: a DS1996 (ID its identifier text) or a reader (ID its
    // serial number in decimal). False when the user gave up.
    bool TouchData(QString& ID);
    // The prompt loop: a chip of a family outside accept (and not a reader)
    // is refused with sWrongChip, then the prompt shows again.
    bool Touch(const FamilySet& accept, const QString& sWrongChip, QString& ID);

    // The reader's serial number from the last successful touch.
    QString SensorSerial() const { return fSensorSerial; }

    bool EscPressed = false;
    int mres = 0;
    ID8 ReadID{};

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate();
    void FormActivate();
    void tryTouch();
    void finishWait(int result);

    ChipTouch& chips_;
    QTimer poll_;
    QString fSensorSerial;
    QLabel* Label1_;
    QLabel* Label2_;
};

// The program-wide prompt, created at start (not owned).
void setProgramReadChipPrompt(TfReadChipEx* prompt);
TfReadChipEx* programReadChipPrompt();

}  // namespace qvd
