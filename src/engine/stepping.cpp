// Transport-synced stepping. Every sample's musical position comes from the
// host's transport, and a step fires when that position crosses a tick.
// The engine keeps its own timeline: anchored at a position the host
// reported, it counts whole samples from there and computes each sample's
// position from that count alone (SegmentPosition, segment.h). While the
// transport plays on, the host's reports are checks on that timeline, so
// that reports rounded or jittered by the host neither move steps nor read
// as jumps, and neither the host's rounding nor its block size reaches the
// positions the voices and the gators read.
#include "engine/stepping.h"

#include <cmath>

#include "engine/voice.h"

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

// Swing: the second sixteenth of every eighth note of the song starts at
// swing x an eighth (0.5: straight) instead of halfway, and the ticks of
// each sixteenth spread evenly over its span, so a swung step's ratchets fit
// between its start and the next step. Ticks count on the straight grid:
// straightPosition maps a sample's musical position there, swungPosition
// maps back. Both are exact identities at 0.5, so a straight song keeps
// every position bit for bit.
double straightPosition(double swing, double x) {
  if (swing == 0.5) return x;
  const double eighth = std::floor(x * 2.0) * 0.5;
  const double u = x - eighth;
  const double split = 0.5 * swing;
  if (u < split) return eighth + u * (0.25 / split);
  return eighth + 0.25 + (u - split) * (0.25 / (0.5 - split));
}

double swungPosition(double swing, double x) {
  if (swing == 0.5) return x;
  const double eighth = std::floor(x * 2.0) * 0.5;
  const double u = x - eighth;
  const double split = 0.5 * swing;
  if (u < 0.25) return eighth + u * (split / 0.25);
  return eighth + split + (u - 0.25) * ((0.5 - split) / 0.25);
}

// The tick of a sample's musical position, swing applied.
std::int64_t swungTickAt(const Engine& engine, double x) { return tickAt(straightPosition(engine.swing, x)); }

// The sixteenth of the song a tick lies in, rounding toward minus infinity.
std::int64_t sixteenthOf(std::int64_t tick) {
  std::int64_t sixteenth = tick / kTicksPerStep;
  if (tick % kTicksPerStep < 0) --sixteenth;
  return sixteenth;
}

// Continuity of the host's timeline.
//
// Many hosts count musical time in ticks and report the block's position
// rounded to them, 1/1920 of a quarter note being common; the tolerance is
// made for grids as coarse as g = 1/960. A report is then off by up to one
// step g (floor, ceiling or nearest), and so was the report the engine's
// timeline was anchored to, so
// two reports of one uninterrupted timeline disagree with the engine's own
// extrapolation by less than 2g = 1/480 quarter note. That is the continuity
// tolerance. It is a musical quantity on purpose: the same step g is 1
// sample at 500 BPM and 8 kHz but 1200 samples at 10 BPM and 192 kHz (the
// limits of the tempo clamp and of the engine's rates), so no count of
// samples could cover the slow end without swallowing whole sixteenths at
// the fast end. It is never less than three samples' worth, which keeps
// every block that counted as continuous before this tolerance existed
// continuous. A deliberate locate, loop or scrub moves by a sixteenth or
// more in practice, far beyond 1/480 quarter note (a tenth of a tick).
constexpr double kContinuityTolerance = 1.0 / 480.0;
// When the host's sample position runs on exactly, the musical position only
// guards against a locate that the sample position failed to show; below
// half a tick the difference is drift of the extrapolation (a tempo change
// inside a long block) and the timeline re-anchors without a jump. Half a
// tick also means a re-anchor forward can cross one tick boundary at most,
// whose tick then fires at the block's first sample: none is skipped.
constexpr double kLocateLimit = 0.5 / kTicksPerQuarter;
// The timeline's position `n` samples after its anchor, as every sample's
// position is computed (SegmentPosition).
SegmentPosition clockFrom(const Engine& engine, std::int64_t n) {
  return SegmentPosition{engine.clockPpq, engine.clockTempo, engine.clockPerMinute, n};
}

void anchorClock(Engine& engine, double x0, double perMinute) {
  engine.clockPpq = x0;
  engine.clockTempo = engine.tempo;
  engine.clockPerMinute = perMinute;
  engine.clockSamples = 0;
  engine.hostDeviation = 0.0;
}

// The timeline goes on at the tempo it was anchored at; any other tempo
// (or rate) bends it, and it re-anchors.
bool clockKeepsPace(const Engine& engine, double perMinute) {
  return engine.tempo == engine.clockTempo && perMinute == engine.clockPerMinute;
}

// Where a block of a transport that played in the last block too starts:
// true when it continues the engine's timeline, false when it is a loop,
// locate or scrub. Within the tolerance the engine's own timeline goes on,
// and every sample's position comes from it, never from the host's report:
// an exact host, one that rounds to its ticks, one whose positions are off
// in their last bits and one that cuts its blocks differently all give the
// same positions to the bit. Beyond the tolerance the timeline re-anchors to
// the host's report, so the extrapolation never runs away from the host's
// grid; so it does after a tempo change, where the host's timeline bends
// and its report is a better guide than the engine's straight line (a ramp
// stays on the host's grid instead of drifting up to the tolerance before
// each correction). A re-anchor counts as a jump when the host's sample
// position jumped, when it ran on but the musical position moved by more
// than kLocateLimit, or, without a sample position to go by, when the
// difference left the tolerance all at once: drift (a host whose positions
// advance a little faster or slower than its tempo says) builds up block by
// block, so a difference up to twice the tolerance that already stood beyond
// half of it, in the same direction, in the last block is drift too.
bool placeBlock(Engine& engine, double hostX, double q, double perMinute, bool samplesContinued) {
  const double deviation = hostX - engine.blockEndPpq;
  const double distance = std::fabs(deviation);
  const double tolerance = std::fmax(kContinuityTolerance, 3.0 * q);
  const double lastDeviation = engine.hostDeviation;
  engine.hostDeviation = deviation;
  bool continuous;
  if (samplesContinued) {
    continuous = distance <= kLocateLimit;
  } else if (engine.hostSamplesContinued) {
    continuous = false;  // the sample position ran on before and now jumped
  } else {
    const bool drifting =
        distance <= 2.0 * tolerance && deviation * lastDeviation > 0.0 && std::fabs(lastDeviation) > 0.5 * tolerance;
    continuous = distance <= tolerance || drifting;
  }
  if (!continuous || !clockKeepsPace(engine, perMinute) || distance > tolerance) anchorClock(engine, hostX, perMinute);
  return continuous;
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

void sequencerBlockStart(Engine& engine, const Transport& host, BlockTransport& transport) {
  if (host.hasTempo && isFiniteValue(host.tempo)) {
    engine.tempo = host.tempo < 10.0 ? 10.0 : (host.tempo > 500.0 ? 500.0 : host.tempo);
  }
  const bool playing = host.hasPlayState && host.playing;
  const bool positionValid = host.hasMusicalPosition && isFiniteValue(host.musicalPosition);
  const double hostX = positionValid ? host.musicalPosition : 0.0;
  // Without a sample position the host's count is taken as 0.
  const std::int64_t hostSamples = host.hasSamplePosition ? host.samplePosition : 0;
  engine.displayTempo.store(static_cast<float>(engine.tempo), kRelaxed);
  const double perMinute = engine.sampleRate * 60.0;
  const double q = engine.tempo / perMinute;
  const bool running = positionValid && playing && loadParam(engine, kParamInternalSequencer) > 0.5f;
  const bool following = positionValid && playing;
  bool continuous = false;
  bool samplesContinued = false;
  if (following && engine.clockRunning) {
    samplesContinued = hostSamples == engine.hostSampleEnd;
    continuous = placeBlock(engine, hostX, q, perMinute, samplesContinued);
  } else if (positionValid) {
    // A start, or a stopped transport: the block lies where the host says.
    anchorClock(engine, hostX, perMinute);
  } else if (!clockKeepsPace(engine, perMinute)) {
    // Without a position the timeline runs on from the end of the last
    // block, re-anchored there when the tempo changed.
    anchorClock(engine, engine.blockEndPpq, perMinute);
  }
  const SegmentPosition timeline = clockFrom(engine, engine.clockSamples);
  const double x0 = timeline.at(0);
  if (running) {
    if (!engine.seqRunning || !continuous) {
      releaseSequencerVoices(engine);
      engine.lastTick = swungTickAt(engine, x0 - q);
    }
  } else {
    if (engine.seqRunning) releaseSequencerVoices(engine);
    if (engine.stepsShown) {
      for (auto& step : engine.currentStep) step.store(-1, kRelaxed);
      engine.stepsShown = false;
    }
  }
  transport.q = q;
  transport.x0 = x0;
  transport.running = running;
  transport.following = following;
  transport.samplesContinued = samplesContinued;
  transport.hostSamples = hostSamples;
  transport.timeline = timeline;
}

void sequencerTick(Engine& engine, double x) {
  // A timeline re-anchored a little backwards reaches ticks already
  // evaluated once more; they do not fire twice.
  const std::int64_t tick = swungTickAt(engine, x);
  if (tick <= engine.lastTick) return;
  engine.lastTick = tick;
  const std::int64_t sixteenth = sixteenthOf(tick);
  const std::int64_t tickInStep = tick - kTicksPerStep * sixteenth;
  std::uint32_t h = static_cast<std::uint32_t>(sixteenth) * 747796405u + 2654435769u;
  for (int p = 0; p < kNumPads; ++p, h += 2891336453u) {
    const float* pad = engine.padValues[p];
    const auto len = static_cast<std::int64_t>(pad[kPadPatternLength]);
    const auto step = static_cast<std::int32_t>(((sixteenth % len) + len) % len);
    engine.currentStep[p].store(step, kRelaxed);
    engine.stepsShown = true;
    if (pad[kPadSequenceEnabled] < 0.5f) continue;
    const StepCell& cell = engine.pattern.cells[p][step];
    if (cell.on.load(kRelaxed) == 0) continue;
    const int interval = kTicksPerStep / effectiveRatchets(cell, pad);
    if (tickInStep % interval != 0) continue;
    if (effectiveChance(cell, pad) > chanceDraw(h)) triggerPad(engine, p, 0.9f, true, step, -1, 0);
  }
}

// Positions grow with the sample index and the tick is a non-decreasing
// function of the position, so one sample whose tick is still at most
// lastTick vouches for every sample before it. The estimate of the next boundary only
// chooses which sample to ask; a wrong guess costs a search, never a tick.
std::int32_t samplesBeforeNextTick(const Engine& engine, const BlockTransport& transport, std::int32_t from,
                                   std::int32_t limit) {
  if (!transport.running) return limit;
  const auto sameTick = [&](std::int32_t n) {
    return swungTickAt(engine, samplePosition(transport, from + n - 1)) <= engine.lastTick;
  };
  const double boundary =
      swungPosition(engine.swing, (static_cast<double>(engine.lastTick + 1) - 1e-8) / kTicksPerQuarter);
  const double estimate = (boundary - transport.x0) / transport.q - from;
  std::int32_t n = limit;
  if (estimate >= 2.0 && estimate < limit) n = static_cast<std::int32_t>(estimate);
  if (sameTick(n)) return n;
  std::int32_t good = 1;  // sameTick(1) holds: the check of `from` left lastTick at or above its tick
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
  engine.blockEndPpq = transport.timeline.at(numSamples);
  engine.clockRunning = transport.following;
  engine.clockSamples += numSamples;
  // Unsigned, so that a host's sample position near the end of the range
  // wraps instead of overflowing.
  const auto end = static_cast<std::uint64_t>(transport.hostSamples) + static_cast<std::uint64_t>(numSamples);
  engine.hostSampleEnd = static_cast<std::int64_t>(end);
  engine.hostSamplesContinued = transport.samplesContinued;
}

}  // namespace quor
