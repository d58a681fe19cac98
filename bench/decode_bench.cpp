// decode-bench: the reader byte stream decoder on a stream that fills the
// 9800 decoded bytes, beside its memory bound: copying the same number of
// 120-byte events into the table. DecodeOverCopy reports the ratio of the
// two; the decoder is meant to stay within three times the copy.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "../fuzz/idle_library_state.h"
#include "chips/event_decoding.h"
#include "foundation/date_time.h"
#include "scenario/patrol_encoder.h"

namespace {

using zorvik::LibraryState;

// One reader's night, a touch every 37 seconds on one of 40 checkpoints,
// with as many touches as the decoded part of the stream holds.
std::vector<uint8_t> fullStream(kwsim::RecordForm form) {
    const double evening = *zorvik::encodeDateTime(2025, 11, 14, 20, 0, 0, 0);
    kwsim::ReaderRound round{100231, evening + 1.0, form, {}};
    std::vector<uint8_t> stream;
    for (int k = 0;; ++k) {
        const auto checkpoint = static_cast<uint8_t>(k % 40);
        round.entries.emplace_back(kwsim::Touch{evening + k * 37.0 / 86400, {0x21, checkpoint, 0x5A}});
        try {
            stream = kwsim::encodeStream({round});
        } catch (const std::length_error&) {
            return stream;
        }
    }
}

const std::vector<uint8_t>& streamOf(int64_t form) {
    static const std::vector<uint8_t> full = fullStream(kwsim::RecordForm::Full);
    static const std::vector<uint8_t> compact = fullStream(kwsim::RecordForm::Compact);
    return form == 0 ? full : compact;
}

// The decoded events, to copy from.
std::vector<rEvent> decodedEvents(LibraryState& state, const std::vector<uint8_t>& stream) {
    zorvik::decodeStream(state, stream);
    return {state.events.Event, state.events.Event + state.events.Count};
}

void copyEvents(LibraryState& state, const std::vector<rEvent>& events) {
    std::memcpy(state.events.Event, events.data(), events.size() * sizeof(rEvent));
    benchmark::ClobberMemory();
}

void setCounters(benchmark::State& run, const std::vector<uint8_t>& stream, size_t events) {
    run.counters["events"] = static_cast<double>(events);
    run.counters["stream_bytes"] = static_cast<double>(stream.size());
    run.SetBytesProcessed(static_cast<int64_t>(run.iterations() * stream.size()));
}

void Decode(benchmark::State& run) {
    LibraryState& state = zorvik::fuzz::idleLibraryState();
    const std::vector<uint8_t>& stream = streamOf(run.range(0));
    for (auto _ : run) {
        zorvik::decodeStream(state, stream);
        benchmark::ClobberMemory();
    }
    setCounters(run, stream, static_cast<size_t>(state.events.Count));
}

void CopyBound(benchmark::State& run) {
    LibraryState& state = zorvik::fuzz::idleLibraryState();
    const std::vector<uint8_t>& stream = streamOf(run.range(0));
    const std::vector<rEvent> events = decodedEvents(state, stream);
    for (auto _ : run) copyEvents(state, events);
    setCounters(run, stream, events.size());
}

// Both in every iteration, each timed on its own.
void DecodeOverCopy(benchmark::State& run) {
    using Clock = std::chrono::steady_clock;
    LibraryState& state = zorvik::fuzz::idleLibraryState();
    const std::vector<uint8_t>& stream = streamOf(run.range(0));
    const std::vector<rEvent> events = decodedEvents(state, stream);
    Clock::duration decoding{};
    Clock::duration copying{};
    for (auto _ : run) {
        const Clock::time_point start = Clock::now();
        zorvik::decodeStream(state, stream);
        benchmark::ClobberMemory();
        const Clock::time_point decoded = Clock::now();
        copyEvents(state, events);
        copying += Clock::now() - decoded;
        decoding += decoded - start;
    }
    setCounters(run, stream, events.size());
    run.counters["ratio"] = std::chrono::duration<double>(decoding) / std::chrono::duration<double>(copying);
}

// Argument 0: full-form touches (8 bytes each); 1: compact form (4 bytes).
BENCHMARK(Decode)->Arg(0)->Arg(1);
BENCHMARK(CopyBound)->Arg(0)->Arg(1);
BENCHMARK(DecodeOverCopy)->Arg(0)->Arg(1);

}  // namespace
