#include "adapters/kwu_firmware.h"

#include <algorithm>

namespace kwsim {

namespace {

enum Command : uint8_t {
    kReaderFrame = 0x30,
    kReaderStream = 0x31,
    kAttached = 0xC0,
    kPagePairs = 0xC3,
    kGeneration = 0xD0,
    kChipRom = 0xDC,
    kInfo = 0xF1,
    kId8 = 0xF8,
};

constexpr uint8_t kAttachedChip = 0;
constexpr uint8_t kAttachedReader = 1;
constexpr uint8_t kAttachedNothing = 2;

constexpr size_t kReaderFrameArgs = 13;
constexpr size_t kReaderStreamArgs = 3;
constexpr uint8_t kLinkFlag = 1;

constexpr size_t kPageSize = 32;
constexpr size_t kPairBytes = 2 * kPageSize;

}  // namespace

KwuFirmware::KwuFirmware(SimTime& time, Bus& bus, KwuFirmwareConfig config)
    : AdapterFirmware(time, bus, std::move(config.shared)), id8_(config.id8), info_(config.info), emulation_(time) {}

std::optional<Reply> KwuFirmware::ownCommand(uint32_t frame, uint8_t command, std::span<const uint8_t> args) {
    // Whatever the host sends now, it no longer reads a stream.
    lookForReader();
    stream_.reset();
    readerStream_.reset();
    emulation_.endStream();
    const FaultPoint at{frame, command, std::nullopt, std::nullopt};
    switch (command) {
        case kId8:
            return answer(at, 1 + id8_.size(), args, exactly(0), [&](std::span<uint8_t> out, const FaultHits&) {
                std::copy(id8_.begin(), id8_.end(), out.begin() + 1);
            });
        case kInfo:
            return answer(at, 1 + info_.size(), args, exactly(0), [&](std::span<uint8_t> out, const FaultHits&) {
                std::copy(info_.begin(), info_.end(), out.begin() + 1);
            });
        case kAttached:
            return answer(at, 1, args, exactly(0), [&](std::span<uint8_t> out, const FaultHits&) {
                if (reader_ != nullptr) {
                    reader_->handshake();
                    out[0] = kAttachedReader;
                } else {
                    out[0] = bus_.reset() ? kAttachedChip : kAttachedNothing;
                }
            });
        case kGeneration:
            return answer(at, 1, args, exactly(0), [&](std::span<uint8_t> out, const FaultHits&) {
                out[0] = reader_ != nullptr ? reader_->generation() : kAttachedNothing;
            });
        case kChipRom:
            return answer(at, 9, args, exactly(0), [&](std::span<uint8_t> out, const FaultHits&) { readRom(out); });
        case kPagePairs:
            return startStream({frame, command, 0, std::nullopt}, args);
        case kReaderFrame:
            return relay(frame, args);
        case kReaderStream:
            return startReaderStream(frame, args);
        default:
            return emulationCommand(frame, command, args);
    }
}

Reply KwuFirmware::startStream(const FaultPoint& at, std::span<const uint8_t> args) {
    if (args.size() == 3 && args[2] != 0) {
        stream_ = PairStream{at.frame, static_cast<uint16_t>(args[0] | args[1] << 8),
                             std::min<uint32_t>(args[2], kMaxPairs)};
        return pairAnswer();
    }
    // No pairs asked for, or a malformed frame: refused at full length.
    return answer(at, kPairAnswerSize, args, exactly(3),
                  [](std::span<uint8_t> out, const FaultHits&) { out[0] = kAdapterRefused; });
}

std::optional<Reply> KwuFirmware::followUp() {
    if (emulation_.streaming()) return emulationBlock();
    if (readerStream_) return readerBlock();
    if (!stream_) return std::nullopt;
    return pairAnswer();
}

void KwuFirmware::powerCut() {
    AdapterFirmware::powerCut();
    stream_.reset();
    emulation_.endStream();
    readerStream_.reset();
}

Reply KwuFirmware::relay(uint32_t frame, std::span<const uint8_t> args) {
    const FaultPoint at{frame, kReaderFrame, std::nullopt,
                        args.empty() ? std::nullopt : std::optional<uint8_t>(args[0])};
    return answer(at, kReaderAnswerSize, args, exactly(kReaderFrameArgs), [&](std::span<uint8_t> out, const FaultHits& hits) {
        if (reader_ == nullptr) {
            out.back() = kLinkFlag;
            return;
        }
        reader_->relay(args, out, hits);
    });
}

Reply KwuFirmware::startReaderStream(uint32_t frame, std::span<const uint8_t> args) {
    if (reader_ != nullptr && args.size() == kReaderStreamArgs && reader_->startStream(args)) {
        readerStream_ = ReaderStream{frame, reader_};
        return readerBlock();
    }
    const FaultPoint at{frame, kReaderStream, std::nullopt, kReaderStream};
    return answer(at, kReaderBlockSize, args, exactly(kReaderStreamArgs),
                  [](std::span<uint8_t> out, const FaultHits&) { out.back() = kLinkFlag; });
}

Reply KwuFirmware::readerBlock() {
    ReaderStream& stream = *readerStream_;
    const FaultPoint at{stream.frame, kReaderStream, stream.answers++, kReaderStream};
    lookForReader();
    // A reader pulled out during its stream sends nothing more: the block
    // carries only the link flag, as with no reader at all.
    AttachedReader* streaming = reader_ == stream.reader ? stream.reader : nullptr;
    bool more = false;
    Reply reply = answer(at, kReaderBlockSize, {}, exactly(0), [&](std::span<uint8_t> out, const FaultHits& hits) {
        if (streaming == nullptr) {
            out.back() = kLinkFlag;
            return;
        }
        more = streaming->streamBlock(out, hits);
    });
    if (!more) readerStream_.reset();
    if (streaming != nullptr) reply.lateMs += streaming->pageMillis();
    return reply;
}

Reply KwuFirmware::pairAnswer() {
    PairStream& stream = *stream_;
    const FaultPoint at{stream.frame, kPagePairs, stream.answers++, std::nullopt};
    bool carriedOut = false;
    Reply reply = answer(at, kPairAnswerSize, {}, exactly(0), [&](std::span<uint8_t> out, const FaultHits& hits) {
        carriedOut = true;
        fillPair(out, hits);
    });
    // A refused answer ends the stream as the chip's absence does.
    if (!carriedOut || stream.pairsLeft == 0) stream_.reset();
    return reply;
}

void KwuFirmware::fillPair(std::span<uint8_t> out, const FaultHits& hits) {
    PairStream& stream = *stream_;
    if (const uint32_t notReady = hits.total(FaultKind::NotReady); notReady > 0) stream.notReadyLeft = notReady;
    if (stream.notReadyLeft > 0) {
        --stream.notReadyLeft;
        std::fill(out.begin() + 1, out.end() - 1, 0xFF);
        out.back() = kNotReady;
        return;
    }
    if (!selectAll(out)) {
        stream.pairsLeft = 0;  // the chip is gone: nothing more to stream
        return;
    }
    const auto data = out.subspan(5, kPairBytes);
    readMemory(stream.address, data);
    uint16_t sum = 0;
    for (uint8_t byte : data) sum = static_cast<uint16_t>(sum + byte);
    sum = static_cast<uint16_t>(sum + hits.total(FaultKind::WrongSum));
    const auto address = static_cast<uint16_t>(stream.address + hits.total(FaultKind::WrongAddress));
    out[1] = static_cast<uint8_t>(sum);
    out[2] = static_cast<uint8_t>(sum >> 8);
    out[3] = static_cast<uint8_t>(address);
    out[4] = static_cast<uint8_t>(address >> 8);
    out.back() = kReady;
    stream.address = static_cast<uint16_t>(stream.address + kPairBytes);
    --stream.pairsLeft;
}

}  // namespace kwsim
