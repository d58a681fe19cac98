#pragma once

#include "zorvik.h"

#include <QString>

#include <bitset>
#include <cstdint>

namespace qvd {

class MTCommunication;

// What a read-chip prompt asks of the library while it waits for a chip.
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

// A chip touch that never finds anything: a prompt shown on it keeps waiting
// (the windows' pictures, the checks of their texts).
class NoChipTouch final : public ChipTouch {
public:
    std::uint8_t Touch() override { return 1; }
    ID8 ID() override { return {}; }
    bool Sensor() override { return false; }
    std::int64_t SensorSerial() override { return 0; }
    QString ID8ToStrWide(const ID8&) override { return {}; }
    void STOP() override {}
};

// A set of family codes a prompt accepts.
using FamilySet = std::bitset<256>;

// A prompt touches again this long after a touch that found nothing.
inline constexpr int kTouchPollInterval = 10;  // ms
inline constexpr std::uint8_t kDataChipFamily = 0x0C;

// Whether a touch found something on the adapter: a chip, a reader, or a
// time chip whose date is invalid (it is there all the same, and rewriting it
// is how it is mended).
bool touchFoundChip(std::uint8_t status);

// What a prompt makes of the chip or reader a touch found.
struct TouchedChip {
    bool accepted = false;  // a family of the set, or a reader
    QString ID;             // the identifier's wide text form, or a reader's serial number in decimal
    QString sensorSerial;   // the reader's serial number in decimal (0 for a chip)
};

// A reader is always taken: it stands for whatever chip it emulates.
TouchedChip judgeTouchedChip(ChipTouch& chips, const ID8& id, const FamilySet& accept);

// The data prompt takes a DS1996 or a reader, and refuses anything else with
// this text (its lines joined with CR LF).
FamilySet dataChipFamilies();
QString notDataChipText();

}  // namespace qvd
