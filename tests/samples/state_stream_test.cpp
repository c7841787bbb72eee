/*
 * Checks writeState and readState against the exact byte layout of a saved kit and against streams
 * that are patched, cut, slow or faulty. The fixture fills two engines from different seeds and
 * writes the first to bytes; tests alter those bytes and read them into the second. Snapshots hold
 * values as raw bits, so a round trip is compared bit for bit, and a refused read must leave even
 * the sample pointers as they were. Offsets come from the constants at the top, and pad records
 * are found by walking over the ones before them. Small stream classes supply faults and very
 * large kits without real files.
 */
#include "kit/state_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "direct/memory_byte_stream.h"
#include "engine/sample_slots.h"

namespace {

using quor::Engine;
using quor::Sample;
using quor::StepCell;
using MemoryStream = quor::direct::MemoryByteStream;

// The version-3 body of an empty kit, the version-4 extension after the
// pads (a count and the values of ids 462..510) and the layer section (a
// layer count per pad, and a range per layer).
constexpr std::size_t kEmptyBodyBytes = 116612;
// A 4-byte count and 510 - 462 + 1 = 49 floats, 200 bytes.
constexpr std::size_t kExtensionBytes = 4 + 4 * 49;
constexpr std::size_t kEmptyLayerBytes = 4 * 16;
// Lowest and highest velocity, one byte each.
constexpr std::size_t kRangeBytes = 2;
// 116612 + 200 + 64 = 116876 bytes.
constexpr std::size_t kEmptyStateBytes = kEmptyBodyBytes + kExtensionBytes + kEmptyLayerBytes;
// The layer section of the kit of fillEngine: pads 3, 7 and 15 have a layer each.
constexpr std::size_t kFilledLayerBytes = kEmptyLayerBytes + 3 * kRangeBytes;
// Follows 8 magic bytes and the 4-byte version.
constexpr std::size_t kParamsOffset = 12;
// 12 + 4 * 462: the body holds the parameters with ids 0..461, and the later ids live in the
// extension.
constexpr std::size_t kPatternOffset = 1860;
// 28 words of 4 bytes: on, lock mask, ratchets, chance and 24 lock values.
constexpr std::size_t kStepRecordBytes = 112;
// 1860 + 16 pads * 64 steps * 112 bytes. Sixteen empty pad records of 4 bytes then end the empty
// body at 116612.
constexpr std::size_t kPadsOffset = 116548;
// 4 + 8 + 128 bytes.
constexpr std::size_t kPadHeaderBytes = 140;  // count, rate and name
// A filled pad record replaces the 4-byte empty one.
constexpr std::size_t kFilledPadExtraBytes = kPadHeaderBytes - 4;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

using quor::EnginePtr;
EnginePtr makeEngine() { return quor::newEngine(); }

Sample* makeSample(std::uint32_t frames, double rate, const char* name, float seed) {
  Sample* sample = quor::createSample(frames, rate);
  std::snprintf(sample->name, sizeof sample->name, "%s", name);
  // The factor 7.5 keeps the values inside the reader's -8..8, so they pass through without being
  // clamped and a round trip can be exact.
  for (std::uint32_t i = 0; i < 2 * frames; ++i) sample->frames[i] = std::sin(seed + 0.37f * static_cast<float>(i)) * 7.5f;
  return sample;
}

// A kit that exercises every kind of value: parameters over the whole range,
// steps with locks, chance and ratchets, and samples with edge values.
void fillEngine(Engine& engine, float seed) {
  for (int id = 0; id < quor::kNumParams; ++id) {
    // fmod keeps the value in 0..1, the range the reader accepts. The two stores after the loop
    // put the exact limits on the first and last parameter of the body.
    quor::storeParam(engine, static_cast<quor::ParamId>(id), std::fmod(seed + 0.013f * static_cast<float>(id), 1.0f));
  }
  quor::storeParam(engine, 0, 0.0f);
  quor::storeParam(engine, 461, 1.0f);
  for (int pad = 0; pad < quor::kNumPads; ++pad) {
    // The start differs between neighbouring pads, so steps read into the wrong pad would show:
    // pad 0 uses 0, 5, 10 and so on, pad 1 uses 1, 6, 11.
    for (int step = pad % 3; step < quor::kStepsPerPad; step += 5) {
      StepCell& cell = engine.pattern.cells[pad][step];
      cell.on.store(1);
      // The pattern lies within the low 24 bits, one per lockable parameter, and a right shift
      // keeps it there. Higher bits would be cleared by the reader and spoil the round trip.
      cell.lockMask.store(0x00A5A5A5u >> (step % 7));
      // Steps advance by 5, so step % 5 stays the same within a pad and equals pad % 3: the values
      // are 0, 1 and 2.
      cell.ratchets.store(step % 5);
      // -1 defers to the pad; the other steps get 1/3, 2/3 or 1.
      cell.chance.store(step % 4 == 0 ? -1.0f : static_cast<float>(step % 4) / 3.0f);
      for (int k = 0; k < quor::kNumLockableParams; ++k) cell.lockValues[k].store(std::fmod(seed * static_cast<float>(k + step), 1.0f));
    }
  }
  Sample* edges = makeSample(6, 44100.0, "kick.wav", seed);
  // Twelve floats for six frames: both zeros, the limits of 8 either way, and 1e-40, which is
  // below the smallest normal float and would be lost if denormals were flushed to zero.
  const float edgeValues[12] = {-0.0f, 0.0f, 8.0f, -8.0f, 1e-40f, -1e-40f, 0.5f, -1.0f, 7.99999f, 1.0f, 0.25f, -0.125f};
  std::memcpy(edges->frames, edgeValues, sizeof edgeValues);
  quor::publishSample(engine, 3, edges);
  quor::publishSample(engine, 7, makeSample(2, 8000.0, "shortest", seed));
  // 127 characters and the terminator fill the name field to its last byte.
  std::string longName(127, 'n');
  quor::publishSample(engine, 15, makeSample(300, 96000.5, longName.c_str(), seed));
}

// Everything readState may replace, as raw bits.
struct Snapshot {
  // Bits instead of floats, because 0.0f == -0.0f would hide a lost sign and a NaN would not equal
  // itself.
  std::vector<std::uint32_t> params;
  std::vector<std::uint32_t> cells;  // 28 words per cell in memory order
  struct Pad {
    // Used for comparison only. After a successful read the sample it points to may be gone.
    const Sample* pointer = nullptr;
    std::uint32_t frameCount = 0;
    std::uint64_t rateBits = 0;
    std::string name;
    std::vector<std::uint32_t> frames;
  } pads[quor::kNumPads];
};

// Copies values, so the result stays usable after the engine changes. The words of a cell are
// pushed in the order on, mask, locks, chance, ratchets, which is not the order of the stream;
// FieldsSitAtTheirOffsets checks that one.
Snapshot snapshot(const Engine& engine) {
  Snapshot s;
  for (const auto& value : engine.params) s.params.push_back(std::bit_cast<std::uint32_t>(value.load()));
  for (const auto& row : engine.pattern.cells) {
    for (const StepCell& cell : row) {
      s.cells.push_back(static_cast<std::uint32_t>(cell.on.load()));
      s.cells.push_back(cell.lockMask.load());
      for (const auto& v : cell.lockValues) s.cells.push_back(std::bit_cast<std::uint32_t>(v.load()));
      s.cells.push_back(std::bit_cast<std::uint32_t>(cell.chance.load()));
      s.cells.push_back(static_cast<std::uint32_t>(cell.ratchets.load()));
    }
  }
  for (int pad = 0; pad < quor::kNumPads; ++pad) {
    const Sample* sample = engine.sampleSlots[pad].load();
    Snapshot::Pad& p = s.pads[pad];
    p.pointer = sample;
    if (!sample) continue;
    p.frameCount = sample->frameCount;
    p.rateBits = std::bit_cast<std::uint64_t>(sample->sampleRate);
    // Takes the whole 128-byte field and not just the text, since the stream carries the bytes
    // behind the terminator too.
    p.name.assign(sample->name, sizeof sample->name);
    p.frames.resize(2 * static_cast<std::size_t>(sample->frameCount));
    std::memcpy(p.frames.data(), sample->frames, 4 * p.frames.size());
  }
  return s;
}

void expectSameContent(const Snapshot& a, const Snapshot& b) {
  EXPECT_EQ(a.params, b.params);
  EXPECT_EQ(a.cells, b.cells);
  for (int pad = 0; pad < quor::kNumPads; ++pad) {
    SCOPED_TRACE(pad);
    // Compares only whether a sample is there: one read from a stream is a new object with its own
    // address.
    EXPECT_EQ(a.pads[pad].pointer == nullptr, b.pads[pad].pointer == nullptr);
    EXPECT_EQ(a.pads[pad].frameCount, b.pads[pad].frameCount);
    EXPECT_EQ(a.pads[pad].rateBits, b.pads[pad].rateBits);
    EXPECT_EQ(a.pads[pad].name, b.pads[pad].name);
    EXPECT_EQ(a.pads[pad].frames, b.pads[pad].frames);
  }
}

// Stricter than expectSameContent: replacing a sample with an equal copy also counts as a change.
// The engine must have had no panic request when the snapshot was taken, because the flag is
// expected to be 0.
void expectUnchanged(const Snapshot& before, const Engine& engine) {
  const Snapshot after = snapshot(engine);
  expectSameContent(before, after);
  for (int pad = 0; pad < quor::kNumPads; ++pad) EXPECT_EQ(before.pads[pad].pointer, after.pads[pad].pointer) << pad;
  EXPECT_EQ(engine.retiredSamples, nullptr);
  EXPECT_EQ(engine.panicRequest.load(), 0);
}

// A failed write is reported but does not stop the test; the bytes written up to then are
// returned.
std::vector<std::uint8_t> writeToBytes(Engine& engine) {
  MemoryStream stream;
  EXPECT_TRUE(quor::writeState(engine, &stream));
  return stream.bytes();
}

// Copies through memcpy because fields need not be aligned: the rate of pad 3, for example, is a
// double at 116564, which is not a multiple of 8. The caller has to keep the offset within the
// bytes.
template <typename T>
T readAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// Overwrites in place and does not grow the vector. The template argument decides how many bytes
// change.
template <typename T>
void writeAt(std::vector<std::uint8_t>& bytes, std::size_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// Pad 1, step 1 is record 64 * 1 + 1 = 65 and starts at 1860 + 65 * 112 = 9140.
std::size_t stepOffset(int pad, int step) {
  return kPatternOffset + static_cast<std::size_t>(64 * pad + step) * kStepRecordBytes;
}

// The state written by fillEngine(…, 0.3): pads 3, 7 and 15 are filled.
class StateStream : public ::testing::Test {
 protected:
  void SetUp() override {
    source = makeEngine();
    fillEngine(*source, 0.3f);
    bytes = writeToBytes(*source);
    target = makeEngine();
    // A different seed, so that a read which reports success without storing anything cannot pass
    // for a round trip.
    fillEngine(*target, 0.7f);
    before = snapshot(*target);
  }

  // Offset of pad record `pad` in `bytes`.
  std::size_t padOffset(int pad) const {
    // Record lengths depend on the frame counts, so the earlier records are walked. Pad 3 with 6
    // frames takes 140 + 48 = 188 bytes, which puts pad 7 at 116548 + 12 + 188 + 12 = 116760.
    // Counts are read from `bytes`, so a patched count moves the offsets that follow.
    std::size_t offset = kPadsOffset;
    for (int p = 0; p < pad; ++p) {
      const auto frames = readAt<std::uint32_t>(bytes, offset);
      offset += frames == 0 ? 4 : kPadHeaderBytes + 8ull * frames;
    }
    return offset;
  }

  // Takes the stream by value, so the caller's bytes survive for further reads.
  bool readInto(Engine& engine, std::vector<std::uint8_t> stream) {
    MemoryStream memory(std::move(stream));
    return quor::readState(engine, &memory);
  }

  // Valid only while `before` describes the target. After a successful read the snapshot has to be
  // taken again, as the layered pad test does.
  void expectRefused(const std::vector<std::uint8_t>& stream) {
    EXPECT_FALSE(readInto(*target, stream));
    expectUnchanged(before, *target);
  }

  EnginePtr source;
  EnginePtr target;
  std::vector<std::uint8_t> bytes;
  Snapshot before;
};

TEST_F(StateStream, RoundTripReproducesEveryBit) {
  // 116876 + 3 * (136 + 2) + 8 * 308 = 119754 bytes.
  ASSERT_EQ(bytes.size(), kEmptyStateBytes + 3 * (kFilledPadExtraBytes + kRangeBytes) + 8 * (6 + 2 + 300));
  // The default of these parameters is 0, so a zero here could not show whether the extension was
  // really read.
  for (int pad = 0; pad < quor::kNumPads; ++pad) ASSERT_NE(source->params[quor::padOutputParamId(pad)].load(), 0.0f);
  ASSERT_TRUE(readInto(*target, bytes));
  expectSameContent(snapshot(*source), snapshot(*target));
  // A successful read raises the panic request, while a refused one leaves it at 0. The in-use
  // counts must be back at 0 on both engines.
  EXPECT_EQ(target->panicRequest.load(), 1);
  EXPECT_EQ(target->audioInUse.load(), 0);
  EXPECT_EQ(source->audioInUse.load(), 0);
  EXPECT_EQ(writeToBytes(*target), bytes);
}

TEST_F(StateStream, EmptyKitIs116876BytesAndEmptiesEveryPad) {
  EnginePtr empty = makeEngine();
  const std::vector<std::uint8_t> emptyBytes = writeToBytes(*empty);
  ASSERT_EQ(emptyBytes.size(), kEmptyStateBytes);
  // The target starts with three filled pads, so the empty records have to remove samples and not
  // merely skip them.
  ASSERT_TRUE(readInto(*target, emptyBytes));
  for (const auto& slot : target->sampleSlots) EXPECT_EQ(slot.load(), nullptr);
  expectSameContent(snapshot(*empty), snapshot(*target));
}

TEST_F(StateStream, FieldsSitAtTheirOffsets) {
  EXPECT_EQ(std::memcmp(bytes.data(), "QUORS03\0", 8), 0);
  EXPECT_EQ(readAt<std::int32_t>(bytes, 8), 4);
  for (int id : {0, 1, 100, 461}) {
    EXPECT_EQ(readAt<float>(bytes, kParamsOffset + 4 * static_cast<std::size_t>(id)), source->params[id].load()) << id;
  }
  // The extension after the last pad: the count, then ids 462..510; then
  // the layers: pads 3, 7 and 15 have one layer over 1..127, the others none.
  const std::size_t layers = bytes.size() - kEmptyLayerBytes - 3 * kRangeBytes;
  const std::size_t extension = layers - kExtensionBytes;
  EXPECT_EQ(readAt<std::uint32_t>(bytes, extension), 49u);
  for (int id = 462; id <= 510; ++id) {
    EXPECT_EQ(readAt<float>(bytes, extension + 4 + 4 * static_cast<std::size_t>(id - 462)), source->params[id].load()) << id;
  }
  // An empty pad takes 4 bytes and a filled one 6, so the position has to be walked: 13 * 4 + 3 *
  // 6 = 70 bytes in all.
  std::size_t cursor = layers;
  for (int pad = 0; pad < quor::kNumPads; ++pad) {
    const bool filled = pad == 3 || pad == 7 || pad == 15;
    EXPECT_EQ(readAt<std::uint32_t>(bytes, cursor), filled ? 1u : 0u) << pad;
    cursor += 4;
    if (!filled) continue;
    EXPECT_EQ(bytes[cursor], 1);
    EXPECT_EQ(bytes[cursor + 1], 127);
    cursor += 2;
  }
  EXPECT_EQ(cursor, bytes.size());
  // Stream word order: on, lockMask, ratchets, chance, then the 24 lock values.
  for (auto [pad, step] : {std::pair{0, 0}, std::pair{2, 7}, std::pair{15, 63}}) {
    const StepCell& cell = source->pattern.cells[pad][step];
    const std::size_t at = stepOffset(pad, step);
    EXPECT_EQ(readAt<std::int32_t>(bytes, at), cell.on.load());
    EXPECT_EQ(readAt<std::uint32_t>(bytes, at + 4), cell.lockMask.load());
    EXPECT_EQ(readAt<std::int32_t>(bytes, at + 8), cell.ratchets.load());
    EXPECT_EQ(readAt<float>(bytes, at + 12), cell.chance.load());
    for (int k = 0; k < quor::kNumLockableParams; ++k) {
      EXPECT_EQ(readAt<float>(bytes, at + 16 + 4 * static_cast<std::size_t>(k)), cell.lockValues[k].load());
    }
  }
  // The last step record ends exactly where the pad records begin.
  EXPECT_EQ(stepOffset(15, 63) + kStepRecordBytes, kPadsOffset);
  for (int pad = 0; pad < 3; ++pad) EXPECT_EQ(readAt<std::uint32_t>(bytes, kPadsOffset + 4 * static_cast<std::size_t>(pad)), 0u);
  // Pads 0 to 2 are empty and take 4 bytes each.
  const std::size_t pad3 = kPadsOffset + 12;
  ASSERT_EQ(padOffset(3), pad3);
  const Sample* sample = source->sampleSlots[3].load();
  EXPECT_EQ(readAt<std::uint32_t>(bytes, pad3), 6u);
  EXPECT_EQ(readAt<double>(bytes, pad3 + 4), 44100.0);
  EXPECT_EQ(std::memcmp(bytes.data() + pad3 + 12, sample->name, 128), 0);
  // 6 frames * 2 channels * 4 bytes = 48.
  EXPECT_EQ(std::memcmp(bytes.data() + pad3 + 140, sample->frames, 48), 0);
  EXPECT_EQ(readAt<std::uint32_t>(bytes, pad3 + 140 + 48), 0u);  // pad 4 is empty
}

TEST_F(StateStream, ReaderCanonicalisesOnAndLockMaskAndClampsFrames) {
  // On is stored as 7 and must come back as 1; a mask of all ones must keep its low 24 bits. Both
  // are corrected, not refused.
  const std::size_t at = stepOffset(1, 1);
  writeAt<std::int32_t>(bytes, at, 7);
  writeAt<std::uint32_t>(bytes, at + 4, 0xFFFFFFFFu);
  const std::size_t frames = padOffset(3) + kPadHeaderBytes;
  writeAt<float>(bytes, frames, 100.0f);
  writeAt<float>(bytes, frames + 4, -1e30f);
  // Rounds to the next float above 8, where neighbours are about 9.5e-7 apart, so it is the
  // smallest excess that can be stored.
  writeAt<float>(bytes, frames + 8, 8.0000005f);
  // The same inside a longer run of frames, read in odd-sized pieces.
  const std::size_t longFrames = padOffset(15) + kPadHeaderBytes;
  const float longValues[] = {100.0f, -8.0f, 8.0000005f, -1e38f, 8.0f};
  for (std::size_t k = 0; k < 5; ++k) writeAt<float>(bytes, longFrames + 4 * (37 + k), longValues[k]);
  bytes[7] = 'x';  // the eighth magic byte is not examined
  MemoryStream pieces(bytes);
  // 333 is not a multiple of 4, so the pieces split floats between calls.
  pieces.setMaxBytesPerCall(333);
  ASSERT_TRUE(quor::readState(*target, &pieces));
  const float* clamped = target->sampleSlots[15].load()->frames + 37;
  EXPECT_EQ(clamped[0], 8.0f);
  EXPECT_EQ(clamped[1], -8.0f);
  EXPECT_EQ(clamped[2], 8.0f);
  EXPECT_EQ(clamped[3], -8.0f);
  EXPECT_EQ(clamped[4], 8.0f);
  // Pad 15 has 300 frames or 600 floats. Those behind the five patched ones, from index 42 on,
  // must be untouched.
  EXPECT_EQ(std::memcmp(clamped + 5, source->sampleSlots[15].load()->frames + 42, 4 * (600 - 42)), 0);
  // Reads the same bytes again in larger pieces. This replaces the samples, so `clamped` must not
  // be used from here on.
  ASSERT_TRUE(readInto(*target, bytes));
  EXPECT_EQ(target->pattern.cells[1][1].on.load(), 1);
  EXPECT_EQ(target->pattern.cells[1][1].lockMask.load(), 0x00FFFFFFu);
  const Sample* sample = target->sampleSlots[3].load();
  EXPECT_EQ(sample->frames[0], 8.0f);
  EXPECT_EQ(sample->frames[1], -8.0f);
  EXPECT_EQ(sample->frames[2], 8.0f);
}

TEST_F(StateStream, RefusedFieldsLeaveTheInstanceUnchanged) {
  // Offsets are taken before anything is patched, while the frame counts in `bytes` are still the
  // written ones.
  const std::size_t pad15 = padOffset(15);
  const std::size_t pad3 = padOffset(3);
  struct Case {
    const char* what;
    std::size_t offset;
    std::vector<std::uint8_t> value;
  };
  auto f32 = [](float v) {
    std::vector<std::uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
  };
  auto i32 = [](std::int32_t v) {
    std::vector<std::uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
  };
  auto f64 = [](double v) {
    std::vector<std::uint8_t> b(8);
    std::memcpy(b.data(), &v, 8);
    return b;
  };
  std::vector<Case> cases;
  // Flipping one bit guarantees a different byte. The loop stops at 7 because the eighth byte is
  // not examined.
  for (std::size_t i = 0; i < 7; ++i) cases.push_back({"magic byte", i, {static_cast<std::uint8_t>(bytes[i] ^ 0x20)}});
  cases.push_back({"version 2", 8, i32(2)});
  cases.push_back({"version 5", 8, i32(5)});
  const std::size_t layers = bytes.size() - kFilledLayerBytes;
  const std::size_t extension = layers - kExtensionBytes;
  // One more than the 49 values known. The -1 below turns into 4294967295 in the unsigned field.
  cases.push_back({"extension count 50", extension, i32(50)});
  cases.push_back({"extension count -1", extension, i32(-1)});
  // 1.0000001f is the first float above 1. The patches hit the first and last extension value, ids
  // 462 and 510.
  for (float v : {1.0000001f, -0.5f, kNaN, kInf}) {
    cases.push_back({"first output", extension + 4, f32(v)});
    cases.push_back({"swing", layers - 4, f32(v)});
  }
  // Pad 0 is empty, pad 3 the first filled one (after three empty counts).
  const std::size_t pad3Layers = layers + 12;
  cases.push_back({"layers of an empty pad", layers, i32(1)});
  cases.push_back({"no layer on a filled pad", pad3Layers, i32(0)});
  cases.push_back({"nine layers", pad3Layers, i32(9)});
  // The reader then takes bytes of the next pads as a range and a further record, so the stream no
  // longer adds up.
  cases.push_back({"a second layer the stream lacks", pad3Layers, i32(2)});
  // The range follows the pad's 4-byte layer count: lowest velocity at + 4, highest at + 5.
  cases.push_back({"lowest velocity 0", pad3Layers + 4, {0}});
  cases.push_back({"highest velocity 128", pad3Layers + 5, {128}});
  cases.push_back({"lowest above highest", pad3Layers + 4, {100, 99}});
  for (float v : {1.0000001f, -0.5f, kNaN, kInf, -kInf}) {
    cases.push_back({"first parameter", kParamsOffset, f32(v)});
    cases.push_back({"last parameter", kParamsOffset + 4 * 461, f32(v)});
  }
  cases.push_back({"ratchets 5", stepOffset(4, 9) + 8, i32(5)});
  cases.push_back({"ratchets -1", stepOffset(4, 9) + 8, i32(-1)});
  // Below 0 the reader accepts -1 but not -1.5.
  for (float v : {-1.5f, 1.0000001f, kNaN, kInf}) cases.push_back({"chance", stepOffset(15, 63) + 12, f32(v)});
  for (float v : {-0.0001f, 1.5f, kNaN, -kInf}) {
    cases.push_back({"first lock value", stepOffset(0, 0) + 16, f32(v)});
    cases.push_back({"last lock value", stepOffset(9, 33) + 16 + 4 * 23, f32(v)});
  }
  // The range is 2 to 11,520,000 frames, the latter being 60 seconds at 192 kHz; both patches miss
  // it by one.
  cases.push_back({"frame count 1", pad15, i32(1)});
  cases.push_back({"frame count 11520001", pad15, i32(11520001)});
  for (double rate : {7999.0, 192000.01, std::numeric_limits<double>::infinity(), std::nan("")}) cases.push_back({"rate", pad15 + 4, f64(rate)});
  for (float v : {kInf, -kInf, kNaN}) {
    cases.push_back({"first frame", pad3 + kPadHeaderBytes, f32(v)});
    // The float just before the extension is the right channel of pad 15's last frame.
    cases.push_back({"last frame", extension - 4, f32(v)});
    for (std::size_t index : {16, 17, 31, 300, 587}) cases.push_back({"frame of the last pad", pad15 + kPadHeaderBytes + 4 * index, f32(v)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.what << " at " << c.offset);
    // A fresh copy per case, so that a refusal can be put down to a single patch.
    std::vector<std::uint8_t> patched = bytes;
    std::memcpy(patched.data() + c.offset, c.value.data(), c.value.size());
    expectRefused(patched);
  }
}

// The counterpart of the refused fields: both ends of the ranges for rate, parameter and chance,
// and the highest ratchet count, belong to the accepted values.
TEST_F(StateStream, LimitsThemselvesAreAccepted) {
  const std::size_t pad15 = padOffset(15);
  writeAt<double>(bytes, pad15 + 4, 192000.0);
  writeAt<double>(bytes, padOffset(7) + 4, 8000.0);
  writeAt<float>(bytes, kParamsOffset, 0.0f);
  writeAt<float>(bytes, kParamsOffset + 4, 1.0f);
  writeAt<std::int32_t>(bytes, stepOffset(0, 1) + 8, 4);
  writeAt<float>(bytes, stepOffset(0, 1) + 12, 1.0f);
  writeAt<float>(bytes, stepOffset(0, 2) + 12, -1.0f);
  ASSERT_TRUE(readInto(*target, bytes));
  EXPECT_EQ(target->sampleSlots[15].load()->sampleRate, 192000.0);
  EXPECT_EQ(target->pattern.cells[0][1].ratchets.load(), 4);
}

TEST_F(StateStream, StreamCutAtAnyFieldBoundaryIsRefused) {
  std::vector<std::size_t> cuts = {0, 8};
  for (std::size_t at = kParamsOffset; at <= kPatternOffset; at += 4) cuts.push_back(at);
  for (std::size_t at = kPatternOffset; at <= kPadsOffset; at += kStepRecordBytes) cuts.push_back(at);
  std::size_t at = kPadsOffset;
  for (int pad = 0; pad < quor::kNumPads; ++pad) {
    const auto frames = readAt<std::uint32_t>(bytes, at);
    cuts.push_back(at);
    if (frames == 0) {
      at += 4;
      continue;
    }
    // After the count, after the rate, halfway through the name, after the header and halfway
    // through the frames.
    cuts.insert(cuts.end(), {at + 4, at + 12, at + 12 + 64, at + kPadHeaderBytes, at + kPadHeaderBytes + 4 * frames});
    at += kPadHeaderBytes + 8ull * frames;
  }
  // The walk must end where the extension starts, otherwise the cuts below would miss their
  // fields.
  ASSERT_EQ(at + kExtensionBytes + kFilledLayerBytes, bytes.size());
  // Inside the last pad's frames, down to a single missing byte.
  cuts.insert(cuts.end(), {at - 1, at - 3, at - 4, at - 8});
  // Before and inside the extension, and at every byte of the layer section.
  for (std::size_t in = 0; in < kExtensionBytes; in += 4) cuts.push_back(at + in);
  for (std::size_t in = 0; in < kFilledLayerBytes; ++in) cuts.push_back(at + kExtensionBytes + in);
  cuts.insert(cuts.end(), {at + 1, bytes.size() - 1});
  for (std::size_t cut : cuts) {
    SCOPED_TRACE(cut);
    // A cut at the full length would remove nothing and be accepted.
    ASSERT_LT(cut, bytes.size());
    expectRefused(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
    // One broken cut tends to break the following ones too, so the loop stops at the first
    // failure.
    if (HasFailure()) break;
  }
}

// A version-3 stream is the version-4 body without the extension: it reads
// exactly as before, with every pad on "Main", and is written back as
// version 4 with the same body.
TEST_F(StateStream, Version3StreamReadsWithEveryPadOnMain) {
  std::vector<std::uint8_t> v3(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(kExtensionBytes + kFilledLayerBytes));
  // Without the new version number this would be a cut version-4 stream, which is refused.
  writeAt<std::int32_t>(v3, 8, 3);
  ASSERT_TRUE(readInto(*target, v3));
  Snapshot expected = snapshot(*source);
  for (int id = 462; id <= 510; ++id) expected.params[id] = std::bit_cast<std::uint32_t>(quor::defaultNormalizedValue(static_cast<quor::ParamId>(id)));
  expectSameContent(expected, snapshot(*target));
  const std::vector<std::uint8_t> again = writeToBytes(*target);
  ASSERT_EQ(again.size(), bytes.size());
  EXPECT_EQ(readAt<std::int32_t>(again, 8), 4);
  // Skips the 12 bytes of magic and version, since the version is meant to differ.
  EXPECT_TRUE(std::equal(v3.begin() + 12, v3.end(), again.begin() + 12));
  EXPECT_EQ(readAt<std::uint32_t>(again, v3.size()), 49u);
  for (int id = 462; id <= 510; ++id) {
    EXPECT_EQ(readAt<float>(again, v3.size() + 4 + 4 * static_cast<std::size_t>(id - 462)), quor::defaultNormalizedValue(static_cast<quor::ParamId>(id)));
  }
  // One layer over 1..127 for each filled pad.
  EXPECT_TRUE(std::equal(bytes.end() - static_cast<std::ptrdiff_t>(kFilledLayerBytes), bytes.end(), again.end() - static_cast<std::ptrdiff_t>(kFilledLayerBytes)));
}

// The version-4 form before the layers: 16 "Output" values and no layer
// section. It reads with one layer per pad and the later settings at their
// defaults.
TEST_F(StateStream, Version4WithOnlyTheOutputsReads) {
  std::vector<std::uint8_t> early(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(kExtensionBytes + kFilledLayerBytes));
  const std::size_t extension = early.size();
  // Room for the count and 16 floats, 68 bytes. An extension of 49 values without layers is
  // refused, so the count decides whether a layer section must follow.
  early.resize(extension + 4 + 4 * 16);
  writeAt<std::uint32_t>(early, extension, 16u);
  for (int pad = 0; pad < quor::kNumPads; ++pad) {
    writeAt<float>(early, extension + 4 + 4 * static_cast<std::size_t>(pad), source->params[quor::padOutputParamId(pad)].load());
  }
  ASSERT_TRUE(readInto(*target, early));
  Snapshot expected = snapshot(*source);
  // 462 + 16 = 478 is the first id without a value in this stream.
  for (int id = 478; id <= 510; ++id) expected.params[id] = std::bit_cast<std::uint32_t>(quor::defaultNormalizedValue(static_cast<quor::ParamId>(id)));
  expectSameContent(expected, snapshot(*target));
  // In memory a pad with a single sample has a layer count of 0, although the stream stores 1 for
  // it.
  EXPECT_EQ(target->sampleSlots[3].load()->layerCount, 0);
}

// A pad of three layers (two sharing a range: a round-robin pair) goes
// through the stream and back bit for bit, and a damaged layer record is
// refused with nothing changed.
TEST_F(StateStream, LayeredPadRoundTripAndDamage) {
  Sample* soft = makeSample(5, 44100.0, "soft.wav", 0.1f);
  Sample* hardA = makeSample(7, 48000.0, "hard-a.wav", 0.2f);
  Sample* hardB = makeSample(3, 22050.0, "hard-b.wav", 0.3f);
  const quor::LayerSpec specs[] = {{soft, 1, 63}, {hardA, 64, 127}, {hardB, 64, 127}};
  Sample* record = quor::createLayeredSample(specs, 3);
  ASSERT_NE(record, nullptr);
  // The record took references of its own. Without dropping the creator's references the three
  // samples would outlive it.
  for (Sample* s : {soft, hardA, hardB}) s->refCount.fetch_sub(1);  // the record holds them now
  quor::publishSample(*source, 15, record);
  bytes = writeToBytes(*source);
  ASSERT_TRUE(readInto(*target, bytes));
  const Sample* read = target->sampleSlots[15].load();
  ASSERT_EQ(read->layerCount, 3);
  EXPECT_EQ(read->velocityLow[1], 64);
  EXPECT_EQ(read->velocityHigh[0], 63);
  EXPECT_STREQ(read->layers[2]->name, "hard-b.wav");
  EXPECT_EQ(read->layers[2]->sampleRate, 22050.0);
  EXPECT_EQ(std::memcmp(read->layers[1]->frames, hardA->frames, 8 * 7), 0);
  EXPECT_STREQ(read->name, "soft.wav");  // the first layer shows as the pad's sample
  EXPECT_EQ(writeToBytes(*target), bytes);

  // The layered pad's section: count 3, three ranges, then two records; the
  // second extra record's frames end the stream.
  target->panicRequest.store(0);
  before = snapshot(*target);
  // Counted from the end of the stream: hardB's record has 140 + 24 = 164 bytes, hardA's 140 + 56
  // = 196, and the three ranges of 2 bytes come before them.
  const std::size_t lastRecord = bytes.size() - (kPadHeaderBytes + 8 * 3);
  const std::size_t firstRecord = lastRecord - (kPadHeaderBytes + 8 * 7);
  const std::size_t ranges = firstRecord - 6;
  ASSERT_EQ(readAt<std::uint32_t>(bytes, ranges - 4), 3u);
  struct Case {
    const char* what;
    std::size_t offset;
    std::vector<std::uint8_t> value;
  };
  // The bytes 0, 0, 0x80, 0x7F are the little-endian float +infinity. The range patch hits the
  // second layer, turning 64..127 into 127..64.
  const Case cases[] = {
      {"extra record empty", firstRecord, {0, 0, 0, 0}},
      {"extra record of 1 frame", lastRecord, {1, 0, 0, 0}},
      {"extra record rate", firstRecord + 4, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"extra record frame not finite", bytes.size() - 4, {0, 0, 0x80, 0x7F}},
      {"range upside down", ranges + 2, {127, 64}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> patched = bytes;
    std::memcpy(patched.data() + c.offset, c.value.data(), c.value.size());
    expectRefused(patched);
  }
  expectRefused(std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 1));
}

// An extension with fewer values than this version knows gives the rest
// their defaults.
TEST_F(StateStream, ShorterExtensionLeavesTheRestAtTheirDefaults) {
  const std::size_t extension = bytes.size() - kExtensionBytes - kFilledLayerBytes;
  // Cut after three values, ids 462 to 464, which are the outputs of pads 0 to 2. The layer
  // section goes as well.
  std::vector<std::uint8_t> shorter(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(extension + 4 + 4 * 3));
  writeAt<std::uint32_t>(shorter, extension, 3);
  ASSERT_TRUE(readInto(*target, shorter));
  for (int pad = 0; pad < quor::kNumPads; ++pad) {
    const quor::ParamId id = quor::padOutputParamId(pad);
    EXPECT_EQ(target->params[id].load(), pad < 3 ? source->params[id].load() : 0.0f) << pad;
  }
}

TEST_F(StateStream, BytesAfterWhatTheReaderKnowsAreIgnored) {
  bytes.insert(bytes.end(), {1, 2, 3, 4, 5});
  ASSERT_TRUE(readInto(*target, bytes));
  expectSameContent(snapshot(*source), snapshot(*target));
}

TEST_F(StateStream, SlowHostStreamLoadsAndStalledStreamFails) {
  MemoryStream slow(bytes);
  slow.setMaxBytesPerCall(1000);
  ASSERT_TRUE(quor::readState(*target, &slow));
  expectSameContent(snapshot(*source), snapshot(*target));
  // The reader asks for at most one chunk at a time, even for fields that are longer.
  EXPECT_LE(slow.largestRequest(), quor::kStreamChunkBytes);

  // The target has just been changed by a successful read, so the stalled stream gets an engine
  // and a snapshot of its own.
  EnginePtr other = makeEngine();
  fillEngine(*other, 0.1f);
  const Snapshot otherBefore = snapshot(*other);
  MemoryStream stalled(bytes);
  // A read that returns 0 counts as a failure. Retrying it without limit would hang the loader.
  stalled.setReadReturnsZero(true);
  EXPECT_FALSE(quor::readState(*other, &stalled));
  expectUnchanged(otherBefore, *other);
}

TEST_F(StateStream, WriterMovesLargeSamplesInChunksAndContinuesShortWrites) {
  // 200,000 frames are 1.6 MB: two calls of at most 1 MiB at full speed.
  quor::publishSample(*source, 0, makeSample(200000, 48000.0, "long", 0.9f));
  MemoryStream full;
  ASSERT_TRUE(quor::writeState(*source, &full));
  EXPECT_EQ(full.largestRequest(), quor::kStreamChunkBytes);
  MemoryStream slow;
  // Writes are cut at 777 bytes, inside floats too. The writer has to go on from the first byte
  // not taken, or the two outputs would differ.
  slow.setMaxBytesPerCall(777);
  ASSERT_TRUE(quor::writeState(*source, &slow));
  EXPECT_EQ(slow.bytes(), full.bytes());
}

TEST_F(StateStream, FailingWriteStopsAndReleasesTheReaderCount) {
  // The write stops before the first byte, inside the magic, inside the rate of pad 3 (its record
  // starts at + 12, the rate at + 16) and one byte before the end.
  for (std::int64_t limit : {std::int64_t{0}, std::int64_t{5}, std::int64_t{kPadsOffset + 20}, std::int64_t(bytes.size() - 1)}) {
    MemoryStream stream;
    stream.setWriteLimit(limit);
    EXPECT_FALSE(quor::writeState(*source, &stream)) << limit;
    EXPECT_LE(stream.bytes().size(), static_cast<std::size_t>(limit));
    // The count has to be released on the failing path too, or the engine's audio would stay
    // marked as in use.
    EXPECT_EQ(source->audioInUse.load(), 0);
  }
  EXPECT_FALSE(quor::writeState(*source, nullptr));
  char reason[64] = "";
  EXPECT_FALSE(quor::readState(*target, nullptr, reason, sizeof reason));
  EXPECT_STREQ(reason, "no stream");
  expectUnchanged(before, *target);
}

// A stream that misbehaves on its n-th call and is otherwise a memory stream.
class FaultyStream final : public quor::ByteStream {
 public:
  enum class Fault { kCountAboveRequest, kFailure, kNothingMoved };
  // Calls are counted from 1, with reads and writes in one sequence.
  FaultyStream(std::vector<std::uint8_t> bytes, int faultyCall, Fault fault)
      : inner_(std::move(bytes)), faultyCall_(faultyCall), fault_(fault) {}
  // The inner stream does its transfer first, so the bytes have really moved and only the reported
  // count is wrong.
  std::int32_t read(void* data, std::int32_t bytes) override { return apply(inner_.read(data, bytes), bytes); }
  std::int32_t write(const void* data, std::int32_t bytes) override { return apply(inner_.write(data, bytes), bytes); }

 private:
  std::int32_t apply(std::int32_t moved, std::int32_t requested) {
    if (++calls_ != faultyCall_) return moved;
    switch (fault_) {
      case Fault::kCountAboveRequest:
        // A caller that believed this count would step past the end of its buffer.
        return requested + 1;
      case Fault::kFailure:
        return -4;
      case Fault::kNothingMoved:
        return 0;
    }
    return moved;
  }
  MemoryStream inner_;
  int calls_ = 0;
  int faultyCall_;
  Fault fault_;
};

TEST_F(StateStream, MisbehavingStreamCallsFailTheTransfer) {
  using Fault = FaultyStream::Fault;
  for (Fault fault : {Fault::kCountAboveRequest, Fault::kFailure, Fault::kNothingMoved}) {
    // The calls fall into different parts of the transfer. A transfer with fewer than 1513 calls
    // would finish before the last fault and fail this test, so these numbers depend on how
    // readState and writeState split their work.
    for (int call : {1, 3, 500, 1500, 1513}) {
      SCOPED_TRACE(::testing::Message() << "fault " << static_cast<int>(fault) << " on call " << call);
      FaultyStream reader(bytes, call, fault);
      EXPECT_FALSE(quor::readState(*target, &reader));
      expectUnchanged(before, *target);
      FaultyStream writer({}, call, fault);
      EXPECT_FALSE(quor::writeState(*source, &writer));
      EXPECT_EQ(source->audioInUse.load(), 0);
    }
  }
}

TEST_F(StateStream, OutOfRangeMemoryValuesAreWrittenInReadableForm) {
  // Cells may hold values that act like the stream's limits: ratchets 7 act
  // as 4, any negative chance defers to the pad.
  StepCell& cell = source->pattern.cells[5][5];
  cell.ratchets.store(7);
  cell.chance.store(-3.0f);
  source->pattern.cells[5][6].ratchets.store(-2);
  source->pattern.cells[5][7].chance.store(kNaN);
  source->pattern.cells[5][8].lockValues[3].store(1.5f);
  quor::storeParam(*source, 10, kNaN);
  // The reader refuses such values, so a kit written with them unchanged could not be loaded
  // again. The writer therefore stores the nearest accepted form: ratchets -2 become 0, a NaN
  // chance becomes -1, a lock value of 1.5 becomes 1 and a NaN parameter 0.
  const std::vector<std::uint8_t> written = writeToBytes(*source);
  ASSERT_TRUE(readInto(*target, written));
  EXPECT_EQ(target->pattern.cells[5][5].ratchets.load(), 4);
  EXPECT_EQ(target->pattern.cells[5][5].chance.load(), -1.0f);
  EXPECT_EQ(target->pattern.cells[5][6].ratchets.load(), 0);
  EXPECT_EQ(target->pattern.cells[5][7].chance.load(), -1.0f);
  EXPECT_EQ(target->pattern.cells[5][8].lockValues[3].load(), 1.0f);
  EXPECT_EQ(target->params[10].load(), 0.0f);
}

// Synthesises a stream lazily: explicit bytes and runs of zeros, so that
// streams with hundreds of megabytes of frames cost no memory of their own.
class SyntheticStream final : public quor::ByteStream {
 public:
  void addBytes(const void* data, std::size_t size) {
    const auto* b = static_cast<const std::uint8_t*>(data);
    segments_.push_back({std::vector<std::uint8_t>(b, b + size), 0});
  }
  // An empty byte vector marks a run of zeros, and read() tells the two kinds of segment apart by
  // that.
  void addZeros(std::uint64_t count) { segments_.push_back({{}, count}); }
  template <typename T>
  void add(T value) {
    addBytes(&value, sizeof value);
  }
  // Follows the pad record: count, rate, then 128 name bytes and 8 bytes per frame, all zero. The
  // argument types set the field widths, 4 and 8 bytes.
  void addPad(std::uint32_t frames, double rate) {
    add(frames);
    add(rate);
    addZeros(128 + 8ull * frames);
  }

  std::int32_t read(void* buffer, std::int32_t numBytes) override {
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::int32_t done = 0;
    while (done < numBytes && segment_ < segments_.size()) {
      const Segment& s = segments_[segment_];
      const std::uint64_t size = s.bytes.empty() ? s.zeros : s.bytes.size();
      // The minimum is taken in 64 bits, since a run may be longer than an int32 holds. The result
      // is at most numBytes, so narrowing it loses nothing.
      const auto count = static_cast<std::int32_t>(std::min<std::uint64_t>(size - offset_, static_cast<std::uint64_t>(numBytes - done)));
      if (s.bytes.empty()) {
        std::memset(out + done, 0, static_cast<std::size_t>(count));
      } else {
        std::memcpy(out + done, s.bytes.data() + offset_, static_cast<std::size_t>(count));
      }
      done += count;
      offset_ += static_cast<std::uint64_t>(count);
      // Moves on once a segment is used up, and the loop then continues with the next one. A short
      // count is thus returned only at the end of the stream.
      if (offset_ == size) {
        ++segment_;
        offset_ = 0;
      }
    }
    return done;
  }
  std::int32_t write(const void*, std::int32_t) override { return -1; }

 private:
  struct Segment {
    std::vector<std::uint8_t> bytes;
    std::uint64_t zeros;
  };
  std::vector<Segment> segments_;
  std::size_t segment_ = 0;
  std::uint64_t offset_ = 0;
};

// A valid header and pattern (all-zero parameters and steps are in range),
// then full-length pads and one last pad of `lastFrames`.
void buildBigStream(SyntheticStream& stream, int fullPads, std::uint32_t lastFrames) {
  stream.addBytes(quor::kStateMagic, 8);
  stream.add(quor::kStateVersion);
  // Fills up to the first pad record. Magic and version account for the first 12 bytes, so the
  // version constant has to be 4 bytes wide.
  stream.addZeros(kPadsOffset - 12);
  for (int pad = 0; pad < fullPads; ++pad) stream.addPad(quor::kMaxSampleFrames, 48000.0);
  stream.addPad(lastFrames, 48000.0);
  // Completes the 16 pads: with five full ones and the last one, ten empty counts follow.
  for (int pad = fullPads + 1; pad < quor::kNumPads; ++pad) stream.add(std::uint32_t{0});
  stream.add(std::uint32_t{0});  // an extension without values
}

// Dividing the byte limit by 8 gives frames of two floats. The arithmetic runs in 64 bits before
// it is narrowed. The result must not exceed kMaxSampleFrames, or the sixth pad would be refused
// for its own length.
constexpr std::uint32_t kFramesLeftAfterFivePads =
    static_cast<std::uint32_t>(quor::kMaxStateAudioBytes / 8 - 5ull * quor::kMaxSampleFrames);

TEST_F(StateStream, ReaderAcceptsExactly512MiBOfFrames) {
  SyntheticStream stream;
  buildBigStream(stream, 5, kFramesLeftAfterFivePads);
  ASSERT_TRUE(quor::readState(*target, &stream));
  EXPECT_EQ(target->sampleSlots[5].load()->frameCount, kFramesLeftAfterFivePads);
  EXPECT_EQ(target->sampleSlots[6].load(), nullptr);
}

TEST_F(StateStream, ReaderRefusesOneFrameMoreThan512MiB) {
  SyntheticStream stream;
  buildBigStream(stream, 5, kFramesLeftAfterFivePads + 1);
  EXPECT_FALSE(quor::readState(*target, &stream));
  // The excess shows up at the sixth pad, after five complete ones. None of those may have reached
  // the engine by then.
  expectUnchanged(before, *target);
}

// Counts what the writer sends without keeping it.
class CountingSink final : public quor::ByteStream {
 public:
  std::int32_t read(void*, std::int32_t) override { return -1; }
  std::int32_t write(const void*, std::int32_t numBytes) override {
    total += static_cast<std::uint64_t>(numBytes);
    return numBytes;
  }
  std::uint64_t total = 0;
};

TEST(StateStreamLimit, WriterRefusesWhatTheReaderWouldRefuseBeforeTheFirstByte) {
  // Zeroed frame buffers that are only ever read cost no physical memory.
  EnginePtr engine = makeEngine();
  for (int pad = 0; pad < 5; ++pad) quor::publishSample(*engine, pad, quor::createSample(quor::kMaxSampleFrames, 48000.0));
  quor::publishSample(*engine, 9, quor::createSample(kFramesLeftAfterFivePads, 48000.0));
  CountingSink atLimit;
  ASSERT_TRUE(quor::writeState(*engine, &atLimit));
  // Six filled pads add 6 * (136 + 2) = 828 bytes to the empty state, and the frames make up
  // exactly the limit.
  EXPECT_EQ(atLimit.total, kEmptyStateBytes + 6 * (kFilledPadExtraBytes + kRangeBytes) + quor::kMaxStateAudioBytes);

  quor::publishSample(*engine, 9, quor::createSample(kFramesLeftAfterFivePads + 1, 48000.0));
  MemoryStream overLimit;
  EXPECT_FALSE(quor::writeState(*engine, &overLimit));
  // The size is checked before anything is sent, so the receiver is not left with half a state.
  EXPECT_TRUE(overLimit.bytes().empty());
  EXPECT_EQ(engine->audioInUse.load(), 0);
}

}  // namespace
