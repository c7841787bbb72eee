// quor-state-seeds DIR: writes small valid state streams into
// DIR/fuzz_read_state/, as seeds for the state reader's fuzz target: kits
// with tiny synthetic pads, and kits holding short stretches of real
// sounds (the default kit's, cut) with the demo groove, so that mutations
// reach real pad records.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "direct/memory_byte_stream.h"
#include "engine/default_kit.h"
#include "engine/sample_slots.h"
#include "kit/demo_pattern.h"
#include "kit/state_stream.h"
#include "host/tool_main.h"

namespace {

using quor::Engine;

// Returns null when createSample does. Otherwise fills two floats per frame with a sine running
// straight through the array, so 2 frames give sin(0), sin(0.3), sin(0.6) and sin(0.9).
quor::Sample* tinySample(std::uint32_t frames, double rate, const char* name) {
  quor::Sample* sample = quor::createSample(frames, rate);
  if (!sample) return nullptr;
  std::snprintf(sample->name, sizeof sample->name, "%s", name);
  for (std::uint32_t i = 0; i < 2 * frames; ++i) sample->frames[i] = std::sin(0.3f * static_cast<float>(i));
  return sample;
}

void emptyKit(Engine&) {}

void oneSample(Engine& engine) { quor::publishSample(engine, 0, tinySample(2, 8000.0, "tick.wav")); }

void editedKit(Engine& engine) {
  // Every seventh parameter gets a multiple of 1/8 from 0 to 1: id 7 gives 0.875, id 14 gives 14 %
  // 9 = 5, so 0.625.
  for (int id = 0; id < quor::kNumParams; id += 7) quor::storeParam(engine, static_cast<quor::ParamId>(id), 0.125f * static_cast<float>(id % 9));
  for (int pad = 0; pad < quor::kNumPads; pad += 3) {
    quor::StepCell& cell = engine.pattern.cells[pad][pad];
    cell.on.store(1);
    // Bits 0 and 23, matching the two lockValues entries stored below.
    cell.lockMask.store(0x00800001u);
    cell.lockValues[0].store(0.25f);
    cell.lockValues[23].store(1.0f);
    cell.chance.store(0.5f);
    cell.ratchets.store(3);
  }
  quor::publishSample(engine, 3, tinySample(5, 44100.0, "kick.wav"));
  quor::publishSample(engine, 15, tinySample(3, 192000.0, "hat.aif"));
}

// The default kit's pads cut to their first `frames` frames (all pads when
// `pads` is 16), with the demo groove on.
void shortRealKit(Engine& engine, int pads, std::uint32_t frames) {
  const quor::EnginePtr full = quor::newEngine();
  quor::loadDefaultKit(*full);
  for (int pad = 0; pad < pads; ++pad) {
    const quor::Sample* source = full->sampleSlots[pad].load();
    if (!source) continue;
    const std::uint32_t count = std::min(frames, source->frameCount);
    quor::Sample* cut = quor::createSample(count, source->sampleRate);
    if (!cut) continue;
    std::memcpy(cut->name, source->name, sizeof cut->name);
    std::memcpy(cut->frames, source->frames, 2u * count * sizeof(float));
    quor::publishSample(engine, pad, cut);
  }
  quor::writeDemoGroove(engine);
}

void realKick(Engine& engine) { shortRealKit(engine, 1, 2400); }
void realKit(Engine& engine) { shortRealKit(engine, 16, 256); }

// The pads' outputs, stored after the version-3 body: a count and 16 values.
constexpr std::size_t kOutputExtensionBytes = 4 + 4 * quor::kNumPads;

// A seed as written, or as version 3 (the same body without the extension).
bool writeSeed(const std::string& dir, const char* name, void (*fill)(Engine&), bool version3) {
  const quor::EnginePtr engine = quor::newEngine();
  fill(*engine);
  quor::direct::MemoryByteStream stream;
  bool ok = quor::writeState(*engine, &stream);
  std::vector<std::uint8_t> bytes = stream.bytes();
  if (version3 && bytes.size() > kOutputExtensionBytes) {
    bytes.resize(bytes.size() - kOutputExtensionBytes);
    const std::int32_t three = 3;
    std::memcpy(bytes.data() + 8, &three, 4);
  }
  const std::string path = dir + "/" + name + (version3 ? "-v3" : "");
  std::FILE* file = ok ? std::fopen(path.c_str(), "wb") : nullptr;
  if (!file) return false;
  ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  ok = std::fclose(file) == 0 && ok;
  return ok;
}

}  // namespace

static int toolMain(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quor-state-seeds DIR\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/fuzz_read_state";
  std::error_code made;
  std::filesystem::create_directories(std::filesystem::u8path(dir), made);
  const struct {
    const char* name;
    void (*fill)(Engine&);
  } seeds[] = {{"empty-kit", emptyKit}, {"one-sample", oneSample}, {"edited-kit", editedKit},
               {"real-kick", realKick}, {"real-kit", realKit}};
  for (const auto& seed : seeds) {
    if (!writeSeed(dir, seed.name, seed.fill, false) || !writeSeed(dir, seed.name, seed.fill, true)) {
      std::fprintf(stderr, "quor-state-seeds: could not write %s/%s\n", dir.c_str(), seed.name);
      return 1;
    }
  }
  return 0;
}

QUOR_TOOL_MAIN("quor-state-seeds", toolMain)
