#include "desktop/core/mt_communication.h"

#include "desktop/core/binding_widths.h"
#include "desktop/core/short_string.h"

namespace qvd {

MTCommunication::MTCommunication() = default;

std::uint8_t MTCommunication::StartCommunication() { return ::StartCommunication(); }

std::uint8_t MTCommunication::CloseCommunication() { return ::CloseCommunication(); }

void MTCommunication::SetApplicationPM(fceAppPM iapp) { ::SetApplicationPM(iapp); }

void MTCommunication::SetDataShow(fceDataShow dsp) { ::SetDataShow(dsp); }

void MTCommunication::STOP() { ::STOPIT(); }

std::uint8_t MTCommunication::CalcCRC8(const ID8& input) {
    const ID8 id = input;
    return ::CalcCRC8(&id);
}

QString MTCommunication::ID8ToStr(const ID8& input) {
    const ID8 id = input;
    ShortString text{};
    ::ID8ToStr(text.data(), &id);
    return fromShortString(text);
}

QString MTCommunication::ID8ToStrWide(const ID8& input) {
    const ID8 id = input;
    ShortString text{};
    ::ID8ToStrWide(text.data(), &id);
    return fromShortString(text);
}

std::uint8_t MTCommunication::Send_Order(std::int32_t order) { return ::Send_Order(order); }

QString MTCommunication::log() const { return QString::fromLocal8Bit(::logGetFull()); }

QString MTCommunication::lastFailure() const { return QString::fromLocal8Bit(::logGet()); }

void MTCommunication::logClear() { ::logClear(); }

bool MTCommunication::running() const { return ::GetRunning() != 0; }

bool MTCommunication::setuped() const { return ::GetSetuped() != 0; }

void MTCommunication::SetNUVIgnoreDoubleTouch(fceNUVIgnoreDoubleTouch idtp) { ::NUV_SetIgnoreDoubleTouch(idtp); }

std::uint16_t MTCommunication::CalcCRC16(const std::uint8_t* page, int whereto) {
    return ::CalcCRC16(page, asByte(whereto));
}

bool MTCommunication::StrToID8(const QString& input, ID8& ID) {
    const ShortString text = toShortString(input);
    return ::StrToID8(text.data(), &ID) != 0;
}

bool MTCommunication::StrWideToID8(const QString& input, ID8& ID) {
    const ShortString text = toShortString(input);
    return ::StrWideToID8(text.data(), &ID) != 0;
}

bool MTCommunication::EqualID(const ID8& a, const ID8& b) {
    const ID8 first = a;
    const ID8 second = b;
    return ::EqualID(&first, &second) != 0;
}

bool MTCommunication::HexToByte(const QString& input, std::uint8_t* output) {
    const ShortString text = toShortString(input);
    return ::HexToByte(text.data(), output) != 0;
}

std::int64_t MTCommunication::VC4BToInt64(int Lo, int MidLo, int MidHi, int Hi) {
    return ::VC4BToInt64(asByte(Lo), asByte(MidLo), asByte(MidHi), asByte(Hi));
}

void MTCommunication::DEBUG_Set(int debug, std::int32_t downloadTo, int DoNotProcess) {
    ::DEBUG_Set(asByte(debug), downloadTo, asByte(DoNotProcess));
}

std::uint8_t MTCommunication::Encode_Create(std::int32_t& start, std::int32_t& length, std::uint8_t* Page) {
    return ::Chip_Encode_Create(&start, &length, Page);
}

std::uint8_t MTCommunication::Decode_Info(const std::uint8_t* page) { return ::Chip_Decode_Info(page); }

void MTCommunication::Decode_Download(const std::uint8_t* Chip, std::int32_t iDownloadData) {
    ::Chip_Decode_Download(Chip, iDownloadData);
}

void MTCommunication::Decode_ID(const ID8& ID) {
    const ID8 id = ID;
    ::Chip_Decode_ID(&id);
}

bool MTCommunication::IsDataChip(const ID8& ID) {
    const ID8 id = ID;
    return ::Chip_IsDataChip(&id) != 0;
}

}  // namespace qvd
