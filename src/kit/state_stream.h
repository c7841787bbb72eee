// The state and kit stream: one self-contained byte stream holding all
// parameter values, the pattern with its locks and the audio of every pad.
#pragma once
#include <cstdint>

#include "engine/engine.h"
#include "kit/byte_stream.h"

namespace quor {

inline constexpr char kStateMagic[8] = {'Q', 'U', 'O', 'R', 'S', '0', '3', '\0'};
inline constexpr std::int32_t kStateVersion = 3;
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
