#include "desktop/core/chip_touch.h"

#include "desktop/core/mt_communication.h"
#include "desktop/core/translation_table.h"

namespace qvd {

std::uint8_t LibraryChipTouch::Touch() { return communication_.Chip().Touch(); }
ID8 LibraryChipTouch::ID() { return communication_.Chip().ID(); }
bool LibraryChipTouch::Sensor() { return communication_.Chip().Sensor(); }
std::int64_t LibraryChipTouch::SensorSerial() { return communication_.Chip().SensorSerial(); }
QString LibraryChipTouch::ID8ToStrWide(const ID8& id) { return communication_.ID8ToStrWide(id); }
void LibraryChipTouch::STOP() { communication_.STOP(); }

bool touchFoundChip(std::uint8_t status) { return status == ZV_OK || status == ZV_STATUS_INVALID_TIME; }

TouchedChip judgeTouchedChip(ChipTouch& chips, const ID8& id, const FamilySet& accept) {
    TouchedChip touched;
    const bool sensor = chips.Sensor();
    touched.sensorSerial = QString::number(chips.SensorSerial());
    touched.accepted = sensor || accept.test(id.bytes[0]);
    if (touched.accepted) touched.ID = sensor ? touched.sensorSerial : chips.ID8ToStrWide(id);
    return touched;
}

FamilySet dataChipFamilies() {
    FamilySet accept;
    accept.set(kDataChipFamily);
    return accept;
}

QString notDataChipText() {
    return translateText(QStringLiteral("Chip is not data chip.")) + QStringLiteral("\r\n") +
           translateText(QStringLiteral("Attach data chip, please."));
}

}  // namespace qvd
