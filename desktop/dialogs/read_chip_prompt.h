#pragma once

#include "zorvik.h"

#include <QDialog>
#include <QString>
#include <QTimer>

#include <bitset>
#include <cstdint>

class QLabel;

namespace qvd {

class MTCommunication;

// What the prompt asks of the library while it waits for a chip.
class ChipTouch {
public:
    virtual ~ChipTouch() = default;
    // 0 (or 213, a time chip with an invalid date) when a chip or reader answered.
    virtual std::uint8_t Touch() = 0;
    virtual ID8 ID() = 0;
    virtual bool Sensor() = 0;
    virtual std::int64_t SensorSerial() = 0;
    virtual QString ID8ToStrWide(const ID8& id) = 0;
    virtual void STOP() = 0;
};

// The library's chip through the binding.
class LibraryChipTouch : public ChipTouch {
public:
    explicit LibraryChipTouch(MTCommunication& communication) : communication_(communication) {}
    std::uint8_t Touch() override;
    ID8 ID() override;
    bool Sensor() override;
    std::int64_t SensorSerial() override;
    QString ID8ToStrWide(const ID8& id) override;
    void STOP() override;

private:
    MTCommunication& communication_;
};

// A set of family codes a prompt accepts.
using FamilySet = std::bitset<256>;

// The read-chip prompt: a small borderless red window that asks for a chip
// and keeps touching until one answers or the user presses ESC.
class TfReadChipEx : public QDialog {
    Q_OBJECT

public:
    static constexpr int kWidth = 308;
    static constexpr int kHeight = 75;
    static constexpr int kPollInterval = 10;  // ms between failed touches
    static constexpr int kGivenUp = 2;
    static constexpr int kAnswered = 6;
    static constexpr std::uint8_t kDataChipFamily = 0x0C;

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
