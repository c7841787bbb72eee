#include "kit/sample_loading.h"

#include <cstdio>

#include "engine/sample_slots.h"
#include "samples/decoder.h"
#include "kit/state_stream.h"
#include "params/number_text.h"

namespace quor {

namespace {

constexpr int kDecodeMessageBytes = 256;

void setStatus(char* status, const char* text) { std::snprintf(status, kStatusTextBytes, "%s", text); }

const char* readFailureText(FileReadResult result) {
  switch (result) {
    case FileReadResult::kOpenFailed:
      return "Could not open this file.";
    case FileReadResult::kNotRegularFile:
      return kUnsupportedFileMessage;
    case FileReadResult::kSizeRefused:
      return "Audio file too large or invalid. Maximum file size: 256 MB.";
    case FileReadResult::kNoMemory:
      return "Not enough memory to load the file.";
    case FileReadResult::kShortRead:
    case FileReadResult::kOk:
      break;
  }
  return "Could not read the complete file.";
}

// Frame bytes the kit would hold with `frameCount` frames in `pad`, counting
// the other fifteen pads; the sample about to be replaced does not count.
std::uint64_t kitFrameBytesWith(const Engine& engine, int pad, std::uint32_t frameCount) {
  std::uint64_t total = 8ull * frameCount;
  for (int other = 0; other < kNumPads; ++other) {
    if (other == pad) continue;
    if (const Sample* sample = engine.sampleSlots[other].load()) total += 8ull * sample->frameCount;
  }
  return total;
}

}  // namespace

bool loadSampleFile(Engine& engine, int pad, const PathChar* path, char status[kStatusTextBytes]) {
  status[0] = '\0';
  if (pad < 0 || pad >= kNumPads || !path) return false;

  FileBytes bytes{};
  const FileReadResult read = readWholeFile(path, kMinSampleFileBytes, kMaxSampleFileBytes, &bytes);
  if (read != FileReadResult::kOk) {
    setStatus(status, readFailureText(read));
    return false;
  }
  char message[kDecodeMessageBytes] = {};
  Sample* sample = decodeAudioFile(bytes.data, bytes.size, message);
  freeFileBytes(bytes);
  if (!sample) {
    setStatus(status, message);
    return false;
  }
  if (kitFrameBytesWith(engine, pad, sample->frameCount) > kMaxStateAudioBytes) {
    freeSample(sample);
    setStatus(status, "The kit's embedded audio would exceed 512 MB. This sample was not loaded.");
    return false;
  }

  pathFileNameUtf8(path, sample->name, kSampleNameBytes);
  const double seconds = static_cast<double>(sample->frameCount) / sample->sampleRate;
  char duration[32];
  formatFixed(duration, sizeof duration, seconds, 2);
  std::snprintf(status, kStatusTextBytes, "Loaded pad %02d: %s  |  %s seconds", pad + 1, sample->name, duration);
  publishSample(engine, pad, sample);
  return true;
}

}  // namespace quor
