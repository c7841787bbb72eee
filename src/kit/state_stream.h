// The state and kit stream: one self-contained byte stream holding all
// parameter values, the pattern with its locks and the audio of every pad.
//
// Layout (little-endian, no padding), version 4:
//   magic        8 bytes  "QUORS03\0" (the same in every version)
//   version      int32    4
//   parameters   462 x float32, ids 0..461, normalized, each in [0, 1]
//   pattern      16 pads x 64 steps x 28 words: on, lock mask, ratchets,
//                chance, then 24 lock values (the step clipboard's order)
//   pads         16 records: uint32 frame count (0: empty pad, nothing
//                follows), float64 rate, 128-byte name, frames x 2 float32
//   extension    uint32 n, then n x float32: the values of ids 462 on
//                (462..477 the pads' "Output", 478..493 their "Choke group",
//                494..509 their "Round robin", 510 "Swing"); an id the
//                stream gives no value keeps its default, and a count above
//                what the reader knows is refused. Later additions of
//                version 4 append their values to this list (raising n) or
//                sections after it; a section is present exactly when n
//                reaches the count of the version that brought it.
//   layers       when n >= 49: per pad, uint32 layer count L (0 for an empty
//                pad, else 1..8), then L x (uint8 lowest, uint8 highest
//                MIDI velocity, 1..127, lowest <= highest), then L - 1 pad
//                records as above (never empty) for layers 2..L. The body's
//                pad record is always layer 1, so a reader of the body alone
//                still gets every pad's first layer. Without the section
//                (n < 49) every pad has its one layer over 1..127.
// The size limit kMaxStateAudioBytes counts every layer's frames.
// Version 3 is the same without the extension: every pad on "Main", one
// layer per pad, the new settings at their defaults. The writer always
// writes version 4 with n = 49; the reader takes 3 and 4.
#pragma once
#include <cstdint>

#include "engine/engine.h"
#include "kit/byte_stream.h"

namespace quor {

inline constexpr char kStateMagic[8] = {'Q', 'U', 'O', 'R', 'S', '0', '3', '\0'};
inline constexpr std::int32_t kStateVersion = 4;
inline constexpr std::int32_t kStreamChunkBytes = 1048576;
inline constexpr std::uint64_t kMaxStateAudioBytes = 536870912;  // 512 MiB of frame data

// [ui-thread] Writes the state at the stream's position; false when the
// stream is null or any write fails.
bool writeState(Engine& engine, ByteStream* stream);
// [ui-thread] Reads and validates a whole stream privately, then commits it;
// false (and nothing changed) when the stream is refused. A refusal is
// explained in `reason` (one line, cut to reasonBytes) when it is not null.
bool readState(Engine& engine, ByteStream* stream, char* reason = nullptr, int reasonBytes = 0);

}  // namespace quor
