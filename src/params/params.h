// The parameter catalogue and the one rule for converting between
// normalized values, plain values and value texts. Pure functions of their
// arguments and constant data: callable from any thread.
#pragma once
#include <cstdint>

namespace quor {

using ParamId = std::uint32_t;

inline constexpr int kNumPads = 16;
inline constexpr int kParamsPerPad = 28;
inline constexpr int kNumLockableParams = 24;
inline constexpr int kNumMasterParams = 12;
inline constexpr ParamId kFirstMasterParam = 448;
inline constexpr ParamId kParamInternalSequencer = 460;
inline constexpr ParamId kParamKitEditRevision = 461;
// Each pad's "Output" ("Main" or "Own"), pad p at 462 + p.
inline constexpr ParamId kFirstPadOutputParam = 462;
// Each pad's "Choke group" (Off, 1..8), pad p at 478 + p; each pad's "Round
// robin" ("cycle" or "random"), pad p at 494 + p; the master "Swing" at 510.
inline constexpr ParamId kFirstPadChokeParam = 478;
inline constexpr ParamId kFirstPadRoundRobinParam = 494;
inline constexpr ParamId kParamSwing = 510;
inline constexpr int kNumParams = 511;

// The ids are laid out as 16 pads of 28 settings, then the master bus, then
// the two single parameters, then the pads' outputs (appended later, so
// every earlier id kept its place); stored states and hosts' automation rely
// on it.
static_assert(kFirstMasterParam == kNumPads * kParamsPerPad);
static_assert(kParamInternalSequencer == kFirstMasterParam + kNumMasterParams);
static_assert(kParamKitEditRevision == kParamInternalSequencer + 1 && kFirstPadOutputParam == kParamKitEditRevision + 1);
static_assert(kFirstPadChokeParam == kFirstPadOutputParam + kNumPads);
static_assert(kFirstPadRoundRobinParam == kFirstPadChokeParam + kNumPads);
static_assert(kParamSwing == kFirstPadRoundRobinParam + kNumPads && kNumParams == kParamSwing + 1);
// Every lockable setting has a bit in a step's 32-bit lock mask.
static_assert(kNumLockableParams <= kParamsPerPad && kNumLockableParams <= 32);

inline constexpr std::uint32_t kParamFlagLogarithmic = 1;

struct ParamDescriptor {
  const char* name;
  const char* unit;  // never null; "" where there is no unit
  float minValue;
  float maxValue;
  float defaultValue;
  std::int32_t stepCount;
  std::uint32_t flags;
};

// Pad setting indexes (k in id = pad * 28 + k).
enum PadSetting : int {
  kPadVolume = 0,
  kPadPan,
  kPadPitch,
  kPadSpeed,
  kPadAttack,
  kPadRelease,
  kPadReverse,
  kPadNoteMode,
  kPadDistortion,
  kPadBitCrush,
  kPadRateReduce,
  kPadLowpass,
  kPadGatorDepth,
  kPadGatorRate,
  kPadAutopan,
  kPadStereoWidth,
  kPadDelayTime,
  kPadDelayMix,
  kPadFeedback,
  kPadEchoCross,
  kPadRingMix,
  kPadRingFreq,
  kPadStutter,
  kPadReverbSend,
  kPadSequenceEnabled,
  kPadProbability,
  kPadRatchets,
  kPadPatternLength,
};

// Master setting indexes (m in id = 448 + m).
enum MasterSetting : int {
  kMasterOutput = 0,
  kMasterSaturation,
  kMasterWidth,
  kMasterLowpass,
  kMasterHighpass,
  kMasterBitCrush,
  kMasterDelayTime,
  kMasterDelayMix,
  kMasterFeedback,
  kMasterReverb,
  kMasterCompressor,
  kMasterGatorDepth,
};

extern const ParamDescriptor kPadParamDescriptors[kParamsPerPad];
extern const ParamDescriptor kMasterParamDescriptors[kNumMasterParams];
extern const ParamDescriptor kPadOutputDescriptor;
extern const ParamDescriptor kPadChokeDescriptor;
extern const ParamDescriptor kPadRoundRobinDescriptor;
extern const ParamDescriptor kSwingDescriptor;

constexpr ParamId padParamId(int pad, int setting) {
  return static_cast<ParamId>(pad * kParamsPerPad + setting);
}

// A pad's "Output": 0 (normalized below 0.5) is "Main", the master bus; 1 is
// "Own", the pad's own output bus when the host has activated it. Not
// step-lockable: it lies outside the pad's 28 settings.
constexpr ParamId padOutputParamId(int pad) { return kFirstPadOutputParam + static_cast<ParamId>(pad); }
inline constexpr bool isPadOutputParam(ParamId id) { return id >= kFirstPadOutputParam && id < kFirstPadChokeParam; }
// A pad's "Choke group": 0 is "Off", 1..8 a group; a hit of the pad fades
// the sounding voices of the other pads of its group. Not step-lockable.
constexpr ParamId padChokeParamId(int pad) { return kFirstPadChokeParam + static_cast<ParamId>(pad); }
inline constexpr bool isPadChokeParam(ParamId id) { return id >= kFirstPadChokeParam && id < kFirstPadRoundRobinParam; }
// A pad's "Round robin": 0 "cycle" (the layers of one velocity range in
// turn), 1 "random" (never the same layer twice in a row). Not step-lockable.
constexpr ParamId padRoundRobinParamId(int pad) { return kFirstPadRoundRobinParam + static_cast<ParamId>(pad); }
inline constexpr bool isPadRoundRobinParam(ParamId id) { return id >= kFirstPadRoundRobinParam && id < kParamSwing; }
// The pad parameters outside the pad's 28 settings, appended after 461.
inline constexpr bool isAppendedPadParam(ParamId id) { return id >= kFirstPadOutputParam && id < kParamSwing; }

// The pad of any pad parameter (its 28 settings, its "Output", "Choke group"
// and "Round robin"), -1 for the others.
inline constexpr int padOfParam(ParamId id) {
  return id < kFirstMasterParam ? static_cast<int>(id / kParamsPerPad)
                                : (isAppendedPadParam(id) ? static_cast<int>((id - kFirstPadOutputParam) % kNumPads) : -1);
}

// The pad row for id < 448, the master row for 448..459, the output, choke
// and round-robin rows for 462..509, the swing row for 510, null otherwise.
const ParamDescriptor* findParamDescriptor(ParamId id);

// The range rule applied to ids without a row (460, 461): 0..1, linear,
// default 0, unit "", stepCount 1 for 460 and 0 for 461. Null for unknown ids.
const ParamDescriptor* effectiveParamDescriptor(ParamId id);

float toPlain(ParamId id, float normalized);
float toNormalized(ParamId id, float plain);
// Plain value of a descriptor row itself (used for lock values).
float descriptorToPlain(const ParamDescriptor& d, float normalized);
float descriptorToNormalized(const ParamDescriptor& d, float plain);

// The normalized default of a parameter (plain default clamped and
// normalized by the row's scale); 0 for 460 and 461 and for unknown ids.
float defaultNormalizedValue(ParamId id);

// Writes the value text (at most 63 characters) into a 64-byte buffer.
void formatParamValue(ParamId id, float normalized, char text[64]);

// Host-facing forms: "%" parameters are percent towards the host.
double normalizedParamToPlainValue(ParamId id, double normalized);
double plainParamToNormalizedValue(ParamId id, double plain);

enum class ParseResult { kOk, kNoNumber, kInvalidId };
// Parses a value text (8-bit) into a normalized value.
ParseResult parseParamValue(ParamId id, const char* text, double* normalized);

// "Pad 01 Volume", "Master Output", "Pad 01 Output", "Master Swing", or the name alone for 460 and 461.
void formatParamTitle(ParamId id, char* text, int capacity);
const char* paramShortName(ParamId id);
const char* paramUnit(ParamId id);
std::int32_t paramStepCount(ParamId id);
std::int32_t paramInfoFlags(ParamId id);

bool isFiniteValue(double v);  // |v| < 1e300 and not NaN

}  // namespace quor
