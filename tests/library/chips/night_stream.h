// A reader's night as the download tests put it on a chip: one round of
// touches on checkpoints 21 nn 5A, from 22:00 on 2025-11-14.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/date_time.h"
#include "scenario/patrol_encoder.h"

namespace zorvik::test {

// Full form: 10 + 8 × touches bytes.
inline std::vector<uint8_t> nightStream(uint32_t serial, int touches, double minutesApart = 1.0,
                                        kwsim::RecordForm form = kwsim::RecordForm::Full) {
    const double evening = *encodeDateTime(2025, 11, 14, 22, 0, 0, 0);
    kwsim::ReaderRound round{serial, evening + 0.4, form, {}};
    for (int k = 0; k < touches; ++k) {
        const double time = evening + k * minutesApart / 1440.0;
        round.entries.emplace_back(kwsim::Touch{time, {0x21, static_cast<uint8_t>(k), 0x5A}});
    }
    return kwsim::encodeStream({round});
}

}  // namespace zorvik::test
