// Transport-synced stepping. The sequencer has no clock of its own: every
// sample's musical position comes from the host's transport, and a step
// fires when that position crosses a tick.
#include "sequencer/stepping.h"

#include <cmath>

#include "engine/voice.h"
#include "vst3/structs.h"

namespace quor {

namespace {

// Positions far beyond any song (|x| above about 1e17 quarter notes) would
// overflow the 64-bit tick; they pin to the limit, where no tick is crossed.
constexpr double kTickLimit = 4611686018427387904.0;  // 2^62

std::int64_t tickAt(double x) {
  double tick = std::floor(x * kTicksPerQuarter + 1e-8);
  if (tick > kTickLimit) tick = kTickLimit;
  if (tick < -kTickLimit) tick = -kTickLimit;
  return static_cast<std::int64_t>(tick);
}

// The sixteenth of the song a tick lies in, rounding toward minus infinity.
std::int64_t sixteenthOf(std::int64_t tick) {
  std::int64_t sixteenth = tick / kTicksPerStep;
  if (tick % kTicksPerStep < 0) --sixteenth;
  return sixteenth;
}

void releaseSequencerVoices(Engine& engine) {
  for (Voice& voice : engine.voices) {
    if (voice.active && voice.fromSequencer) voice.releasing = true;
  }
}

// A fixed function of the sixteenth and the pad's hash: all ratchet hits of
// one step agree, and every pass of a loop decides the same way.
float chanceDraw(std::uint32_t h) {
  const std::uint32_t v = (h ^ (h >> 16)) * 2246822519u;
  return static_cast<float>((v & 0xFFFFFFu) ^ (v >> 13)) * (1.0f / 16777216.0f);
}

}  // namespace

void sequencerBlockStart(Engine& engine, const vst3::ProcessContext* context, BlockTransport& transport) {
  bool playing = false;
  bool positionValid = false;
  double x0 = 0.0;
  if (context) {
    if ((context->state & vst3::kTempoValid) && isFiniteValue(context->tempo)) {
      engine.tempo = context->tempo < 10.0 ? 10.0 : (context->tempo > 500.0 ? 500.0 : context->tempo);
    }
    playing = (context->state & vst3::kPlaying) != 0;
    if ((context->state & vst3::kProjectTimeMusicValid) && isFiniteValue(context->projectTimeMusic)) {
      positionValid = true;
      x0 = context->projectTimeMusic;
    }
  }
  engine.displayTempo.store(static_cast<float>(engine.tempo), kRelaxed);
  const double q = engine.tempo / (engine.sampleRate * 60.0);
  const bool running = positionValid && playing && loadParam(engine, kParamInternalSequencer) > 0.5f;
  if (running) {
    const bool jump = !engine.seqRunning || (x0 - engine.blockEndPpq > 3.0 * q) || (engine.blockEndPpq - x0 > 3.0 * q);
    if (jump) {
      releaseSequencerVoices(engine);
      engine.lastTick = tickAt(x0 - q);
    }
  } else {
    if (engine.seqRunning) releaseSequencerVoices(engine);
    for (auto& step : engine.currentStep) step.store(-1, kRelaxed);
  }
  if (!positionValid) x0 = engine.blockEndPpq;
  transport.q = q;
  transport.x0 = x0;
  transport.running = running;
}

void sequencerTick(Engine& engine, double x) {
  const std::int64_t tick = tickAt(x);
  if (tick == engine.lastTick) return;
  engine.lastTick = tick;
  const std::int64_t sixteenth = sixteenthOf(tick);
  const std::int64_t tickInStep = tick - kTicksPerStep * sixteenth;
  std::uint32_t h = static_cast<std::uint32_t>(sixteenth) * 747796405u + 2654435769u;
  for (int p = 0; p < kNumPads; ++p, h += 2891336453u) {
    const float* pad = engine.padValues[p];
    const auto len = static_cast<std::int64_t>(pad[kPadPatternLength]);
    const auto step = static_cast<std::int32_t>(((sixteenth % len) + len) % len);
    engine.currentStep[p].store(step, kRelaxed);
    if (pad[kPadSequenceEnabled] < 0.5f) continue;
    const StepCell& cell = engine.pattern.cells[p][step];
    if (cell.on.load(kRelaxed) == 0) continue;
    const int interval = kTicksPerStep / effectiveRatchets(cell, pad);
    if (tickInStep % interval != 0) continue;
    if (effectiveChance(cell, pad) > chanceDraw(h)) triggerPad(engine, p, 0.9f, true, step, -1, 0);
  }
}

// Positions grow with the sample index and the tick is a non-decreasing
// function of the position, so one sample whose tick is still lastTick
// vouches for every sample before it. The estimate of the next boundary only
// chooses which sample to ask; a wrong guess costs a search, never a tick.
std::int32_t samplesBeforeNextTick(const Engine& engine, const BlockTransport& transport, std::int32_t from,
                                   std::int32_t limit) {
  if (!transport.running) return limit;
  const auto sameTick = [&](std::int32_t n) { return tickAt(samplePosition(transport, from + n - 1)) == engine.lastTick; };
  const double boundary = (static_cast<double>(engine.lastTick + 1) - 1e-8) / kTicksPerQuarter;
  const double estimate = (boundary - transport.x0) / transport.q - from;
  std::int32_t n = limit;
  if (estimate >= 2.0 && estimate < limit) n = static_cast<std::int32_t>(estimate);
  if (sameTick(n)) return n;
  std::int32_t good = 1;  // sameTick(1) holds: the check of `from` set lastTick
  while (n - good > 1) {
    const std::int32_t mid = good + (n - good) / 2;
    if (sameTick(mid)) {
      good = mid;
    } else {
      n = mid;
    }
  }
  return good;
}

void sequencerBlockEnd(Engine& engine, const BlockTransport& transport, std::int32_t numSamples) {
  engine.seqRunning = transport.running;
  engine.blockEndPpq = transport.x0 + numSamples * transport.q;
}

}  // namespace quor
