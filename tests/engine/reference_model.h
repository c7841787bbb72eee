// A deliberately plain model of one voice and of the master bus, written
// from the formulas of the sound design rather than from the engine's code:
// every formula is evaluated left to right as written, single precision per
// sample and double precision where the design asks for it. The engine must
// match it bit for bit; any shortcut the engine takes has to keep that.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "params/params.h"

namespace quor::ref {

inline constexpr double kPi = 3.141592653589793;

// The comparisons are all false for a NaN, so it passes through unchanged; in the master bus only
// safety, at the very end, turns it into silence.
inline float clampF(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline double clampD(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }
// Filter and feedback states decay towards zero without reaching it. Cutting them off at 1e-20
// gives an exact zero, which a bit-for-bit comparison can rely on, and keeps denormals out.
inline float zeroIfTiny(float v) { return std::fabs(v) < 1e-20f ? 0.0f : v; }
inline float glide(float value, float target, float most) {
  if (target > value) return std::fmin(value + most, target);
  return std::fmax(value - most, target);
}

// The musical position of the sample n samples after the timeline's anchor
// at anchorPpq, at `tempo` BPM and `rate` Hz.
inline double timelinePosition(double anchorPpq, double tempo, double rate, std::int64_t n) {
  // Computed afresh from the anchor, so rounding does not pile up from sample to sample. At 120
  // BPM and 48000 Hz, n = 24000 gives 2880000 / 2880000, one beat after the anchor.
  return anchorPpq + static_cast<double>(n) * tempo / (rate * 60.0);
}

// A gate's phase in half cycles: a phase within 1e-9 of a whole number lies on
// that edge of the gate. The number of the half cycle the phase lies in, and
// whether it lies on an edge.
struct GatePhase {
  double half;
  bool onEdge;
};
// Sample positions rarely hit an edge exactly in double precision, hence the tolerance:
// 2.9999999999 becomes half cycle 3 on its edge, while 2.5 is half cycle 2 and off any edge.
inline GatePhase gatePhase(double halves) {
  const double edge = std::round(halves);
  if (std::fabs(halves - edge) <= 1e-9) return GatePhase{edge, true};
  return GatePhase{std::floor(halves), false};
}
// Comparing with zero rather than one also works before position zero, where fmod returns -1 for
// an odd number.
inline bool isOdd(double whole) { return std::fmod(whole, 2.0) != 0.0; }

// Plain pad settings of a pad from normalized values, as the engine resolves them.
inline void padPlainSettings(const float normalized[kNumLockableParams], float plain[kNumLockableParams]) {
  for (int k = 0; k < kNumLockableParams; ++k) plain[k] = toPlain(static_cast<ParamId>(k), normalized[k]);
}

// One pad voice, computed a sample at a time. The caller fills in data, frames, both rates, tempo
// and capacity, calls start, then render once per output sample while active is set. The data is
// interleaved stereo that the voice only points to, so it must outlive the voice. start leaves the
// envelope, phases, filters and counters alone, so each hit needs a fresh Voice.
struct Voice {
  // What the voice plays.
  const float* data = nullptr;
  std::uint32_t frames = 0;
  double sampleRateOfSample = 48000.0;
  double rate = 48000.0;  // engine rate
  double tempo = 120.0;
  float velocity = 1.0f;
  std::int32_t capacity = 0;
  float s[kNumLockableParams] = {};

  // Derived per block.
  double inc = 0.0;
  float attackStep = 0.0f, releaseStep = 0.0f, coef = 0.0f, driveG = 0.0f, levels = 0.0f, gL = 0.0f, gR = 0.0f;

  // State.
  bool active = false, ended = false, releasing = false;
  double pos = 0.0, ringPhase = 0.0, panPhase = 0.0;
  // played counts samples read from the source, tail the samples since the source ended, silent
  // the quiet delay reads in a row, and hold the samples left before rate reduce takes a new
  // value.
  std::int32_t played = 0, maxPlay = 0, tail = 0, silent = 0, hold = 0;
  float env = 0.0f, gate = 1.0f;
  float lp[2] = {}, held[2] = {}, steal[2] = {}, last[2] = {};
  std::vector<float> line;
  std::int32_t writeAt = 0, filled = 0;
  float smoothed = 0.0f;

  void resolve(const float plain[kNumLockableParams]) {
    for (int k = 0; k < kNumLockableParams; ++k) s[k] = plain[k];
    const double ratio = sampleRateOfSample / rate;
    // Source frames per output sample; the sign carries the direction. Up 12 semitones at speed 1,
    // a 44100 Hz sample on a 48000 Hz engine gives 2 x 0.91875 = 1.8375.
    inc = std::pow(2.0, s[kPadPitch] / 12.0) * (s[kPadSpeed] * ratio);
    if (s[kPadReverse] > 0.5f) inc = -inc;
    attackStep = 1.0f / static_cast<float>(s[kPadAttack] * rate * 0.001);
    releaseStep = 1.0f / static_cast<float>(s[kPadRelease] * rate * 0.001);
    const double fc = clampD(s[kPadLowpass], 20.0, 0.45 * rate);
    coef = static_cast<float>(std::exp(-2.0 * kPi * fc / rate));
    driveG = static_cast<float>(1.0 + 24.0 * s[kPadDistortion]);
    // Steps per unit of amplitude, with the fraction of the setting dropped: 8.9 counts as 8 bits
    // and gives 2^7 = 128.
    levels = static_cast<float>(std::pow(2.0, std::trunc(s[kPadBitCrush]) - 1.0));
    // Equal power: the squares of the two gains add up to 1. Centre gives about 0.707 on each
    // side, hard left gives 1 and 0.
    gL = static_cast<float>(std::sqrt((1.0 - s[kPadPan]) / 2.0));
    gR = static_cast<float>(std::sqrt((1.0 + s[kPadPan]) / 2.0));
  }

  // A free voice started: its delay line starts empty at its target time.
  void start(const float plain[kNumLockableParams], float vel) {
    active = true;
    velocity = vel;
    // Must come before the lines below, which read the settings and inc.
    resolve(plain);
    pos = s[kPadReverse] > 0.5f ? frames - 1.0 : 0.0;
    // Output samples needed to play the source once, at most three minutes: 4800 frames at inc 2
    // give 2400. Only stutter uses it, as its loop would otherwise never run out.
    maxPlay = static_cast<std::int32_t>(clampD(frames / std::fabs(inc), 1.0, rate * 180.0));
    line.assign(2 * static_cast<std::size_t>(capacity), 0.0f);
    smoothed = s[kPadDelayTime] * static_cast<float>(rate) * 0.001f;
  }

  // One output sample added to the sums; clears active once the voice is free.
  void render(double x, float& sumL, float& sumR, float& sumSend) {
    float L = 0.0f, R = 0.0f;
    if (!ended) {
      const double p = pos;
      if (p < 0.0 || p >= frames) {
        ended = true;
      } else {
        const std::uint32_t i = static_cast<std::uint32_t>(std::trunc(p));
        // The last frame is interpolated with itself, so nothing past the end of the data is read.
        const std::uint32_t j = i + 1 < frames ? i + 1 : i;
        const float f = static_cast<float>(p - i);
        L = data[2 * i] + f * (data[2 * j] - data[2 * i]);
        R = data[2 * i + 1] + f * (data[2 * j + 1] - data[2 * i + 1]);
        env = clampF(env + (releasing ? -releaseStep : attackStep), 0.0f, 1.0f);
        // Output samples left before the source runs out, in either direction. The last 48 ramp
        // down so the end does not click: 24 left gives a fade of 0.5.
        const double remaining = inc < 0.0 ? (1.0 + p) / -inc : (frames - p) / inc;
        const double fade = clampD(remaining / 48.0, 0.0, 1.0);
        pos = p + inc;
        played += 1;
        if (s[kPadStutter] > 0.5f) {
          // The loop is a whole note divided by n. Setting 1 gives n = 4, so at 120 BPM and 48000
          // Hz len is 24000 samples, one beat.
          const double n = std::pow(2.0, std::trunc(s[kPadStutter]) + 1.0);
          const double len = rate * 60.0 / tempo * 4.0 / n;
          double seg = std::fabs(inc) * len;
          if (seg < 2.0) {
            seg = 2.0;
          } else if (seg > frames - 1.0) {
            seg = frames - 1.0;
          }
          // Forward loops the first seg frames, reverse the last seg frames. Moving by seg instead
          // of jumping to the loop's start keeps the fractional position.
          if (inc > 0.0) {
            if (pos >= seg) pos -= seg;
          } else {
            if (pos < (frames - 1.0) - seg) pos += seg;
          }
          if (played >= maxPlay) ended = true;
        }
        const float g = static_cast<float>(fade) * env;
        L *= g;
        R *= g;
        if (releasing && env <= 0.0f) ended = true;
      }
      if (ended) L = R = 0.0f;
    }
    // An ended voice feeds silence into the chain but still runs it, so filters and echoes can
    // ring out. The cap of 90 seconds frees a voice whose echoes never fade.
    if (ended) {
      L = R = 0.0f;
      if (tail >= static_cast<std::int32_t>(std::trunc(rate * 90.0))) active = false;
      tail += 1;
    }

    // 1. lowpass
    L = zeroIfTiny((1.0f - coef) * L + coef * lp[0]);
    R = zeroIfTiny((1.0f - coef) * R + coef * lp[1]);
    lp[0] = L;
    lp[1] = R;
    // 2. drive
    if (s[kPadDistortion] > 1e-4f) {
      // The makeup factor keeps full scale at full scale: with a drive of 25, an input of 1
      // becomes 25/26 x 1.04 = 1, while quieter input is lifted.
      float* ch[2] = {&L, &R};
      for (float* c : ch) {
        float v = *c * driveG;
        v = v / (std::fabs(v) + 1.0f);
        *c = v * (1.0f / driveG + 1.0f);
      }
    }
    // 3. bit crush
    if (s[kPadBitCrush] < 15.9f) {
      L = static_cast<float>(std::floor(L * static_cast<double>(levels) + 0.5) / levels);
      R = static_cast<float>(std::floor(R * static_cast<double>(levels) + 0.5) / levels);
    }
    // 4. rate reduce
    const std::int32_t c = hold;
    // A setting of 4 counts 4, 3, 2, 1 and takes a new value at 1, so each value lasts four
    // samples. A setting of 1 takes every sample.
    hold = c - 1;
    if (c < 2) {
      held[0] = L;
      held[1] = R;
      hold = static_cast<std::int32_t>(std::trunc(s[kPadRateReduce]));
    } else {
      L = held[0];
      R = held[1];
    }
    // 5. ring modulator
    if (s[kPadRingMix] > 1e-4f) {
      const float mix = s[kPadRingMix];
      const float g = static_cast<float>(std::sin(ringPhase)) * mix + (1.0f - mix);
      L *= g;
      R *= g;
      ringPhase += 2.0 * kPi * s[kPadRingFreq] / rate;
      if (ringPhase >= 2.0 * kPi) ringPhase -= 2.0 * kPi;
    }
    // 6. gator
    {
      // Closed from the middle of each cycle, its edge included, to its end.
      const double h = std::pow(2.0, std::trunc(s[kPadGatorRate])) * x * 0.25;
      const bool closed = isOdd(gatePhase(2.0 * h).half);
      const float target = closed ? 1.0f - s[kPadGatorDepth] : 1.0f;
      // A full swing of the gate takes one millisecond, 48 samples at 48000 Hz, so it does not
      // click.
      const float d = 1.0f / static_cast<float>(rate * 0.001);
      gate = glide(gate, target, d);
      L *= gate;
      R *= gate;
    }
    // 7. width
    {
      const float mid = (L + R) * 0.5f;
      const float side = (L - R) * 0.5f * s[kPadStereoWidth];
      L = mid + side;
      R = mid - side;
    }
    // 8. pan, volume, velocity
    {
      float a = gL, b = gR;
      if (s[kPadAutopan] > 1e-4f) {
        // The clamp keeps the square roots below from getting a negative argument when the swing
        // of 0.8 goes beyond a side.
        const double p = clampD(s[kPadPan] + 0.8 * std::sin(panPhase), -1.0, 1.0);
        a = static_cast<float>(std::sqrt((1.0 - p) / 2.0));
        b = static_cast<float>(std::sqrt((1.0 + p) / 2.0));
        panPhase += 2.0 * kPi * s[kPadAutopan] / rate;
        if (panPhase >= 2.0 * kPi) panPhase -= 2.0 * kPi;
      }
      L = L * (s[kPadVolume] * a) * velocity;
      R = R * (s[kPadVolume] * b) * velocity;
    }
    // 9. delay
    {
      const float target = s[kPadDelayTime] * static_cast<float>(rate) * 0.001f;
      // The delay time moves by at most a quarter sample per sample: going from 960 to 1200
      // samples takes 960 samples.
      smoothed = glide(smoothed, target, 0.25f);
      std::int32_t D = static_cast<std::int32_t>(std::trunc(smoothed));
      if (D <= 0) {
        D = 1;
      } else if (D > capacity - 2) {
        D = capacity - 2;
      }
      const float f = smoothed - static_cast<float>(D);
      float rl = 0.0f, rr = 0.0f;
      // The read blends the frames D and D + 1 back, so the echo stays silent until the line has
      // been filled beyond both.
      if (filled > D + 1) {
        std::int32_t k = writeAt - D;
        if (k < 0) k += capacity;
        const std::int32_t k2 = k == 0 ? capacity - 1 : k - 1;
        rl = (1.0f - f) * line[2 * k] + f * line[2 * k2];
        rr = (1.0f - f) * line[2 * k + 1] + f * line[2 * k2 + 1];
      }
      const float cx = s[kPadEchoCross] * 0.5f;
      // Written after the read above, from the input before the echo is mixed in. The clamp to 8
      // bounds a feedback that would otherwise grow without end.
      line[2 * writeAt] = zeroIfTiny(clampF((rl * (1.0f - cx) + rr * cx) * s[kPadFeedback] + L, -8.0f, 8.0f));
      line[2 * writeAt + 1] = zeroIfTiny(clampF((rl * cx + rr * (1.0f - cx)) * s[kPadFeedback] + R, -8.0f, 8.0f));
      L = L + rl * s[kPadDelayMix] + rr * s[kPadEchoCross];
      R = R + rr * s[kPadDelayMix] + rl * s[kPadEchoCross];
      writeAt = (writeAt + 1) % capacity;
      filled = filled + 1 < capacity ? filled + 1 : capacity;
      if (ended) {
        // With no echo in the mix the voice is free as soon as its source ends. Otherwise the
        // delay reads must stay quiet for longer than the whole line, since a late echo may still
        // be waiting in it.
        silent = std::fabs(rl) + std::fabs(rr) < 1e-7f ? silent + 1 : 0;
        if (s[kPadDelayMix] + s[kPadEchoCross] < 1e-5f || silent > capacity) active = false;
      }
    }
    // 10. steal tail and mix
    steal[0] = zeroIfTiny(steal[0] * 0.96f);
    steal[1] = zeroIfTiny(steal[1] * 0.96f);
    L += steal[0];
    R += steal[1];
    last[0] = L;
    last[1] = R;
    sumL += L;
    sumR += R;
    // The send has its own sum, taken after pan, volume and delay, so a caller can route L and R
    // to another bus and still feed the shared reverb.
    sumSend += (L + R) * 0.5f * s[kPadReverbSend];
  }
};

// The master bus, one sample at a time. prepare comes first, as it sets the rate resolve uses and
// sizes the lines process indexes; then resolve with the plain settings, then process for each
// sample in order.
struct Master {
  double rate = 48000.0;
  float m[kNumMasterParams] = {};
  std::int32_t capacity = 0;
  std::vector<std::int32_t> combLength;

  float a = 0, b = 0, cA = 0, cR = 0;
  float lp[2] = {}, hpOut[2] = {}, hpIn[2] = {}, env = 0.0f, gate = 1.0f;
  std::vector<float> line;
  std::int32_t writeAt = 0, filled = 0;
  // The glide starts here, 375 ms at 48000 Hz, and not at the setting, so a different delay time
  // is reached only gradually.
  float smoothed = 18000.0f;
  std::vector<std::vector<float>> comb;
  std::vector<std::int32_t> combAt;
  std::vector<float> combState;

  void prepare(double r) {
    rate = r;
    capacity = static_cast<std::int32_t>(std::trunc(r * 1.51)) + 8;
    line.assign(2 * static_cast<std::size_t>(capacity), 0.0f);
    const double t[8] = {0.0297, 0.0371, 0.0411, 0.0437, 0.0308, 0.0387, 0.0429, 0.0473};
    comb.clear();
    // The length is the truncated time plus one: 0.0297 s at 48000 Hz is 1425.6, giving 1426
    // samples.
    for (double seconds : t) comb.emplace_back(static_cast<std::size_t>(std::trunc(seconds * r)) + 1, 0.0f);
    combAt.assign(8, 0);
    combState.assign(8, 0.0f);
  }

  void resolve(const float plain[kNumMasterParams]) {
    for (int k = 0; k < kNumMasterParams; ++k) m[k] = plain[k];
    const double fc = clampD(m[kMasterLowpass], 20.0, 0.45 * rate);
    a = static_cast<float>(std::exp(-2.0 * kPi * fc / rate));
    b = static_cast<float>(std::exp(-2.0 * kPi * m[kMasterHighpass] / rate));
    cA = static_cast<float>(std::exp(-1.0 / (rate * 0.004)));
    cR = static_cast<float>(std::exp(-1.0 / (rate * 0.12)));
  }

  static float safety(float x) {
    if (std::isnan(x) || std::isinf(x)) return 0.0f;
    // Up to 0.85 the signal passes unchanged; above it bends towards 0.98, so 1.0 comes out at
    // about 0.956.
    if (std::fabs(x) > 0.85) {
      const double y = 0.85 + 0.13 * std::tanh((std::fabs(x) - 0.85) / 0.13);
      return x < 0.0f ? -static_cast<float>(y) : static_cast<float>(y);
    }
    return x;
  }

  void process(float inL, float inR, float send, double x, float& outL, float& outR) {
    float v[2] = {inL, inR};
    for (int c = 0; c < 2; ++c) {
      float y = zeroIfTiny(v[c] * (1.0f - a) + lp[c] * a);
      lp[c] = y;
      // Highpass on the lowpass output: it needs the previous input, so hpIn may be replaced only
      // after this line.
      float z = zeroIfTiny((hpOut[c] + y - hpIn[c]) * b);
      hpIn[c] = y;
      hpOut[c] = z;
      v[c] = z;
    }
    if (m[kMasterSaturation] > 1e-4f) {
      const float g = static_cast<float>(16.0 * m[kMasterSaturation] + 1.0);
      for (float& c : v) {
        c = c * g;
        c = c / (std::fabs(c) + 1.0f);
        c = c * (1.0f / g + 1.0f);
      }
    }
    if (m[kMasterBitCrush] < 15.9f) {
      const double q = std::pow(2.0, std::trunc(m[kMasterBitCrush]) - 1.0);
      for (float& c : v) c = static_cast<float>(std::floor(c * q + 0.5) / q);
    }
    {
      // Closed strictly inside the second half of each sixteenth.
      const GatePhase phase = gatePhase(8.0 * x);
      // Unlike the pad's gator, an edge counts as open here: x = 0.125 is open, and just after it
      // the gate closes until x = 0.25.
      const bool closed = !phase.onEdge && isOdd(phase.half);
      const float target = closed ? 1.0f - m[kMasterGatorDepth] : 1.0f;
      gate = glide(gate, target, static_cast<float>(1.0 / (rate * 0.001)));
      v[0] *= gate;
      v[1] *= gate;
    }
    {
      // One envelope from the louder channel drives both gains, so compression does not shift the
      // stereo image.
      const float p = std::fmax(std::fabs(v[0]), std::fabs(v[1]));
      const float c = p > env ? cA : cR;
      env = env * c + p * (1.0f - c);
      // Above 0.4 the level is reduced by a power of 0.75: an envelope of 0.8 gives 0.5^0.75,
      // about 0.59. The compressor setting then blends between this and no change.
      const float r = env > 0.4 ? static_cast<float>(std::pow(0.4 / env, 0.75)) : 1.0f;
      const float gain = r * m[kMasterCompressor] + (1.0f - m[kMasterCompressor]);
      v[0] *= gain;
      v[1] *= gain;
    }
    {
      smoothed = glide(smoothed, m[kMasterDelayTime] * static_cast<float>(rate) * 0.001f, 0.25f);
      std::int32_t D = static_cast<std::int32_t>(std::trunc(smoothed));
      if (D <= 0) {
        D = 1;
      } else if (D > capacity - 2) {
        D = capacity - 2;
      }
      float rl = 0.0f, rr = 0.0f;
      if (filled > D) {
        const std::int32_t k = (writeAt - D + capacity) % capacity;
        rl = line[2 * k];
        rr = line[2 * k + 1];
      }
      // Each side is fed the other side's echo, so repeats bounce between left and right. Whole
      // samples only, with no interpolation as in the voice.
      line[2 * writeAt] = zeroIfTiny(clampF(rr * m[kMasterFeedback] + v[0], -8.0f, 8.0f));
      line[2 * writeAt + 1] = zeroIfTiny(clampF(rl * m[kMasterFeedback] + v[1], -8.0f, 8.0f));
      writeAt = (writeAt + 1) % capacity;
      filled = filled + 1 < capacity ? filled + 1 : capacity;
      v[0] = v[0] + rl * m[kMasterDelayMix];
      v[1] = v[1] + rr * m[kMasterDelayMix];
    }
    {
      // The pads' send joins here, past the filters, compressor and delay, and is heard even with
      // the master's own reverb amount at zero.
      const float in = ((v[0] + v[1]) * 0.5f * m[kMasterReverb] + send) * 0.16f;
      float out[8];
      for (int k = 0; k < 8; ++k) {
        // Read before the write to the same slot, so the delay equals the comb's length. The
        // smoothing weights add up to 1 and the feedback is 0.78, so the tail always decays.
        out[k] = comb[k][combAt[k]];
        combState[k] = zeroIfTiny(out[k] * 0.28f + combState[k] * 0.72f);
        comb[k][combAt[k]] = zeroIfTiny(combState[k] * 0.78f + in);
        combAt[k] = (combAt[k] + 1) % static_cast<std::int32_t>(comb[k].size());
      }
      v[0] = v[0] + 0.6f * (out[0] + out[1] + out[2] + out[3]);
      v[1] = v[1] + 0.6f * (out[4] + out[5] + out[6] + out[7]);
    }
    const float mid = (v[0] + v[1]) * 0.5f;
    const float side = (v[0] - v[1]) * 0.5f * m[kMasterWidth];
    // safety comes after the output gain, so no setting can push the result past its limit.
    outL = safety((mid + side) * m[kMasterOutput]);
    outR = safety((mid - side) * m[kMasterOutput]);
  }
};

}  // namespace quor::ref
