// The synthesized default kit. Every sound is a deterministic function of
// its index: a per-sound xorshift noise seed, fixed formulas, 48000 Hz.
// The arithmetic is double precision except where noted: the noise words
// and the Hard Kick's shaper are single precision, and every value is
// rounded to single precision before the end fade.
//
// Since the kit is the same for every instance, the process synthesizes it
// once, the sixteen sounds on several threads at once (each sound is
// computed by one thread alone, from its own seed, so the frames do not
// depend on how the work was shared), and keeps it read-only until the
// module is unloaded; each instance gets copies in samples of its own.
#include "engine/default_kit.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/dsp_basics.h"
#include "engine/sample_slots.h"
#include "platform/workers.h"

namespace quor {

namespace {

constexpr double kFadeFrames = 96.0;
constexpr std::uint32_t kSeedBase = 1864571271u;
constexpr std::uint32_t kSeedStep = 441u;

enum class SoundKind : std::uint8_t {
  Swept,     // swept sine body plus an optional white-noise click
  Tonal,     // fixed partials under one decay plus decaying bright noise
  RingMod,   // product of two partials plus bright noise under one decay
  NoiseRise  // bright noise swelling toward the end
};

struct Partial {
  double omega;  // radians per second
  double amplitude;
};

// One row describes one sound; fields a kind does not use stay zero.
struct SoundRecipe {
  const char* name;
  std::uint32_t frames;
  SoundKind kind;
  // Swept: f(t) = sweepDepth * e^(-sweepDecay t) + sweepBase, in Hz.
  double sweepDepth;
  double sweepDecay;
  double sweepBase;
  // Swept: e^(-bodyDecay t) sin(phase) bodyGain + n e^(-clickDecay t) clickGain.
  // Tonal: e^(-bodyDecay t) (sum of partials) bodyGain + e^(-noiseDecay t') h noiseGain.
  // RingMod: (p0 p1 + noiseGain h) e^(-bodyDecay t) bodyGain.
  double bodyDecay;
  double bodyGain;
  double clickDecay;
  double clickGain;
  int partialCount;
  Partial partials[3];
  double noiseDecay;
  double noiseGain;
  bool softClip;    // 3y, then y / (|y| + 1) * 0.95, in single precision
  bool clapBursts;  // noise decay restarts at 14 ms and 27 ms
};

constexpr double omegaOf(double hz) { return kTwoPi * hz; }

// Tom base frequencies follow 48 i - 251 Hz for pads 8 to 10.
constexpr double tomBase(int index) { return 48.0 * index - 251.0; }

constexpr SoundRecipe kRecipes[kNumPads] = {
    {"Quor Deep Kick", 24000, SoundKind::Swept, 110.0, 37.0, 44.0, 9.0, 0.85, 150.0, 0.08, 0, {}, 0.0, 0.0, false, false},
    {"Quor Hard Kick", 24000, SoundKind::Swept, 110.0, 37.0, 44.0, 6.0, 0.85, 150.0, 0.08, 0, {}, 0.0, 0.0, true, false},
    {"Analog Snare", 24000, SoundKind::Tonal, 0.0, 0.0, 0.0, 24.0, 1.0, 0.0, 0.0, 2,
     {{1112.1237993707869, 0.35}, {2029.4688542190063, 0.18}}, 16.0, 0.7, false, false},
    {"Metal Snare", 24000, SoundKind::Tonal, 0.0, 0.0, 0.0, 24.0, 1.0, 0.0, 0.0, 2,
     {{1112.1237993707869, 0.35}, {2029.4688542190063, 0.18}}, 11.0, 0.7, false, false},
    {"Closed Hat", 24000, SoundKind::Tonal, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0, {}, 65.0, 0.45, false, false},
    {"Open Hat", 48000, SoundKind::Tonal, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0, {}, 8.0, 0.45, false, false},
    {"Digital Clap", 24000, SoundKind::Tonal, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0, {}, 38.0, 0.6, false, true},
    {"Low Tom", 24000, SoundKind::Swept, 50.0, 40.0, tomBase(7), 9.0, 0.8, 180.0, 0.07, 0, {}, 0.0, 0.0, false, false},
    {"Mid Tom", 24000, SoundKind::Swept, 50.0, 40.0, tomBase(8), 9.0, 0.8, 180.0, 0.07, 0, {}, 0.0, 0.0, false, false},
    {"High Tom", 24000, SoundKind::Swept, 50.0, 40.0, tomBase(9), 9.0, 0.8, 180.0, 0.07, 0, {}, 0.0, 0.0, false, false},
    {"Rim Click", 24000, SoundKind::Tonal, 0.0, 0.0, 0.0, 160.0, 0.25, 0.0, 0.0, 2,
     {{omegaOf(1100.0), 1.0}, {omegaOf(1800.0), 1.0}}, 0.0, 0.0, false, false},
    {"Metal Perc", 24000, SoundKind::RingMod, 0.0, 0.0, 0.0, 19.0, 0.65, 0.0, 0.0, 2,
     {{omegaOf(713.0), 1.0}, {omegaOf(1131.0), 1.0}}, 0.0, 0.15, false, false},
    {"Sub Drop", 48000, SoundKind::Swept, 65.0, 6.0, 35.0, 3.0, 0.8, 0.0, 0.0, 0, {}, 0.0, 0.0, false, false},
    {"Acid Zap", 48000, SoundKind::Swept, 1900.0, 12.0, 150.0, 10.0, 0.7, 0.0, 0.0, 0, {}, 0.0, 0.0, false, false},
    {"Noise Rise", 72000, SoundKind::NoiseRise, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0, {}, 80.0, 0.4, false, false},
    {"Space Chime", 48000, SoundKind::Tonal, 0.0, 0.0, 0.0, 4.0, 0.35, 0.0, 0.0, 3,
     {{omegaOf(660.0), 1.0}, {omegaOf(997.0), 0.5}, {omegaOf(1393.0), 0.3}}, 0.0, 0.0, false, false},
};

constexpr double kRiseSeconds = 1.5;
constexpr double kClapFirstRestart = 0.014;
constexpr double kClapSecondRestart = 0.027;

// The noise words of one frame. The generator advances once per frame for
// every sound, so the noise of a sound depends only on its seed.
struct NoiseState {
  std::uint32_t x;
  float smoothed;  // s
};

struct NoiseFrame {
  float white;   // n, in [-1, 1)
  float bright;  // h = n - s
};

NoiseFrame nextNoise(NoiseState& state) {
  std::uint32_t x = state.x;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  state.x = x;
  const float white = static_cast<float>(x & 0xFFFFFFu) * 0x1p-24f * 2.0f - 1.0f;
  state.smoothed = state.smoothed + (white - state.smoothed) * 0.18f;
  return {white, white - state.smoothed};
}

double clapTime(double t) {
  if (t > kClapSecondRestart) return t - kClapSecondRestart;
  if (t > kClapFirstRestart) return t - kClapFirstRestart;
  return t;
}

double partialSum(const SoundRecipe& recipe, double t) {
  double sum = recipe.partials[0].amplitude * std::sin(recipe.partials[0].omega * t);
  for (int k = 1; k < recipe.partialCount; ++k) sum += recipe.partials[k].amplitude * std::sin(recipe.partials[k].omega * t);
  return sum;
}

double sweptValue(const SoundRecipe& recipe, double t, double& phase, float white) {
  const double hz = recipe.sweepDepth * std::exp(-recipe.sweepDecay * t) + recipe.sweepBase;
  phase += kTwoPi * hz / kDefaultKitRate;
  const double body = std::exp(-recipe.bodyDecay * t) * std::sin(phase) * recipe.bodyGain;
  if (recipe.clickGain == 0.0) return body;
  return body + static_cast<double>(white) * std::exp(-recipe.clickDecay * t) * recipe.clickGain;
}

double tonalValue(const SoundRecipe& recipe, double t, float bright) {
  double noise = 0.0;
  if (recipe.noiseGain != 0.0) {
    const double noiseTime = recipe.clapBursts ? clapTime(t) : t;
    noise = std::exp(-recipe.noiseDecay * noiseTime) * static_cast<double>(bright) * recipe.noiseGain;
    if (recipe.partialCount == 0) return noise;
  }
  const double tone = std::exp(-recipe.bodyDecay * t) * partialSum(recipe, t) * recipe.bodyGain;
  return recipe.noiseGain != 0.0 ? tone + noise : tone;
}

double ringModValue(const SoundRecipe& recipe, double t, float bright) {
  const double ring = std::sin(recipe.partials[0].omega * t) * std::sin(recipe.partials[1].omega * t);
  return (ring + recipe.noiseGain * static_cast<double>(bright)) * std::exp(-recipe.bodyDecay * t) * recipe.bodyGain;
}

double noiseRiseValue(const SoundRecipe& recipe, double t, float bright) {
  const double progress = t / kRiseSeconds;
  return static_cast<double>(bright) * recipe.noiseGain * (progress * progress) *
         (1.0 - std::exp(-recipe.noiseDecay * (kRiseSeconds - t)));
}

// The shaper runs in single precision on purpose: its rounding is part of the sound.
float hardKickShape(float y) { return softClip(3.0f * y) * 0.95f; }

// The sound's values, one per frame (left and right are equal).
void renderSound(const SoundRecipe& recipe, int index, float* values) {
  NoiseState noise{kSeedBase + kSeedStep * static_cast<std::uint32_t>(index), 0.0f};
  double phase = 0.0;
  const std::uint32_t count = recipe.frames;
  for (std::uint32_t l = 0; l < count; ++l) {
    const NoiseFrame n = nextNoise(noise);
    const double t = static_cast<double>(l) / kDefaultKitRate;
    double y = 0.0;
    switch (recipe.kind) {
      case SoundKind::Swept: y = sweptValue(recipe, t, phase, n.white); break;
      case SoundKind::Tonal: y = tonalValue(recipe, t, n.bright); break;
      case SoundKind::RingMod: y = ringModValue(recipe, t, n.bright); break;
      case SoundKind::NoiseRise: y = noiseRiseValue(recipe, t, n.bright); break;
    }
    float value = static_cast<float>(y);
    if (recipe.softClip) value = hardKickShape(value);
    double fade = static_cast<double>(count - 1 - l) / kFadeFrames;
    if (fade > 1.0) fade = 1.0;
    values[l] = static_cast<float>(static_cast<double>(value) * fade);
  }
}

bool validIndex(int index) { return index >= 0 && index < kNumPads; }

// Where each sound's values start in the shared kit, and the kit's size.
struct KitLayout {
  std::size_t offsets[kNumPads];
  std::size_t total;
};

constexpr KitLayout kitLayout() {
  KitLayout layout{};
  for (int i = 0; i < kNumPads; ++i) {
    layout.offsets[i] = layout.total;
    layout.total += kRecipes[i].frames;
  }
  return layout;
}

constexpr KitLayout kLayout = kitLayout();

// Longest sounds first, so that no thread starts a long one last.
constexpr int kBuildOrder[kNumPads] = {14, 5, 12, 13, 15, 0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11};
constexpr int kMaxBuildThreads = 8;

struct KitBuild {
  float* values;
  std::atomic<int> next;
};

void buildSounds(void* context) {
  auto* build = static_cast<KitBuild*>(context);
  for (int k = build->next.fetch_add(1); k < kNumPads; k = build->next.fetch_add(1)) {
    const int i = kBuildOrder[k];
    renderSound(kRecipes[i], i, build->values + kLayout.offsets[i]);
  }
}

// The process's one copy of the kit: all sixteen sounds' values one after
// the other, or null while it is not built. Guarded by gKitMutex; the
// values never change once built.
std::mutex gKitMutex;
float* gKitValues = nullptr;

// With gKitMutex held: the shared kit, built on first use; null when memory runs out.
const float* sharedKit() {
  if (gKitValues) return gKitValues;
  auto* values = static_cast<float*>(std::malloc(kLayout.total * sizeof(float)));
  if (!values) return nullptr;
  KitBuild build{values, {0}};
  const int threads = processorCount() < kMaxBuildThreads ? processorCount() : kMaxBuildThreads;
  runOnWorkers(threads - 1, buildSounds, &build);
  gKitValues = values;
  return values;
}

// A new sample holding a copy of sound i of the kit, or null when memory runs out.
Sample* copySound(const float* kit, int index) {
  const SoundRecipe& recipe = kRecipes[index];
  Sample* sample = createSampleForOverwrite(recipe.frames, kDefaultKitRate);
  if (!sample) return nullptr;
  std::strncpy(sample->name, recipe.name, kSampleNameBytes - 1);
  sample->name[kSampleNameBytes - 1] = '\0';
  const float* values = kit + kLayout.offsets[index];
  float* frames = sample->frames;
  for (std::uint32_t l = 0; l < recipe.frames; ++l) {
    frames[2 * l] = values[l];
    frames[2 * l + 1] = values[l];
  }
  return sample;
}

// A sound built alone, for when the shared kit cannot be allocated.
Sample* synthesizeSound(int index) {
  const SoundRecipe& recipe = kRecipes[index];
  Sample* sample = createSample(recipe.frames, kDefaultKitRate);
  if (!sample) return nullptr;
  std::strncpy(sample->name, recipe.name, kSampleNameBytes - 1);
  sample->name[kSampleNameBytes - 1] = '\0';
  // The values go into the second half of the frames first, then each is
  // stored twice from the front, which never overtakes the reading.
  float* values = sample->frames + recipe.frames;
  renderSound(recipe, index, values);
  for (std::uint32_t l = 0; l < recipe.frames; ++l) {
    const float v = values[l];
    sample->frames[2 * l] = v;
    sample->frames[2 * l + 1] = v;
  }
  return sample;
}

Sample* buildLocked(const float* kit, int index) { return kit ? copySound(kit, index) : synthesizeSound(index); }

// Frees the shared kit when the module goes away, also for a host that
// never calls the module's exit function.
struct KitRelease {
  ~KitRelease() { releaseDefaultKit(); }
} gKitRelease;

}  // namespace

std::uint32_t defaultSoundFrames(int index) { return validIndex(index) ? kRecipes[index].frames : 0; }

const char* defaultSoundName(int index) { return validIndex(index) ? kRecipes[index].name : ""; }

Sample* buildDefaultSound(int index) {
  if (!validIndex(index)) return nullptr;
  const std::lock_guard<std::mutex> lock(gKitMutex);
  return buildLocked(sharedKit(), index);
}

void loadDefaultKit(Engine& engine) {
  const std::lock_guard<std::mutex> lock(gKitMutex);
  const float* kit = sharedKit();
  for (int index = 0; index < kNumPads; ++index) {
    // A sound that cannot be allocated is skipped; its pad keeps what it held.
    if (Sample* sample = buildLocked(kit, index)) publishSample(engine, index, sample);
  }
}

void releaseDefaultKit() {
  const std::lock_guard<std::mutex> lock(gKitMutex);
  std::free(gKitValues);
  gKitValues = nullptr;
}

}  // namespace quor
