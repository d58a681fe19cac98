#include "soak/soak_run.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <stdexcept>

#include "chips/chip_operations.h"
#include "chips/event_download.h"
#include "chips/raw_download_file.h"
#include "fuzz/idle_library_state.h"
#include "library/chips/chip_installation.h"
#include "library/chips/night_stream.h"
#include "library/devices/g3_installation.h"
#include "library/support/host_callbacks.h"
#include "scenario/info_page.h"
#include "scenario/patrol_encoder.h"

namespace soak {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using kwsim::FaultKind;
using kwsim::FaultRule;
using nlohmann::json;
using zorvik::LibraryState;
using zorvik::test::HostCallbacks;

constexpr uint8_t kTransferPurpose = 1;
constexpr uint8_t kStreamBlockCommand = 0x31;  // a G3 reader's EEPROM stream
constexpr size_t kReaderHeaderTime = 1;         // the five-byte time of a reader header
constexpr size_t kReaderHeaderTimeEnd = 6;

// The run's random choices, all from its seed.
class Draw {
public:
    explicit Draw(uint32_t seed) : random_(seed) {}
    uint32_t between(uint32_t low, uint32_t high) { return std::uniform_int_distribution<uint32_t>(low, high)(random_); }
    uint32_t upTo(uint32_t high) { return between(0, high); }
    bool chance(double p) { return std::bernoulli_distribution(p)(random_); }
    double real(double low, double high) { return std::uniform_real_distribution<double>(low, high)(random_); }

private:
    std::mt19937 random_;
};

// Where the adapter link's faults can strike: how many request frames and
// streamed answers a download takes, and which faults the link can show.
struct LinkShape {
    uint32_t frames;
    uint32_t pairs;
    std::vector<FaultKind> kinds;
};

const char* kindName(FaultKind kind) {
    switch (kind) {
        case FaultKind::FlipBit: return "flip-bit";
        case FaultKind::DropBytes: return "drop-bytes";
        case FaultKind::Late: return "late";
        case FaultKind::Status: return "status";
        case FaultKind::NotReady: return "not-ready";
        case FaultKind::WrongAddress: return "wrong-address";
        case FaultKind::WrongSum: return "wrong-sum";
        case FaultKind::RemoveChip: return "remove-chip";
        case FaultKind::LinkLoss: return "link-loss";
        case FaultKind::WrongEcho: return "wrong-echo";
        case FaultKind::LostWrite: return "lost-write";
        default: return "fault";
    }
}

std::string describe(const FaultRule& rule) {
    std::ostringstream out;
    out << kindName(rule.kind);
    if (rule.random) out << " (random)";
    else if (rule.value != 0) out << ' ' << rule.value;
    if (rule.frame) out << " at frame " << *rule.frame;
    if (rule.readerCommand) out << " on reader command " << int{*rule.readerCommand};
    if (rule.pair) out << " at answer " << *rule.pair;
    out << " x" << rule.times;
    return out.str();
}

uint32_t valueOf(Draw& draw, FaultKind kind) {
    switch (kind) {
        case FaultKind::DropBytes: return draw.between(1, 8);
        case FaultKind::Late: return draw.between(1, 2500);
        case FaultKind::Status: return draw.between(1, 255);
        case FaultKind::NotReady: return draw.between(1, 20);
        case FaultKind::WrongAddress:
        case FaultKind::WrongSum:
        case FaultKind::WrongEcho: return draw.between(1, 255);
        default: return 0;
    }
}

// None, one, two or three rules on the link, each at a random place.
std::vector<FaultRule> drawLinkFaults(Draw& draw, const LinkShape& shape) {
    const uint32_t weight = draw.upTo(9);
    const uint32_t count = weight < 4 ? 0 : weight < 7 ? 1 : weight < 9 ? 2 : 3;
    std::vector<FaultRule> rules;
    for (uint32_t i = 0; i < count; ++i) {
        const FaultKind kind = shape.kinds[draw.upTo(static_cast<uint32_t>(shape.kinds.size() - 1))];
        FaultRule rule = FaultRule::of(kind, valueOf(draw, kind)).striking(draw.between(1, 3));
        if (kind == FaultKind::FlipBit || (kind == FaultKind::DropBytes && draw.chance(0.5))) rule = rule.drawn();
        const bool inStream = kind == FaultKind::NotReady || kind == FaultKind::WrongAddress ||
                              kind == FaultKind::WrongSum ||
                              (shape.pairs > 0 && draw.chance(0.4) && kind != FaultKind::RemoveChip);
        if (inStream && shape.pairs > 0) {
            rule = rule.atPair(draw.upTo(shape.pairs));
            if (kind == FaultKind::LinkLoss) rule = rule.onReaderCommand(kStreamBlockCommand);
        } else {
            rule = rule.atFrame(draw.upTo(shape.frames));
        }
        rules.push_back(rule);
    }
    return rules;
}

// A step as its export runs it: an exception ends it with the export's
// failure status (231 for a file operation, 232 otherwise), and the run
// keeps what was thrown.
template <class Step>
uint8_t exported(RunResult& result, Step&& step, uint8_t failure = ZV_STATUS_PRECONDITION) {
    try {
        return step();
    } catch (const std::exception& error) {
        result.threw = true;
        result.faults.push_back(std::string("the library threw: ") + error.what());
        return failure;
    }
}

// What the host does between the library's steps: it may press stop, or
// pull the chip, at the n-th call of its message pump or progress display.
class HostInterruptions {
public:
    HostInterruptions(Draw& draw, std::vector<std::string>& faults, bool mayPull) {
        if (draw.chance(0.15)) {
            stopAt_ = draw.between(1, 300);
            faults.push_back("stop at host callback " + std::to_string(*stopAt_));
        }
        if (mayPull && draw.chance(0.1)) {
            pullAt_ = draw.between(1, 300);
            faults.push_back("chip pulled at host callback " + std::to_string(*pullAt_));
        }
    }
    // From here on the callbacks of the test host reach this run.
    void install(LibraryState& state, std::function<void()> pull = {}) {
        state_ = &state;
        pull_ = std::move(pull);
        HostCallbacks::onPump = [this] { tick(); };
        HostCallbacks::onShow = [this](double) { tick(); };
    }

private:
    void tick() {
        ++calls_;
        if (stopAt_ && calls_ == *stopAt_) state_->runtime.requestStop();
        if (pullAt_ && calls_ == *pullAt_ && pull_) pull_();
    }

    std::optional<uint32_t> stopAt_;
    std::optional<uint32_t> pullAt_;
    uint32_t calls_ = 0;
    LibraryState* state_ = nullptr;
    std::function<void()> pull_;
};

// Where the raw file goes, and how its save may fail: a folder that is a
// file, or a disk that takes only so many bytes more (the file size limit
// of the process, so that the write itself fails part-way).
class DownloadFolder {
public:
    DownloadFolder(Draw& draw, std::vector<std::string>& faults, const fs::path& folder) : folder_(folder) {
        fs::create_directories(folder);
        const uint32_t pick = draw.upTo(99);
        if (pick < 8) {
            std::ofstream(folder / "blocked") << "not a folder";
            file_ = folder / "blocked" / "download.qvd";
            faults.push_back("download folder unwritable");
        } else {
            file_ = folder / "download.qvd";
            if (pick < 16) {
                diskRoom_ = draw.upTo(9000);
                faults.push_back("disk full after " + std::to_string(*diskRoom_) + " bytes");
            }
        }
    }
    ~DownloadFolder() {
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(folder_, ignored)) fs::remove_all(entry.path(), ignored);
    }
    DownloadFolder(const DownloadFolder&) = delete;
    DownloadFolder& operator=(const DownloadFolder&) = delete;

    const fs::path& file() const { return file_; }

    // Chip_DownloadAndSave into this folder.
    uint8_t downloadAndSave(LibraryState& state, RunResult& result) const {
        const auto save = [&] {
            return exported(result, [&] { return zorvik::chipDownloadAndSave(state, file_); }, ZV_STATUS_FILE);
        };
        if (!diskRoom_) return save();
        rlimit before{};
        getrlimit(RLIMIT_FSIZE, &before);
        rlimit full = before;
        full.rlim_cur = *diskRoom_;
        setrlimit(RLIMIT_FSIZE, &full);
        const uint8_t status = save();
        setrlimit(RLIMIT_FSIZE, &before);
        return status;
    }

    std::optional<Bytes> saved() const {
        std::error_code error;
        if (!fs::is_regular_file(file_, error)) return std::nullopt;
        std::ifstream in(file_, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

private:
    fs::path folder_;
    fs::path file_;
    std::optional<uint64_t> diskRoom_;
};

std::vector<rEvent> eventsOf(const LibraryState& state) {
    const int32_t count = std::clamp<int32_t>(state.events.Count, 0, ZV_MAX_EVENTS);
    return {state.events.Event, state.events.Event + count};
}

Bytes downloadedOf(const LibraryState& state) {
    const int32_t count = std::clamp<int32_t>(state.downloadedBytes, 0, ZV_BUFFER_SIZE);
    return Bytes(state.downloadData, state.downloadData + count);
}

// The events the library's decoder makes of bytes, on a state of its own:
// what a download of exactly these bytes must hand back.
std::vector<rEvent> decoded(Bytes bytes) {
    LibraryState& oracle = zorvik::fuzz::idleLibraryState();
    // Fields a decode leaves alone keep what the table held; a download's
    // table starts empty.
    std::memset(&oracle.events, 0, sizeof oracle.events);
    const auto count = static_cast<int32_t>(bytes.size());
    bytes.push_back(0);  // the decoder is handed one byte beyond the data
    zorvik::chipDecodeDownload(oracle, bytes.data(), count);
    return eventsOf(oracle);
}

// "" when equal, else where the bytes first differ.
std::string bytesDiffer(const char* what, const Bytes& got, const Bytes& held) {
    if (got == held) return "";
    const auto [g, h] = std::mismatch(got.begin(), got.end(), held.begin(), held.end());
    std::ostringstream out;
    out << what << " differ from the " << held.size() << " bytes held: " << got.size() << " bytes, first difference at "
        << (g - got.begin());
    if (g != got.end() && h != held.end()) out << " (" << int{*g} << " for " << int{*h} << ")";
    return out.str();
}

// Event 1 carries the time of each decode; the others must be the same,
// except the time fields of the event that carries a reader's clock as read
// (not data the reader held), when there is one.
std::string eventsDiffer(const std::vector<rEvent>& got, std::vector<rEvent> held, std::optional<size_t> clockEvent) {
    if (got.size() != held.size())
        return "events handed back: " + std::to_string(got.size()) + " for " + std::to_string(held.size());
    if (clockEvent && *clockEvent < held.size()) {
        rEvent& e = held[*clockEvent];
        const rEvent& g = got[*clockEvent];
        e.DateTime = g.DateTime;
        e.DateTime2 = g.DateTime2;
        e.da = g.da;
        e.da2 = g.da2;
    }
    for (size_t i = 1; i < got.size(); ++i) {
        const auto* a = reinterpret_cast<const uint8_t*>(&got[i]);
        const auto* b = reinterpret_cast<const uint8_t*>(&held[i]);
        const auto at = std::mismatch(a, a + sizeof(rEvent), b).first - a;
        if (at != sizeof(rEvent)) return "event " + std::to_string(i + 1) + " differs at offset " + std::to_string(at);
    }
    return "";
}

// What a run saw, judged against what was held.
struct Outcome {
    uint8_t status = 0;
    ID8 touchedId{};
    Bytes downloaded;
    std::vector<rEvent> handedBack;
    std::optional<Bytes> saved;
    // The complete file of what was held, as the library writes it.
    Bytes heldFile;
    // The data part of it, as the download buffer holds it.
    Bytes heldData;
    // The chip or reader held no data.
    bool heldEmpty = false;
    // It held data and lost them.
    bool emptied = false;
    // The event that carries a reader's clock as read, if any.
    std::optional<size_t> clockEvent;
};

void judge(const Outcome& o, RunResult& result) {
    result.status = o.status;
    const bool complete = o.saved && *o.saved == o.heldFile;
    if (o.emptied && !complete) {
        result.clearedWithoutSave = true;
        result.finding = o.saved ? bytesDiffer("emptied; the saved file's bytes", *o.saved, o.heldFile)
                                 : "emptied with no file saved";
    }
    if (o.status == ZV_STATUS_NOTHING_TO_DOWNLOAD && o.heldEmpty) {
        result.clean = !result.clearedWithoutSave;
        return;
    }
    if (o.status != ZV_OK) return;
    std::string problem = bytesDiffer("downloaded bytes", o.downloaded, o.heldData);
    if (problem.empty()) problem = o.saved ? bytesDiffer("saved file's bytes", *o.saved, o.heldFile) : "no file saved";
    if (problem.empty()) problem = eventsDiffer(o.handedBack, decoded(o.heldFile), o.clockEvent);
    if (!problem.empty()) {
        result.silentCorruption = true;
        if (result.finding.empty()) result.finding = problem;
        else result.finding += "; " + problem;
    }
    result.clean = !result.silentCorruption && !result.clearedWithoutSave;
}

// The desktop's download: open the adapter, touch, then download and save
// into the folder as a transfer.
template <class Open>
Outcome downloadAsTheDesktop(LibraryState& state, Open&& open, const DownloadFolder& downloads, RunResult& result) {
    Outcome o;
    o.status = exported(result, open);
    if (o.status == ZV_OK) o.status = exported(result, [&] { return zorvik::chipTouch(state); });
    o.touchedId = state.chip.ID;
    if (o.status == ZV_OK) {
        state.chip.Purpose = kTransferPurpose;
        o.status = downloads.downloadAndSave(state, result);
    }
    o.downloaded = downloadedOf(state);
    o.handedBack = eventsOf(state);
    o.saved = downloads.saved();
    return o;
}

// A night of touches for a transfer chip with `room` bytes for data.
Bytes patrolStream(Draw& draw, size_t room) {
    uint32_t touches = draw.upTo(1200);
    const auto form = draw.chance(0.5) ? kwsim::RecordForm::Compact : kwsim::RecordForm::Full;
    const double minutesApart = draw.real(0.25, 20.0);
    const uint32_t serial = draw.between(1, 999999);
    for (;;) {
        try {
            Bytes stream = zorvik::test::nightStream(serial, static_cast<int>(touches), minutesApart, form);
            if (stream.size() <= room) return stream;
        } catch (const std::length_error&) {
            // past the decode limit: fewer touches
        }
        touches = touches * 3 / 4;
    }
}

uint8_t modelOf(Target target) {
    switch (target) {
        case Target::Model1: return ZV_MODEL_KWA;
        case Target::Model3: return ZV_MODEL_KWC;
        case Target::Model5: return ZV_MODEL_KWE;
        default: return ZV_MODEL_KWD;
    }
}

// Noise on the bus, an unstable page or a stuck bit in the chip's data.
json drawChipFaults(Draw& draw, uint32_t dataEnd, uint32_t pageLength, std::vector<std::string>& faults) {
    json chip = json::object();
    if (draw.chance(0.2)) {
        const double p = draw.real(0.0002, 0.005);
        chip["flakyReads"] = {{"probability", p}, {"seed", draw.upTo(1000000)}};
        faults.push_back("bit noise on reads, p=" + std::to_string(p));
    }
    if (draw.chance(0.12)) {
        const uint32_t page = draw.upTo(dataEnd / pageLength);
        chip["unstablePage"] = page;
        faults.push_back("unstable page " + std::to_string(page));
    }
    if (draw.chance(0.12)) {
        const uint32_t address = draw.upTo(dataEnd - 1);
        const uint32_t bit = draw.upTo(7);
        const uint32_t value = draw.upTo(1);
        chip["stuckBits"] = json::array({{{"address", address}, {"bit", bit}, {"value", value}}});
        faults.push_back("bit " + std::to_string(bit) + " of byte " + std::to_string(address) + " stuck at " +
                         std::to_string(value));
    }
    return chip;
}

// The 1-Wire driver's failing byte calls and contact breaks.
kwsim::KwcFaults drawDriverFaults(Draw& draw, std::vector<std::string>& faults) {
    kwsim::KwcFaults driver;
    const auto calls = [&](const char* what) {
        kwsim::TouchByteCalls hit{draw.between(1, 12000), draw.chance(0.3) ? draw.between(200, 5000) : 0};
        faults.push_back(std::string(what) + " at byte call " + std::to_string(hit.at) +
                         (hit.period != 0 ? " every " + std::to_string(hit.period) : ""));
        return hit;
    };
    if (draw.chance(0.25)) driver.touchByteFails = calls("byte call fails");
    if (draw.chance(0.25)) {
        driver.contactBreaks = calls("contact breaks");
        driver.contactBreakBits = static_cast<uint8_t>(draw.between(1, 7));
    }
    return driver;
}

RunResult chipRun(Target target, Draw& draw, const fs::path& folder) {
    RunResult result;
    const uint8_t model = modelOf(target);
    const bool ds1977 = target != Target::Model3 && draw.chance(0.3);
    const uint32_t pageLength = ds1977 ? 64 : 32;
    const uint32_t maxAddress = ds1977 ? 0x7FC0 : 0x2000;
    const Bytes stream = draw.chance(0.08) ? Bytes{} : patrolStream(draw, maxAddress - pageLength);
    const auto dataEnd = static_cast<uint32_t>(pageLength + stream.size());
    result.faults.push_back(std::string(ds1977 ? "DS1977" : "DS1996") + " with " + std::to_string(stream.size()) +
                            " data bytes");

    json chip = {{"type", ds1977 ? "DS1977" : "DS1996"}};
    const json chipFaults = drawChipFaults(draw, dataEnd, pageLength, result.faults);
    if (!chipFaults.empty()) chip["faults"] = chipFaults;
    json adapter = json::object();
    if (model == ZV_MODEL_KWA || model == ZV_MODEL_KWE) adapter["hardwareModel"] = model;
    zorvik::test::ChipInstallation rig(model, chip, adapter);

    if (kwsim::AdapterFirmware* firmware = rig.adapterFirmware()) {
        const LinkShape shape{model == ZV_MODEL_KWD ? 120u : 1200u, model == ZV_MODEL_KWD ? 300u : 0u,
                              {FaultKind::FlipBit, FaultKind::DropBytes, FaultKind::Late, FaultKind::Status,
                               FaultKind::NotReady, FaultKind::WrongSum, FaultKind::WrongAddress,
                               FaultKind::RemoveChip}};
        for (const FaultRule& rule : drawLinkFaults(draw, shape)) {
            firmware->faults().add(rule);
            result.faults.push_back(describe(rule));
        }
    } else {
        rig.simulator.oneWireDriver()->setFaults(drawDriverFaults(draw, result.faults));
    }
    HostInterruptions host(draw, result.faults, true);
    const DownloadFolder downloads(draw, result.faults, folder);

    rig.chip().load(0, kwsim::standardInfoPage(static_cast<uint8_t>(pageLength), kwsim::kPurposeTransfer,
                                               static_cast<uint16_t>(dataEnd), static_cast<uint16_t>(maxAddress),
                                               std::nullopt));
    rig.chip().load(pageLength, stream);
    // What the chip holds, stuck bits included.
    const Bytes held(rig.chip().memory().begin(), rig.chip().memory().begin() + dataEnd);

    LibraryState& state = *rig.state;
    state.runtime.setApplicationPM(&HostCallbacks::pump);
    kwsim::Bus* probe = rig.simulator.probe(model == ZV_MODEL_KWC   ? kwsim::Simulator::AdapterKind::OneWireDriver
                                            : model == ZV_MODEL_KWD ? kwsim::Simulator::AdapterKind::Usb
                                                                    : kwsim::Simulator::AdapterKind::Serial);
    host.install(state, [&] { probe->detach(rig.chip()); });

    // The desktop's steps: open, touch, download and save into the folder,
    // and only after that succeeded the same chip touched again and
    // rewritten as an empty transfer chip.
    Outcome o = downloadAsTheDesktop(state, [&] { return rig.open(); }, downloads, result);
    if (o.status == ZV_OK && o.saved && exported(result, [&] { return zorvik::chipTouch(state); }) == ZV_OK &&
        std::memcmp(&state.chip.ID, &o.touchedId, sizeof(ID8)) == 0) {
        state.chip.Purpose = kTransferPurpose;
        exported(result, [&] { return zorvik::chipCreate(state); });
    }

    o.heldData.assign(held.begin() + pageLength, held.end());
    o.heldFile = o.heldData;
    o.heldEmpty = stream.empty();
    o.emptied = !o.heldEmpty && !std::equal(held.begin(), held.end(), rig.chip().memory().begin());
    judge(o, result);
    return result;
}

// A reader with up to a nearly full bank 0 of events (about five bytes a
// touch with the factory settings); one whose events reach into bank 1 is
// downloaded only in part, by design, and is not drawn.
RunResult g3Run(Draw& draw, uint32_t seed, const fs::path& folder) {
    RunResult result;
    const uint32_t touches = draw.chance(0.05) ? 0 : draw.chance(0.2) ? draw.between(11500, 12950) : draw.upTo(3000);
    zorvik::test::G3Installation rig({{"firmware", 2},
                                      {"clock", "2026-12-12T08:00:00"},
                                      {"serial", draw.between(1, 999999)},
                                      {"events", {{"touches", touches}, {"seed", seed}}}});
    const uint32_t used = rig.reader().usedBytes();
    result.faults.push_back("G3 reader with " + std::to_string(used) + " event bytes");
    const LinkShape shape{80, std::max<uint32_t>(used / 64, 4),
                          {FaultKind::FlipBit, FaultKind::DropBytes, FaultKind::Late, FaultKind::Status,
                           FaultKind::NotReady, FaultKind::WrongSum, FaultKind::WrongAddress, FaultKind::LinkLoss,
                           FaultKind::WrongEcho, FaultKind::LostWrite}};
    for (const FaultRule& rule : drawLinkFaults(draw, shape)) {
        rig.firmware().faults().add(rule);
        result.faults.push_back(describe(rule));
    }
    HostInterruptions host(draw, result.faults, false);
    const DownloadFolder downloads(draw, result.faults, folder);
    const Bytes heldData(rig.reader().bank(0).begin(), rig.reader().bank(0).begin() + std::min<size_t>(used, kwsim::G3Reader::kBankSize));
    if (used > kwsim::G3Reader::kBankSize) throw std::logic_error("the soak's G3 reader reaches into bank 1");
    const auto settings = rig.reader().settings();
    host.install(*rig.state);

    // The library deletes a reader's data itself once they are saved.
    LibraryState& state = *rig.state;
    Outcome o = downloadAsTheDesktop(state, [&] { return rig.open(); }, downloads, result);

    // The file opens with FBh 03h and the reader block: the firmware, the
    // reader's clock when saved (taken from the file), the count, two zero
    // bytes and bytes 12-127 of the settings. Its event 2 carries that clock.
    constexpr size_t kClockFrom = 1;
    constexpr size_t kClockEnd = 8;
    constexpr size_t kFromSettings = 12;
    o.heldData = heldData;
    o.heldFile = {0xFB, 0x03};
    Bytes block(zorvik::kReaderBlockSize, 0);
    block[0] = rig.reader().firmware();
    if (o.saved && o.saved->size() >= 2 + block.size())
        std::copy(o.saved->begin() + 2 + kClockFrom, o.saved->begin() + 2 + kClockEnd, block.begin() + kClockFrom);
    const auto count = static_cast<uint32_t>(std::min<size_t>(heldData.size(), 0xFFFF));
    block[kClockEnd] = static_cast<uint8_t>(count & 0xFF);
    block[kClockEnd + 1] = static_cast<uint8_t>(count >> 8);
    std::copy(settings.begin() + kFromSettings, settings.end(), block.begin() + kFromSettings);
    o.clockEvent = 1;
    o.heldFile.insert(o.heldFile.end(), block.begin(), block.end());
    o.heldFile.insert(o.heldFile.end(), heldData.begin(), heldData.end());
    o.heldEmpty = used == 0;
    o.emptied = used != 0 && rig.reader().usedBytes() == 0;
    judge(o, result);
    return result;
}

// A date-time of the scenario format, `seconds` after 2026-12-12 18:00.
std::string scenarioTime(uint32_t seconds) {
    const uint32_t t = 18 * 3600 + seconds;
    char text[32];
    std::snprintf(text, sizeof text, "2026-12-%02uT%02u:%02u:%02u", 12 + t / 86400, t / 3600 % 24, t / 60 % 60, t % 60);
    return text;
}

RunResult g2Run(Draw& draw, const fs::path& folder) {
    RunResult result;
    const uint32_t touches = draw.chance(0.08) ? 0 : draw.upTo(850);
    const uint32_t apart = draw.between(20, 60);
    json touchList = json::array();
    for (uint32_t k = 0; k < touches; ++k) {
        char id[8];
        std::snprintf(id, sizeof id, "%06X", draw.upTo(0xFFFFFF));
        touchList.push_back({{"time", scenarioTime(k * apart)}, {"id", id}});
    }
    const bool compact = draw.chance(0.5);
    const json reader = {{"serial", draw.between(1, 999999)},
                         {"form", compact ? "compact" : "full"},
                         {"clock", "2026-12-13T12:00:00"},
                         {"touches", touchList}};
    result.faults.push_back("G2 reader with " + std::to_string(touches) + " touches");

    zorvik::test::G2Installation rig(reader);
    LibraryState* state = rig.state.get();
    kwsim::G2Reader& g2 = rig.reader();

    const LinkShape shape{6, 140,
                          {FaultKind::FlipBit, FaultKind::DropBytes, FaultKind::Late, FaultKind::Status,
                           FaultKind::WrongAddress}};
    for (const FaultRule& rule : drawLinkFaults(draw, shape)) {
        rig.firmware().faults().add(rule);
        result.faults.push_back(describe(rule));
    }
    HostInterruptions host(draw, result.faults, false);
    const DownloadFolder downloads(draw, result.faults, folder);
    host.install(*state);

    const std::vector<kwsim::RoundEntry> held = g2.entries();
    Outcome o = downloadAsTheDesktop(*state, [&] { return rig.open(); }, downloads, result);

    // The reader's stream; the header's time is the reader's clock at the
    // dump, which only the bytes themselves tell.
    o.heldData = held.empty() ? Bytes{}
                              : kwsim::encodeStream({kwsim::ReaderRound{
                                    g2.serial(), g2.clockNow(), compact ? kwsim::RecordForm::Compact : kwsim::RecordForm::Full,
                                    held}});
    const Bytes& timeFrom = o.downloaded.size() >= kReaderHeaderTimeEnd ? o.downloaded
                            : o.saved && o.saved->size() >= kReaderHeaderTimeEnd ? *o.saved
                                                                                 : o.heldData;
    if (o.heldData.size() >= kReaderHeaderTimeEnd)
        std::copy(timeFrom.begin() + kReaderHeaderTime, timeFrom.begin() + kReaderHeaderTimeEnd,
                  o.heldData.begin() + kReaderHeaderTime);
    o.heldFile = o.heldData;
    o.heldEmpty = held.empty();
    o.emptied = !held.empty() && g2.entries().empty();
    judge(o, result);
    return result;
}

}  // namespace

std::string_view targetName(Target target) {
    switch (target) {
        case Target::Model1: return "model1";
        case Target::Model3: return "model3";
        case Target::Model5: return "model5";
        case Target::Model7: return "model7";
        case Target::G3: return "g3";
        case Target::G2: return "g2";
    }
    return "";
}

std::optional<Target> targetNamed(std::string_view name) {
    for (const Target target : kTargets)
        if (targetName(target) == name) return target;
    return std::nullopt;
}

RunResult runOnce(Target target, uint32_t seed, const fs::path& folder) {
    Draw draw(seed);
    switch (target) {
        case Target::G3: return g3Run(draw, seed, folder);
        case Target::G2: return g2Run(draw, folder);
        default: return chipRun(target, draw, folder);
    }
}

}  // namespace soak
