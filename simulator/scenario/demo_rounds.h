// A night of patrols for demonstrations and round trips, the same for the
// same seed on every machine (no randomness from the environment).
//
// Three readers, each guarding a site of 8 to 14 checkpoints, walk a round
// every hour from 22:00 to 05:00 and are downloaded in the morning after
// their last round:
// - 100231 writes the full form; its checkpoints have 3-byte identifiers.
// - 100232 writes the compact form; one checkpoint has a 6-byte identifier,
//   and in the 03:00 round the checkpoint after it is touched at 03:41:15 to
//   03:41:29, whose compact time byte 0xA5 opens a record (the 0xFA record
//   before it closes the previous one), so the stream carries it as 0xFC.
// - 100307 writes the compact form with two 6-byte checkpoints; its 23:00
//   round starts late and crosses midnight, so a date escape with the new
//   day falls in the middle of the round, and the rounds after it start
//   when the previous one is done.
// Guards now and then touch a checkpoint twice, seconds apart.
//
// Even if every touch were doubled the stream would stay below 5 KB, well
// within a DS1996's 8160 data bytes and the 9800 decoded bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "scenario/patrol_encoder.h"

namespace kwsim {

// The readers' data after the night that begins on the evening of `evening`
// (its time of day is ignored). Throws std::invalid_argument for an evening
// before 1899-12-30 or one whose next morning is no date-time.
std::vector<ReaderRound> demoRounds(double evening, uint64_t seed);

}  // namespace kwsim
