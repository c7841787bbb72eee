// A prepared engine with hand-made samples, rendered through renderBlock
// with the engine's own blocks (tools/lib/direct).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "direct/stereo_block.h"
#include "engine/block.h"
#include "engine/engine.h"
#include "engine/sample_slots.h"
#include "engine/voice.h"
#include "params/params.h"
#include "samples/sample.h"

namespace quor::test {

struct Rendered {
  std::vector<float> left;
  std::vector<float> right;
};

// Interleaved stereo frames.
using Frames = std::vector<float>;

inline Frames constantFrames(std::uint32_t frames, float left, float right) {
  Frames f(2 * static_cast<std::size_t>(frames));
  for (std::uint32_t i = 0; i < frames; ++i) {
    f[2 * i] = left;
    f[2 * i + 1] = right;
  }
  return f;
}

// Deterministic uniform noise in [-amplitude, amplitude), independent per channel.
inline Frames noiseFrames(std::uint32_t frames, float amplitude, std::uint32_t seed = 1) {
  Frames f(2 * static_cast<std::size_t>(frames));
  std::uint32_t state = seed * 2654435761u + 12345u;
  for (float& v : f) {
    state = state * 1664525u + 1013904223u;
    v = (static_cast<float>(state >> 8) * (1.0f / 8388608.0f) - 1.0f) * amplitude;
  }
  return f;
}

class EngineHarness {
 public:
  explicit EngineHarness(double rate = 48000.0) : engine_(std::make_unique<Engine>()) {
    initEngine(*engine_);
    prepared_ = prepareEngine(*engine_, rate);
  }
  ~EngineHarness() { destroyEngine(*engine_); }
  EngineHarness(const EngineHarness&) = delete;
  EngineHarness& operator=(const EngineHarness&) = delete;

  Engine& engine() { return *engine_; }
  bool prepared() const { return prepared_; }

  Sample* publish(int pad, const Frames& frames, double rate = 48000.0) {
    auto* sample = createSample(static_cast<std::uint32_t>(frames.size() / 2), rate);
    if (!sample) return nullptr;
    for (std::size_t i = 0; i < frames.size(); ++i) sample->frames[i] = frames[i];
    publishSample(*engine_, pad, sample);
    return sample;
  }

  // Stores the normalized value of a plain setting, as the editor would.
  void setPad(int pad, int setting, float plain) {
    const ParamId id = padParamId(pad, setting);
    storeParam(*engine_, id, toNormalized(id, plain));
  }
  void setMaster(int setting, float plain) {
    const ParamId id = kFirstMasterParam + static_cast<ParamId>(setting);
    storeParam(*engine_, id, toNormalized(id, plain));
  }
  // The plain value the engine will resolve for a parameter.
  float plain(ParamId id) const { return toPlain(id, loadParam(*engine_, id)); }

  Rendered render(std::int32_t samples, direct::EventList* events = nullptr,
                  const direct::ParameterChanges* changes = nullptr, const Transport* transport = nullptr) {
    direct::StereoBlock block(samples);
    block.setEvents(events);
    block.setChanges(changes);
    if (transport) block.setTransport(*transport);
    renderBlock(*engine_, block.block());
    Rendered out;
    for (std::int32_t i = 0; i < samples; ++i) {
      out.left.push_back(block.left(i));
      out.right.push_back(block.right(i));
    }
    return out;
  }

  // Renders `total` samples in blocks of `blockSize`; events go into the first block.
  Rendered renderRun(std::int32_t total, std::int32_t blockSize, direct::EventList* firstEvents = nullptr) {
    Rendered all;
    for (std::int32_t done = 0; done < total; done += blockSize) {
      const std::int32_t n = total - done < blockSize ? total - done : blockSize;
      Rendered part = render(n, done == 0 ? firstEvents : nullptr);
      all.left.insert(all.left.end(), part.left.begin(), part.left.end());
      all.right.insert(all.right.end(), part.right.begin(), part.right.end());
    }
    return all;
  }

  Voice& voice(int pad, int index = 0) { return engine_->voices[pad * kVoicesPerPad + index]; }
  int activeVoices(int pad) const {
    int count = 0;
    for (int v = 0; v < kVoicesPerPad; ++v) count += engine_->voices[pad * kVoicesPerPad + v].active ? 1 : 0;
    return count;
  }

 private:
  std::unique_ptr<Engine> engine_;
  bool prepared_ = false;
};

// Starts a voice of the pad directly (as an audition would), after resolving
// the block's settings.
inline void startVoice(Engine& engine, int pad, float velocity) {
  resolveBlockSettings(engine);
  triggerPad(engine, pad, velocity, false, -1, -1, 0);
}

// Renders the pad's voices alone, the way renderBlock's sample loop does,
// without the master bus: the sums the voices add per sample.
inline Rendered renderPadVoices(Engine& engine, int pad, std::int32_t samples, double x0 = 0.0) {
  const double q = engine.tempo / (engine.sampleRate * 60.0);
  Rendered out;
  for (std::int32_t i = 0; i < samples; ++i) {
    float l = 0.0f, r = 0.0f, send = 0.0f;
    for (int v = 0; v < kVoicesPerPad; ++v) {
      Voice& voice = engine.voices[pad * kVoicesPerPad + v];
      if (voice.active) renderVoice(engine, voice, l, r, send, x0 + i * q);
    }
    out.left.push_back(l);
    out.right.push_back(r);
  }
  return out;
}

// A host's transport playing at `tempo` from `ppq`, at sample position 0.
inline Transport playingContext(double tempo, double ppq) { return direct::playingTransport(tempo, ppq); }

}  // namespace quor::test
