// Fictional stations, made from their number alone, so that anyone can
// tell which call record n of a generated disc holds.
//
// Station n (from 0) is n written in mixed radix, least significant first:
// the prefix (10 choices: K, N, W, AA, KA, KB, KC, KD, NA, WA), then the
// third, second and first suffix letter (A to Z each), then the digit
// (0 to 9). Station 0 is K0AAA, station 1 N0AAA, station 10 K0AAB,
// station 260 K0ABA. The stations come out in record order, so station n
// is record n of a disc of any count.
#pragma once

#include <cstdint>

#include "tools/calldb/station.h"

constexpr std::uint32_t kGeneratedMax = 10 * 26 * 26 * 26 * 10;  // 1,757,600

// The station numbered n (n below kGeneratedMax).
Station GeneratedStation(std::uint32_t n);
