// The state and kit stream. The writer streams straight from the engine; the
// reader validates the whole stream into a private loading area and only
// then commits, so a refused stream leaves parameters, pattern and samples
// exactly as they were.
#include "kit/state_stream.h"

#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/sample_slots.h"
#include "params/number_text.h"
#include "sequencer/pattern_edit.h"

namespace quor {

static_assert(std::endian::native == std::endian::little, "the stream is little-endian and copied as stored");

namespace {

// The parameter values of the version-3 body (ids 0..461), and those of
// the version-4 extension after it.
constexpr int kNumVersion3Params = static_cast<int>(kFirstPadOutputParam);
constexpr int kNumExtensionParams = kNumParams - kNumVersion3Params;
constexpr int kStepRecordWords = kStepCellWords;  // 28 in every stored stream
constexpr int kNumStepRecords = kNumPads * kStepsPerPad;

// A step record in the stream has the word order of the step clipboard
// (chance and ratchets before the lock values), not StepCell's.
using StepRecord = StepClipboard;
static_assert(sizeof(StepRecord) == kStepRecordWords * 4);

// The extension's value count from which the layer section follows it.
constexpr std::uint32_t kLayerSectionFromCount = static_cast<std::uint32_t>(kParamSwing + 1 - kFirstPadOutputParam);
static_assert(kLayerSectionFromCount == static_cast<std::uint32_t>(kNumExtensionParams));

struct LoadingArea {
  float params[kNumParams];
  StepRecord steps[kNumStepRecords];
  // samples[pad] is the pad's record of the body, its first layer; once
  // the stream is read in full, a pad of several layers has its layered
  // record there instead.
  Sample* samples[kNumPads];
  Sample* layers[kNumPads][kMaxLayers];  // layers 2.. of each pad (index 0 unused)
  std::int32_t layerCount[kNumPads];
  std::uint8_t velocityLow[kNumPads][kMaxLayers];
  std::uint8_t velocityHigh[kNumPads][kMaxLayers];
};

// One field moved under the transfer rule: calls of at most
// kStreamChunkBytes, short transfers continued, and any error, a count of 0
// or a count above the request failing the whole field. `progress` sees the
// number of bytes of the field that are complete after every call.
template <bool kWrite, typename Progress>
bool transferField(ByteStream* stream, void* data, std::size_t size, Progress&& progress) {
  auto* bytes = static_cast<std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < size) {
    const std::size_t remaining = size - done;
    const auto request = static_cast<std::int32_t>(
        remaining < static_cast<std::size_t>(kStreamChunkBytes) ? remaining : static_cast<std::size_t>(kStreamChunkBytes));
    const std::int32_t moved = kWrite ? stream->write(bytes + done, request) : stream->read(bytes + done, request);
    if (moved <= 0 || moved > request) return false;
    done += static_cast<std::size_t>(moved);
    if (!progress(done)) return false;
  }
  return true;
}

constexpr auto kNoProgress = [](std::size_t) { return true; };

bool writeField(ByteStream* stream, const void* data, std::size_t size) {
  return transferField<true>(stream, const_cast<void*>(data), size, kNoProgress);
}

bool readField(ByteStream* stream, void* data, std::size_t size) {
  return transferField<false>(stream, data, size, kNoProgress);
}

template <typename T>
bool writeValue(ByteStream* stream, T value) {
  return writeField(stream, &value, sizeof value);
}

template <typename T>
bool readValue(ByteStream* stream, T& value) {
  return readField(stream, &value, sizeof value);
}

// Within [lo, hi]; NaN fails every comparison and infinities lie outside.
bool inRange(float value, float lo, float hi) { return value >= lo && value <= hi; }

float clampTo(float value, float lo, float hi) { return value < lo ? lo : (value > hi ? hi : value); }

// Stream form of a normalized value. Stored values are always in [0, 1];
// anything else is written as a value the reader accepts, so every stream
// this writer produces can be read back.
float streamNormalized(float value) { return value >= 0.0f ? (value <= 1.0f ? value : 1.0f) : 0.0f; }

// The cell in stream word order. Ratchets and chance keep their meaning:
// ratchets act clamped to 1..4 and 0 or less defers to the pad, a chance
// above 1 always plays, and any negative chance (or NaN) defers to the pad.
StepRecord streamRecord(const StepCell& cell) {
  StepRecord record;
  record.on = cell.on.load(kRelaxed);
  record.lockMask = cell.lockMask.load(kRelaxed);
  const std::int32_t ratchets = cell.ratchets.load(kRelaxed);
  record.ratchets = ratchets < 0 ? 0 : (ratchets > 4 ? 4 : ratchets);
  const float chance = cell.chance.load(kRelaxed);
  record.chance = chance >= 0.0f ? (chance <= 1.0f ? chance : 1.0f) : (chance >= -1.0f ? chance : -1.0f);
  for (int k = 0; k < kNumLockableParams; ++k) record.lockValues[k] = streamNormalized(cell.lockValues[k].load(kRelaxed));
  return record;
}

bool validStepRecord(const StepRecord& record) {
  if (static_cast<std::uint32_t>(record.ratchets) > 4) return false;
  if (!inRange(record.chance, -1.0f, 1.0f)) return false;
  for (float value : record.lockValues) {
    if (!inRange(value, 0.0f, 1.0f)) return false;
  }
  return true;
}

// Frame bytes of the filled slots; the caller keeps the slots alive.
std::uint64_t slotFrameBytes(const Engine& engine) {
  std::uint64_t total = 0;
  for (const auto& slot : engine.sampleSlots) {
    if (const Sample* sample = slot.load()) total += 8ull * layerFrameTotal(*sample);
  }
  return total;
}

bool writePadRecord(ByteStream* stream, const Sample& sample) {
  if (!writeValue(stream, sample.frameCount)) return false;
  if (!writeValue(stream, sample.sampleRate)) return false;
  if (!writeField(stream, sample.name, kSampleNameBytes)) return false;
  return writeField(stream, sample.frames, 8ull * sample.frameCount);
}

// The body's pad records: each pad's first layer.
bool writeSamples(Engine& engine, ByteStream* stream) {
  for (const auto& slot : engine.sampleSlots) {
    const Sample* sample = slot.load();
    if (!sample) {
      if (!writeValue<std::uint32_t>(stream, 0)) return false;
      continue;
    }
    if (!writePadRecord(stream, *layerSample(*sample, 0))) return false;
  }
  return true;
}

// The layer section: per pad its layer count, every layer's range, then
// the records of the layers after the first.
bool writeLayers(Engine& engine, ByteStream* stream) {
  for (const auto& slot : engine.sampleSlots) {
    const Sample* sample = slot.load();
    const int count = sample ? layerCountOf(*sample) : 0;
    if (!writeValue(stream, static_cast<std::uint32_t>(count))) return false;
    for (int i = 0; i < count; ++i) {
      if (!writeValue(stream, static_cast<std::uint8_t>(layerLow(*sample, i)))) return false;
      if (!writeValue(stream, static_cast<std::uint8_t>(layerHigh(*sample, i)))) return false;
    }
    for (int i = 1; i < count; ++i) {
      if (!writePadRecord(stream, *layerSample(*sample, i))) return false;
    }
  }
  return true;
}

// Magnitude bits of 8.0f: a value whose magnitude bits are above this is
// either beyond the clamp or not finite (all exponent bits set).
constexpr std::uint32_t kEightBits = 0x41000000u;
constexpr std::uint32_t kExponentBits = 0x7F800000u;

// The exact rule for one stretch: false on a value that is not finite,
// otherwise every value clamped to [-8, 8].
bool checkAndClampSlow(float* values, std::size_t first, std::size_t last) {
  for (std::size_t i = first; i < last; ++i) {
    std::uint32_t bits;
    std::memcpy(&bits, &values[i], 4);
    if ((bits & kExponentBits) == kExponentBits) return false;
    const float v = values[i];
    values[i] = v < -8.0f ? -8.0f : (v > 8.0f ? 8.0f : v);
  }
  return true;
}

// Checks values [first, last) of freshly read frames and clamps them to
// [-8, 8]. Frames almost always lie within the clamp already, so blocks are
// first tested with loads only; a block is rewritten only when one of its
// magnitudes exceeds 8 or is not finite. Values within the clamp (signed
// zeros included) are never touched, so they stay bit for bit.
bool checkAndClampFrames(float* values, std::size_t first, std::size_t last) {
  std::size_t i = first;
#if defined(__SSE2__)
  constexpr std::size_t kBlock = 16;
  const __m128i magnitude = _mm_set1_epi32(0x7FFFFFFF);
  const __m128i eight = _mm_set1_epi32(static_cast<int>(kEightBits));
  for (; i + kBlock <= last; i += kBlock) {
    const auto* block = reinterpret_cast<const __m128i*>(values + i);
    const __m128i a = _mm_cmpgt_epi32(_mm_and_si128(_mm_loadu_si128(block), magnitude), eight);
    const __m128i b = _mm_cmpgt_epi32(_mm_and_si128(_mm_loadu_si128(block + 1), magnitude), eight);
    const __m128i c = _mm_cmpgt_epi32(_mm_and_si128(_mm_loadu_si128(block + 2), magnitude), eight);
    const __m128i d = _mm_cmpgt_epi32(_mm_and_si128(_mm_loadu_si128(block + 3), magnitude), eight);
    const __m128i any = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
    if (_mm_movemask_epi8(any) != 0 && !checkAndClampSlow(values, i, i + kBlock)) return false;
  }
#endif
  for (; i < last; ++i) {
    std::uint32_t bits;
    std::memcpy(&bits, &values[i], 4);
    if ((bits & 0x7FFFFFFFu) > kEightBits && !checkAndClampSlow(values, i, i + 1)) return false;
  }
  return true;
}

bool readFrames(ByteStream* stream, Sample& sample) {
  std::size_t checked = 0;
  return transferField<false>(stream, sample.frames, 8ull * sample.frameCount, [&](std::size_t done) {
    const std::size_t complete = done / 4;
    const bool ok = checkAndClampFrames(sample.frames, checked, complete);
    checked = complete;
    return ok;
  });
}

// Where the reader explains a refusal: a fixed-size text, or nowhere.
struct Refusal {
  char* text;
  int capacity;

  // Always false, so that a refusal reads `return refuse("...", ...)`.
  bool operator()(const char* format, ...) const __attribute__((format(printf, 2, 3))) {
    if (!text || capacity <= 0) return false;
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(text, static_cast<std::size_t>(capacity), format, args);
    va_end(args);
    return false;
  }
};

// Reads one pad record into `into` (null for an empty record, which only
// the body's records may be); false refuses the stream.
bool readPadRecord(ByteStream* stream, Sample*& into, int pad, bool mayBeEmpty, std::uint64_t& frameBytes,
                   const Refusal& refuse) {
  const int shown = pad + 1;
  std::uint32_t frameCount = 0;
  if (!readValue(stream, frameCount)) return refuse("the stream ends before the record of pad %d", shown);
  if (frameCount == 0 && mayBeEmpty) return true;
  double rate = 0.0;
  if (!readValue(stream, rate)) return refuse("the stream ends inside the record of pad %d", shown);
  frameBytes += 8ull * frameCount;
  if (frameBytes > kMaxStateAudioBytes) {
    return refuse("pad %d takes the kit's audio past %llu bytes", shown,
                  static_cast<unsigned long long>(kMaxStateAudioBytes));
  }
  if (frameCount < kMinSampleFrames || frameCount > kMaxSampleFrames) {
    return refuse("pad %d has %lu frames (allowed: %lu to %lu)", shown, static_cast<unsigned long>(frameCount),
                  static_cast<unsigned long>(kMinSampleFrames), static_cast<unsigned long>(kMaxSampleFrames));
  }
  if (!std::isfinite(rate) || rate > kMaxSampleRate || rate < kMinSampleRate) {
    char number[64];
    return refuse("pad %d has a sample rate of %s Hz (allowed: 8000 to 192000)", shown, formatGeneral(number, sizeof number, rate));
  }
  // Every frame is overwritten by the stream or the sample is freed.
  Sample* sample = createSampleForOverwrite(frameCount, rate);
  if (!sample) return refuse("not enough memory for the sample of pad %d", shown);
  into = sample;
  if (!readField(stream, sample->name, kSampleNameBytes)) return refuse("the stream ends inside the record of pad %d", shown);
  sample->name[kSampleNameBytes - 1] = '\0';
  if (!readFrames(stream, *sample)) {
    return refuse("the audio of pad %d is cut short or holds a value that is not a finite number", shown);
  }
  return true;
}

// The extension of version 4: the count of parameter values that follow,
// then the values of ids 462 on. Ids that a stream gives no value take
// their defaults.
bool readExtension(ByteStream* stream, LoadingArea& area, std::uint32_t& count, const Refusal& refuse) {
  if (!readValue(stream, count)) return refuse("the stream ends before the pads' output settings");
  if (count > static_cast<std::uint32_t>(kNumExtensionParams)) {
    return refuse("the stream holds %lu further parameter values (this version knows %d)",
                  static_cast<unsigned long>(count), kNumExtensionParams);
  }
  for (std::uint32_t n = 0; n < count; ++n) {
    const int id = static_cast<int>(kFirstPadOutputParam + n);
    float& value = area.params[id];
    if (!readValue(stream, value)) return refuse("the stream ends inside the pads' output settings");
    if (!inRange(value, 0.0f, 1.0f)) return refuse("parameter %d has the value %g (allowed: 0 to 1)", id, static_cast<double>(value));
  }
  return true;
}

// The layer section (after an extension of at least kLayerSectionFromCount
// values): per pad the layer count (0 exactly for an empty pad, else 1..8),
// the ranges, then the records of layers 2 on.
bool readLayers(ByteStream* stream, LoadingArea& area, std::uint64_t& frameBytes, const Refusal& refuse) {
  for (int pad = 0; pad < kNumPads; ++pad) {
    const int shown = pad + 1;
    std::uint32_t count = 0;
    if (!readValue(stream, count)) return refuse("the stream ends before the layers of pad %d", shown);
    const bool empty = area.samples[pad] == nullptr;
    if (empty ? count != 0 : (count < 1 || count > static_cast<std::uint32_t>(kMaxLayers))) {
      return refuse("pad %d has %lu layers (allowed: %s)", shown, static_cast<unsigned long>(count),
                    empty ? "0 for an empty pad" : "1 to 8");
    }
    area.layerCount[pad] = static_cast<std::int32_t>(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint8_t& low = area.velocityLow[pad][i];
      std::uint8_t& high = area.velocityHigh[pad][i];
      if (!readValue(stream, low) || !readValue(stream, high)) return refuse("the stream ends inside the layers of pad %d", shown);
      if (low < kMinLayerVelocity || high > kMaxLayerVelocity || low > high) {
        return refuse("layer %lu of pad %d has the velocities %d to %d (allowed: 1 to 127, lowest first)",
                      static_cast<unsigned long>(i + 1), shown, low, high);
      }
    }
    for (std::uint32_t i = 1; i < count; ++i) {
      if (!readPadRecord(stream, area.layers[pad][i], pad, false, frameBytes, refuse)) return false;
    }
  }
  return true;
}

bool readIntoArea(ByteStream* stream, std::int32_t version, LoadingArea& area, const Refusal& refuse) {
  for (int id = kNumVersion3Params; id < kNumParams; ++id) area.params[id] = defaultNormalizedValue(static_cast<ParamId>(id));
  for (int id = 0; id < kNumVersion3Params; ++id) {
    float& value = area.params[id];
    if (!readValue(stream, value)) return refuse("the stream ends inside the parameter values");
    char number[64];
    if (!inRange(value, 0.0f, 1.0f)) {
      return refuse("parameter %d has the value %s (allowed: 0 to 1)", id, formatGeneral(number, sizeof number, static_cast<double>(value)));
    }
  }
  for (int index = 0; index < kNumStepRecords; ++index) {
    StepRecord& record = area.steps[index];
    if (!readValue(stream, record)) return refuse("the stream ends inside the pattern");
    if (!validStepRecord(record)) {
      return refuse("pad %d step %d holds a ratchet count, chance or lock value out of range", index / kStepsPerPad + 1,
                    index % kStepsPerPad + 1);
    }
  }
  std::uint64_t frameBytes = 0;
  for (int pad = 0; pad < kNumPads; ++pad) {
    if (!readPadRecord(stream, area.samples[pad], pad, true, frameBytes, refuse)) return false;
  }
  if (version < 4) return true;
  std::uint32_t extensionCount = 0;
  if (!readExtension(stream, area, extensionCount, refuse)) return false;
  if (extensionCount < kLayerSectionFromCount) return true;
  return readLayers(stream, area, frameBytes, refuse);
}

// Turns every pad of several layers into its layered record; false when
// memory runs out (the area still holds every sample it read).
bool buildLayeredPads(LoadingArea& area) {
  for (int pad = 0; pad < kNumPads; ++pad) {
    const int count = area.layerCount[pad];
    if (count < 2) continue;
    LayerSpec specs[kMaxLayers];
    for (int i = 0; i < count; ++i) {
      specs[i] = {i == 0 ? area.samples[pad] : area.layers[pad][i], area.velocityLow[pad][i], area.velocityHigh[pad][i]};
    }
    Sample* head = createLayeredSample(specs, count);
    if (!head) return false;
    // The area's references move into the record.
    for (int i = 0; i < count; ++i) specs[i].sample->refCount.fetch_sub(1);
    for (int i = 1; i < count; ++i) area.layers[pad][i] = nullptr;
    area.samples[pad] = head;
  }
  return true;
}

void commit(Engine& engine, LoadingArea& area) {
  engine.panicRequest.store(1);
  for (int id = 0; id < kNumParams; ++id) storeParam(engine, static_cast<ParamId>(id), clampTo(area.params[id], 0.0f, 1.0f));
  for (int pad = 0; pad < kNumPads; ++pad) {
    for (int step = 0; step < kStepsPerPad; ++step) {
      pasteStepCell(engine.pattern.cells[pad][step], area.steps[pad * kStepsPerPad + step]);
    }
    publishSample(engine, pad, area.samples[pad]);
    area.samples[pad] = nullptr;
  }
}

}  // namespace

bool writeState(Engine& engine, ByteStream* stream) {
  if (!stream) return false;
  // A state the reader would refuse is never started: check before the first byte.
  engine.audioInUse.fetch_add(1);
  const std::uint64_t frameBytes = slotFrameBytes(engine);
  engine.audioInUse.fetch_sub(1);
  if (frameBytes > kMaxStateAudioBytes) return false;

  if (!writeField(stream, kStateMagic, sizeof kStateMagic)) return false;
  if (!writeValue(stream, kStateVersion)) return false;
  for (int id = 0; id < kNumVersion3Params; ++id) {
    if (!writeValue(stream, streamNormalized(loadParam(engine, static_cast<ParamId>(id))))) return false;
  }
  for (const auto& row : engine.pattern.cells) {
    for (const StepCell& cell : row) {
      if (!writeValue(stream, streamRecord(cell))) return false;
    }
  }
  engine.audioInUse.fetch_add(1);
  const bool written = writeSamples(engine, stream);
  engine.audioInUse.fetch_sub(1);
  if (!written) return false;
  if (!writeValue(stream, static_cast<std::uint32_t>(kNumExtensionParams))) return false;
  for (int id = kNumVersion3Params; id < kNumParams; ++id) {
    if (!writeValue(stream, streamNormalized(loadParam(engine, static_cast<ParamId>(id))))) return false;
  }
  engine.audioInUse.fetch_add(1);
  const bool layersWritten = writeLayers(engine, stream);
  engine.audioInUse.fetch_sub(1);
  return layersWritten;
}

bool readState(Engine& engine, ByteStream* stream, char* reason, int reasonBytes) {
  const Refusal refuse{reason, reasonBytes};
  if (!stream) return refuse("no stream");
  char magic[sizeof kStateMagic];
  if (!readField(stream, magic, sizeof magic)) return refuse("the stream is too short to be a kit");
  if (std::memcmp(magic, kStateMagic, 7) != 0) return refuse("not a Quor Sampler 16 kit (the stream does not start with QUORS03)");
  std::int32_t version = 0;
  if (!readValue(stream, version)) return refuse("the stream is too short to be a kit");
  if (version != 3 && version != kStateVersion) {
    return refuse("stream version %d (versions 3 and 4 are read)", static_cast<int>(version));
  }

  auto* area = static_cast<LoadingArea*>(std::calloc(1, sizeof(LoadingArea)));
  if (!area) return refuse("not enough memory to read the kit");
  bool valid = readIntoArea(stream, version, *area, refuse);
  if (valid && !buildLayeredPads(*area)) valid = refuse("not enough memory for the layers of the kit");
  if (valid) commit(engine, *area);
  for (Sample* sample : area->samples) freeSample(sample);
  for (auto& row : area->layers) {
    for (Sample* sample : row) freeSample(sample);
  }
  std::free(area);
  return valid;
}

}  // namespace quor
