// decode-bench: the event decoders on the largest inputs they meet, each
// beside its memory bound: copying the same number of 120-byte events into
// the table. DecodeOverCopy reports the ratio of the two; a decoder is meant
// to stay within three times the copy.
//
// Inputs (the benchmark argument):
//   0  reader byte stream, full form, filling the 9800 decoded bytes
//   1  reader byte stream, compact form, filling the 9800 decoded bytes
//   2  64 KiB format-07 memory, marker layout with seconds
//   3  64 KiB format-07 memory, 16-byte layout
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

#include "../fuzz/idle_library_state.h"
#include "chips/event_decoding.h"
#include "foundation/date_time.h"
#include "foundation/library_state.h"
#include "scenario/format07_encoder.h"
#include "scenario/patrol_encoder.h"

namespace {

using zorvik::LibraryState;

constexpr size_t kFormat07Memory = 65536;
const double kEvening = *zorvik::encodeDateTime(2025, 11, 14, 20, 0, 0, 0);

// The longest prefix of touches, a touch every 37 seconds on one of 40
// checkpoints, whose encoding `encode` accepts and keeps within `limit`
// bytes; the encoders throw std::length_error past what their data holds.
template <typename Touch, typename Encode>
std::vector<uint8_t> longestNight(Encode encode, size_t limit) {
    std::vector<Touch> touches;
    std::vector<uint8_t> bytes;
    // Growing by a step that halves at each overshoot: a few dozen encodings.
    size_t count = 0;
    for (size_t step = 1024; step > 0;) {
        const size_t next = count + step;
        while (touches.size() < next) {
            const auto k = static_cast<uint8_t>(touches.size() % 40);
            touches.push_back(Touch::at(kEvening + static_cast<double>(touches.size()) * 37.0 / 86400, k));
        }
        touches.resize(next);
        std::vector<uint8_t> attempt;
        bool fits = true;
        try {
            attempt = encode(touches);
            fits = attempt.size() <= limit;
        } catch (const std::length_error&) {
            fits = false;
        }
        if (fits) {
            count = next;
            bytes = std::move(attempt);
        } else {
            step /= 2;
        }
    }
    return bytes;
}

struct StreamTouch {
    kwsim::RoundEntry entry;
    static StreamTouch at(double time, uint8_t checkpoint) { return {kwsim::Touch{time, {0x21, checkpoint, 0x5A}}}; }
};

struct Format07Touch {
    kwsim::Format07Entry entry;
    static Format07Touch at(double time, uint8_t checkpoint) {
        return {kwsim::Format07Touch{time, {0x01, 0x00, 0x00, 0x21, checkpoint, 0x5A, 0x10, 0x77}}};
    }
};

std::vector<uint8_t> stream(kwsim::RecordForm form) {
    return longestNight<StreamTouch>(
        [form](const std::vector<StreamTouch>& touches) {
            kwsim::ReaderRound round{100231, kEvening, form, {}};
            for (const StreamTouch& t : touches) round.entries.push_back(t.entry);
            return kwsim::encodeStream({round});
        },
        SIZE_MAX);
}

std::vector<uint8_t> format07(kwsim::Format07Layout layout) {
    return longestNight<Format07Touch>(
        [layout](const std::vector<Format07Touch>& touches) {
            std::vector<kwsim::Format07Entry> entries;
            for (const Format07Touch& t : touches) entries.push_back(t.entry);
            return kwsim::encodeFormat07(entries, {0x0E, true, layout});
        },
        kFormat07Memory);
}

// The input of an argument and how it is decoded.
struct Workload {
    std::vector<uint8_t> bytes;
    std::function<void(LibraryState&, const std::vector<uint8_t>&)> decode;
};

void decodeStream(LibraryState& state, const std::vector<uint8_t>& bytes) { zorvik::decodeStream(state, bytes); }

// A format-07 memory read as chip data, from an empty table.
std::function<void(LibraryState&, const std::vector<uint8_t>&)> decodeFormat07(uint8_t firmware) {
    return [firmware](LibraryState& state, const std::vector<uint8_t>& bytes) {
        state.chip.Sensor = 1;
        state.chip.SensorInfo.Firmware = firmware;
        state.events.Count = 0;
        size_t position = 0;
        zorvik::decodeFormat07(state, bytes, position, bytes.size(), 0x0E, true);
    };
}

const Workload& workload(int64_t argument) {
    static const std::vector<Workload> all = {
        {stream(kwsim::RecordForm::Full), decodeStream},
        {stream(kwsim::RecordForm::Compact), decodeStream},
        {format07(kwsim::Format07Layout::Marker), decodeFormat07(128)},
        {format07(kwsim::Format07Layout::SixteenByte), decodeFormat07(129)},
    };
    return all.at(static_cast<size_t>(argument));
}

// The decoded events, to copy from.
std::vector<rEvent> decodedEvents(LibraryState& state, const Workload& work) {
    work.decode(state, work.bytes);
    return {state.events.Event, state.events.Event + state.events.Count};
}

void copyEvents(LibraryState& state, const std::vector<rEvent>& events) {
    std::memcpy(state.events.Event, events.data(), events.size() * sizeof(rEvent));
    benchmark::ClobberMemory();
}

void setCounters(benchmark::State& run, const Workload& work, size_t events) {
    run.counters["events"] = static_cast<double>(events);
    run.counters["input_bytes"] = static_cast<double>(work.bytes.size());
    run.SetBytesProcessed(static_cast<int64_t>(run.iterations() * work.bytes.size()));
}

void Decode(benchmark::State& run) {
    LibraryState& state = zorvik::fuzz::idleLibraryState();
    const Workload& work = workload(run.range(0));
    for (auto _ : run) {
        work.decode(state, work.bytes);
        benchmark::ClobberMemory();
    }
    setCounters(run, work, static_cast<size_t>(state.events.Count));
}

void CopyBound(benchmark::State& run) {
    LibraryState& state = zorvik::fuzz::idleLibraryState();
    const Workload& work = workload(run.range(0));
    const std::vector<rEvent> events = decodedEvents(state, work);
    for (auto _ : run) copyEvents(state, events);
    setCounters(run, work, events.size());
}

// Both in every iteration, each timed on its own.
void DecodeOverCopy(benchmark::State& run) {
    using Clock = std::chrono::steady_clock;
    LibraryState& state = zorvik::fuzz::idleLibraryState();
    const Workload& work = workload(run.range(0));
    const std::vector<rEvent> events = decodedEvents(state, work);
    Clock::duration decoding{};
    Clock::duration copying{};
    for (auto _ : run) {
        const Clock::time_point start = Clock::now();
        work.decode(state, work.bytes);
        benchmark::ClobberMemory();
        const Clock::time_point decoded = Clock::now();
        copyEvents(state, events);
        copying += Clock::now() - decoded;
        decoding += decoded - start;
    }
    setCounters(run, work, events.size());
    run.counters["ratio"] = std::chrono::duration<double>(decoding) / std::chrono::duration<double>(copying);
}

BENCHMARK(Decode)->DenseRange(0, 3);
BENCHMARK(CopyBound)->DenseRange(0, 3);
BENCHMARK(DecodeOverCopy)->DenseRange(0, 3);

}  // namespace
