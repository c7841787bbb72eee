// What a hit plays on a pad of several layers (velocity ranges, round
// robin), and choke groups between pads.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/engine_harness.h"
#include "engine/sample_slots.h"

namespace quor::test {
namespace {

constexpr int kPad = 4;

// A fresh sample whose frames tell which it is; the caller's reference.
Sample* taggedSample(float value, const char* name) {
  Sample* sample = createSample(4800, 48000.0);
  for (std::uint32_t i = 0; i < 2 * sample->frameCount; ++i) sample->frames[i] = value;
  std::snprintf(sample->name, sizeof sample->name, "%s", name);
  return sample;
}

struct LayerDef {
  int low;
  int high;
};

// Publishes a pad of one tagged layer per range (layer i plays the value
// 0.1 x (i + 1)); the record holds the layers' only references.
void publishLayers(Engine& engine, int pad, const std::vector<LayerDef>& defs, std::vector<const Sample*>& layers) {
  std::vector<LayerSpec> specs;
  for (std::size_t i = 0; i < defs.size(); ++i) {
    specs.push_back({taggedSample(0.1f * static_cast<float>(i + 1), "layer"), defs[i].low, defs[i].high});
  }
  Sample* record = createLayeredSample(specs.data(), static_cast<int>(specs.size()));
  ASSERT_NE(record, nullptr);
  layers.clear();
  for (const LayerSpec& s : specs) {
    s.sample->refCount.fetch_sub(1);
    layers.push_back(s.sample);
  }
  publishSample(engine, pad, record);
}

// Which layer the pad's newest voice plays after a hit of this velocity.
int hitLayer(Engine& engine, const std::vector<const Sample*>& layers, float velocity) {
  resolveBlockSettings(engine);
  triggerPad(engine, kPad, velocity, false, -1, -1, 0);
  const Voice* newest = nullptr;
  for (int v = 0; v < kVoicesPerPad; ++v) {
    const Voice& voice = engine.voices[kPad * kVoicesPerPad + v];
    if (voice.active && (!newest || voice.serial > newest->serial)) newest = &voice;
  }
  if (!newest) return -1;
  for (std::size_t i = 0; i < layers.size(); ++i) {
    if (newest->sample == layers[i]) return static_cast<int>(i);
  }
  return -2;
}

float midi(int value) { return static_cast<float>(value) / 127.0f; }

TEST(VelocityRule, OneConversionToMidiUnits) {
  const struct {
    float velocity;
    int midi;
  } cases[] = {{0.9f, 114}, {1.0f, 127}, {1.5f, 127}, {0.0f, 1}, {0.003f, 1}, {0.5f / 127.0f, 1},
               {1.5f / 127.0f, 2}, {64.0f / 127.0f, 64}, {0.5f, 64}};
  for (const auto& c : cases) EXPECT_EQ(midiVelocity(c.velocity), c.midi) << c.velocity;
}

// Ranges 1..40, 60..100, 110..127: the edges play their layer, a velocity
// in a gap plays the layer whose range ends nearest below it; below every
// range, the lowest range above.
TEST(PadLayers, EdgesAndGapsPickTheirLayer) {
  EngineHarness h;
  std::vector<const Sample*> layers;
  publishLayers(h.engine(), kPad, {{60, 100}, {1, 40}, {110, 127}}, layers);
  const struct {
    int velocity;
    int layer;
  } cases[] = {{1, 1}, {40, 1}, {41, 1}, {59, 1}, {60, 0}, {100, 0}, {101, 0}, {109, 0}, {110, 2}, {127, 2}};
  for (const auto& c : cases) EXPECT_EQ(hitLayer(h.engine(), layers, midi(c.velocity)), c.layer) << c.velocity;
  // The sequencer's velocity (0.9, MIDI 114) takes the same road.
  EXPECT_EQ(hitLayer(h.engine(), layers, 0.9f), 2);

  std::vector<const Sample*> high;
  publishLayers(h.engine(), kPad, {{90, 127}, {50, 89}}, high);
  EXPECT_EQ(hitLayer(h.engine(), high, midi(1)), 1);
  EXPECT_EQ(hitLayer(h.engine(), high, midi(49)), 1);
  EXPECT_EQ(hitLayer(h.engine(), high, midi(127)), 0);
}

// Layers of one range take turns: in order for "cycle"; for "random" never
// the same twice in a row, each played, and the same sequence again after a
// reset (a fresh render of the same state and hits).
TEST(PadLayers, RoundRobinCycleAndRandom) {
  EngineHarness h;
  Engine& e = h.engine();
  std::vector<const Sample*> layers;
  publishLayers(e, kPad, {{1, 63}, {64, 127}, {64, 127}, {64, 127}}, layers);
  std::vector<int> cycle;
  for (int i = 0; i < 7; ++i) cycle.push_back(hitLayer(e, layers, midi(100)));
  EXPECT_EQ(cycle, (std::vector<int>{1, 2, 3, 1, 2, 3, 1}));
  EXPECT_EQ(hitLayer(e, layers, midi(10)), 0);  // a group of one
  EXPECT_EQ(hitLayer(e, layers, midi(100)), 2);  // its own turn kept

  storeParam(e, padRoundRobinParamId(kPad), 1.0f);
  auto randomRun = [&] {
    resetEngine(e);
    std::vector<int> run;
    for (int i = 0; i < 300; ++i) run.push_back(hitLayer(e, layers, midi(64 + i % 64)));
    return run;
  };
  const std::vector<int> first = randomRun();
  int counts[4] = {};
  for (std::size_t i = 0; i < first.size(); ++i) {
    ASSERT_GE(first[i], 1);
    ++counts[first[i]];
    if (i > 0) {
      EXPECT_NE(first[i], first[i - 1]) << i;
    }
  }
  for (int layer = 1; layer <= 3; ++layer) EXPECT_GT(counts[layer], 60) << layer;
  EXPECT_EQ(randomRun(), first);
  EXPECT_NE(first, (std::vector<int>(first.size(), first[0])));
}

// A pad of one layer is a plain sample: it plays at every velocity, as a
// pad always did.
TEST(PadLayers, OneLayerIsThePlainSample) {
  EngineHarness h;
  Sample* plain = taggedSample(0.3f, "plain");
  const LayerSpec onlyLayer{plain, 30, 40};
  Sample* record = createLayeredSample(&onlyLayer, 1);
  EXPECT_EQ(record, plain);
  EXPECT_EQ(plain->refCount.load(), 2);
  plain->refCount.fetch_sub(1);
  publishSample(h.engine(), kPad, record);
  EXPECT_EQ(hitLayer(h.engine(), {plain}, midi(1)), 0);
  EXPECT_EQ(hitLayer(h.engine(), {plain}, midi(127)), 0);
}

// Bad layer lists are refused and take no reference.
TEST(PadLayers, RecordRefusesBadLists) {
  Sample* s = taggedSample(0.1f, "s");
  const LayerSpec bad[][2] = {{{s, 0, 10}, {s, 11, 127}}, {{s, 1, 128}, {s, 1, 2}}, {{s, 50, 40}, {s, 1, 2}}, {{nullptr, 1, 2}, {s, 1, 2}}};
  for (const auto& list : bad) EXPECT_EQ(createLayeredSample(list, 2), nullptr);
  EXPECT_EQ(createLayeredSample(bad[0], 0), nullptr);
  EXPECT_EQ(createLayeredSample(bad[0], 9), nullptr);
  EXPECT_EQ(s->refCount.load(), 1);
  freeSample(s);
}

// Replacing a layered pad while its voices play: the layers stay until the
// voices end, then everything comes back; nothing is freed under a voice.
TEST(PadLayers, ReplacedLayersLiveUntilTheirVoicesEnd) {
  EngineHarness h;
  Engine& e = h.engine();
  std::vector<const Sample*> layers;
  publishLayers(e, kPad, {{1, 63}, {64, 127}}, layers);
  EXPECT_EQ(hitLayer(e, layers, midi(100)), 1);
  h.render(64);
  publishSample(e, kPad, taggedSample(0.9f, "next"));
  h.render(64);
  reclaimRetiredSamples(e);
  // The record is gone; the played layer waits for its voice.
  ASSERT_NE(e.retiredSamples, nullptr);
  EXPECT_EQ(e.retiredSamples, layers[1]);
  EXPECT_EQ(e.retiredSamples->next, nullptr);
  EXPECT_EQ(layers[1]->refCount.load(), 1);
  h.render(4800);
  reclaimRetiredSamples(e);
  EXPECT_EQ(e.retiredSamples, nullptr);
}

// A hit on a pad fades the voices of the other pads of its choke group with
// the steal fade (x 0.96 a sample from the last output) until they end; its
// own voices and those of other groups play on.
TEST(ChokeGroups, HitFadesTheOtherPadsOfItsGroup) {
  EngineHarness h;
  Engine& e = h.engine();
  for (int pad : {0, 1, 2, 3}) h.publish(pad, constantFrames(48000, 0.5f, 0.25f));
  const int groups[] = {1, 1, 2, 0};
  for (int pad = 0; pad < 4; ++pad) storeParam(e, padChokeParamId(pad), toNormalized(padChokeParamId(pad), static_cast<float>(groups[pad])));
  for (int pad : {0, 2, 3}) startVoice(e, pad, 1.0f);
  for (int pad : {0, 2, 3}) renderPadVoices(e, pad, 200);
  const Voice& open = h.voice(0);
  const float last[2] = {open.lastOutput[0], open.lastOutput[1]};
  ASSERT_GT(last[0], 0.1f);
  startVoice(e, 1, 1.0f);
  startVoice(e, 1, 1.0f);
  EXPECT_EQ(h.activeVoices(1), 2);  // a pad's own voices follow the voice rules
  EXPECT_TRUE(open.choked);
  EXPECT_FALSE(h.voice(2).choked);
  EXPECT_FALSE(h.voice(3).choked);
  const Rendered fade = renderPadVoices(e, 0, 400);
  float expected[2] = {last[0], last[1]};
  for (int i = 0; i < 40; ++i) {
    expected[0] *= 0.96f;
    expected[1] *= 0.96f;
    EXPECT_FLOAT_EQ(fade.left[static_cast<std::size_t>(i)], expected[0]) << i;
    EXPECT_FLOAT_EQ(fade.right[static_cast<std::size_t>(i)], expected[1]) << i;
  }
  EXPECT_LT(std::fabs(fade.left[300]), 1e-5f);
  EXPECT_FALSE(open.active);
  EXPECT_EQ(open.sample, nullptr);
  EXPECT_EQ(h.activeVoices(2), 1);
  EXPECT_EQ(h.activeVoices(3), 1);
}

// Through whole blocks with echoes on: the choked voice's delay stops with
// it (no tail after the fade), and the output has no step.
TEST(ChokeGroups, FadeEndsTheVoiceInBlocksWithoutAClick) {
  EngineHarness h;
  Engine& e = h.engine();
  h.publish(0, constantFrames(48000, 0.5f, 0.5f));
  h.publish(1, constantFrames(8, 0.0f, 0.0f));
  h.setPad(0, kPadDelayMix, 0.5f);
  h.setMaster(kMasterReverb, 0.0f);
  for (int pad : {0, 1}) storeParam(e, padChokeParamId(pad), toNormalized(padChokeParamId(pad), 3.0f));
  direct::EventList open;
  open.noteOn(0, 36, 1.0f);
  h.render(3000, &open);
  direct::EventList closed;
  closed.noteOn(100, 37, 1.0f);
  const Rendered out = h.render(2048, &closed);
  float largestStep = 0.0f;
  for (std::size_t i = 100; i < 600; ++i) largestStep = std::fmax(largestStep, std::fabs(out.left[i] - out.left[i - 1]));
  EXPECT_LT(largestStep, 0.05f);
  EXPECT_FALSE(h.voice(0).active);
  // No echo follows where the 250 ms delay would have sounded.
  const Rendered later = h.render(14000);
  float loudest = 0.0f;
  for (std::size_t i = 10000; i < 14000; ++i) loudest = std::fmax(loudest, std::fabs(later.left[i]));
  EXPECT_LT(loudest, 1e-3f);
}

}  // namespace
}  // namespace quor::test
