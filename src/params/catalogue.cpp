// The constant parameter catalogue: one row per pad setting (shared by all
// sixteen pads) and one per master setting.
#include <cstdio>

#include "params/params.h"

namespace quor {

namespace {
constexpr std::uint32_t kLin = 0;
constexpr std::uint32_t kLog = kParamFlagLogarithmic;

// The two special parameters have no row; they behave as these ranges.
constexpr ParamDescriptor kInternalSequencerRow{"Internal sequencer", "", 0.0f, 1.0f, 0.0f, 1, kLin};
// A step count of 0 keeps descriptorToPlain from rounding, so a value between 0 and 1 comes
// through unchanged.
constexpr ParamDescriptor kKitEditRevisionRow{"Kit edit revision", "", 0.0f, 1.0f, 0.0f, 0, kLin};
}  // namespace

// Rows stand in PadSetting order, because findParamDescriptor picks one by id % 28. Limits and
// defaults are plain values, and "%" rows hold fractions (0.8 shows as 80%). A non-zero step count
// equals maximum minus minimum, so each step is a whole number: "Bit crush" has 14 steps from 2 to
// 16. kLog rows need a minimum above 0, since the conversions divide by it. The state stream
// stores normalized values, so a changed range alters what stored states mean.
const ParamDescriptor kPadParamDescriptors[kParamsPerPad] = {
    {"Volume", "%", 0.0f, 1.5f, 0.8f, 0, kLin},
    {"Pan", "", -1.0f, 1.0f, 0.0f, 0, kLin},
    {"Pitch", "st", -24.0f, 24.0f, 0.0f, 48, kLin},
    {"Speed", "x", 0.125f, 4.0f, 1.0f, 0, kLog},
    {"Attack", "ms", 0.2f, 2000.0f, 2.0f, 0, kLog},
    {"Release", "ms", 5.0f, 4000.0f, 90.0f, 0, kLog},
    {"Reverse", "", 0.0f, 1.0f, 0.0f, 1, kLin},
    {"Note mode", "", 0.0f, 1.0f, 0.0f, 1, kLin},
    {"Distortion", "%", 0.0f, 1.0f, 0.0f, 0, kLin},
    {"Bit crush", "bits", 2.0f, 16.0f, 16.0f, 14, kLin},
    {"Rate reduce", "x", 1.0f, 64.0f, 1.0f, 63, kLin},
    {"Lowpass", "Hz", 40.0f, 20000.0f, 20000.0f, 0, kLog},
    {"Gator depth", "%", 0.0f, 1.0f, 0.0f, 0, kLin},
    {"Gator rate", "", 0.0f, 7.0f, 3.0f, 7, kLin},
    {"Autopan", "Hz", 0.0f, 12.0f, 0.0f, 0, kLin},
    {"Stereo width", "%", 0.0f, 2.0f, 1.0f, 0, kLin},
    {"Delay time", "ms", 20.0f, 1500.0f, 250.0f, 0, kLog},
    {"Delay mix", "%", 0.0f, 0.85f, 0.0f, 0, kLin},
    {"Feedback", "%", 0.0f, 0.88f, 0.35f, 0, kLin},
    {"Echo cross", "%", 0.0f, 0.85f, 0.0f, 0, kLin},
    {"Ring mix", "%", 0.0f, 1.0f, 0.0f, 0, kLin},
    {"Ring freq", "Hz", 10.0f, 4000.0f, 130.0f, 0, kLog},
    {"Stutter", "", 0.0f, 6.0f, 0.0f, 6, kLin},
    {"Reverb send", "%", 0.0f, 1.0f, 0.0f, 0, kLin},
    {"Sequence enabled", "", 0.0f, 1.0f, 0.0f, 1, kLin},
    {"Probability", "%", 0.0f, 1.0f, 1.0f, 0, kLin},
    {"Ratchets", "", 1.0f, 4.0f, 1.0f, 3, kLin},
    {"Pattern length", "steps", 1.0f, 64.0f, 64.0f, 63, kLin},
};

// Rows stand in MasterSetting order, indexed by id - 448. Ranges can differ from the pad row of
// the same name: "Delay mix" ends at 0.8 here and at 0.85 for a pad.
const ParamDescriptor kMasterParamDescriptors[kNumMasterParams] = {
    {"Output", "%", 0.0f, 1.5f, 0.7f, 0, kLin},
    {"Saturation", "%", 0.0f, 1.0f, 0.0f, 0, kLin},
    {"Width", "%", 0.0f, 2.0f, 1.0f, 0, kLin},
    {"Lowpass", "Hz", 40.0f, 20000.0f, 20000.0f, 0, kLog},
    {"Highpass", "Hz", 10.0f, 2000.0f, 10.0f, 0, kLog},
    {"Bit crush", "bits", 2.0f, 16.0f, 16.0f, 14, kLin},
    {"Delay time", "ms", 20.0f, 1500.0f, 375.0f, 0, kLog},
    {"Delay mix", "%", 0.0f, 0.8f, 0.0f, 0, kLin},
    {"Feedback", "%", 0.0f, 0.88f, 0.35f, 0, kLin},
    {"Reverb", "%", 0.0f, 1.0f, 0.08f, 0, kLin},
    {"Compressor", "%", 0.0f, 1.0f, 0.0f, 0, kLin},
    {"Gator depth", "%", 0.0f, 1.0f, 0.0f, 0, kLin},
};

// Shown as "Main" (0) and "Own" (1).
const ParamDescriptor kPadOutputDescriptor{"Output", "", 0.0f, 1.0f, 0.0f, 1, kLin};
// Eight steps over 0..8 put group g at g / 8 normalized, so group 3 is 0.375.
const ParamDescriptor kPadChokeDescriptor{"Choke group", "", 0.0f, 8.0f, 0.0f, 8, kLin};
const ParamDescriptor kPadRoundRobinDescriptor{"Round robin", "", 0.0f, 1.0f, 0.0f, 1, kLin};
// The second sixteenth of each eighth note at this fraction of the eighth.
const ParamDescriptor kSwingDescriptor{"Swing", "%", 0.5f, 0.75f, 0.5f, 0, kLin};

const ParamDescriptor* findParamDescriptor(ParamId id) {
  if (id >= kNumParams) return nullptr;
  if (isPadOutputParam(id)) return &kPadOutputDescriptor;
  if (isPadChokeParam(id)) return &kPadChokeDescriptor;
  if (isPadRoundRobinParam(id)) return &kPadRoundRobinDescriptor;
  if (id == kParamSwing) return &kSwingDescriptor;
  // Id 30 gives 30 % 28 = 2, the "Pitch" row, which pad 2 shares with the other pads.
  if (id < kFirstMasterParam) return &kPadParamDescriptors[id % kParamsPerPad];
  // Pad ids have already returned, so the unsigned subtraction can't wrap below zero.
  if (id < kParamInternalSequencer) return &kMasterParamDescriptors[id - kFirstMasterParam];
  // Only 460 and 461 get here; effectiveParamDescriptor supplies their rows.
  return nullptr;
}

const ParamDescriptor* effectiveParamDescriptor(ParamId id) {
  if (id == kParamInternalSequencer) return &kInternalSequencerRow;
  if (id == kParamKitEditRevision) return &kKitEditRevisionRow;
  return findParamDescriptor(id);
}

// Normalizes the row's plain default by its own scale: pad "Volume" gives 0.8 / 1.5, about 0.533.
// Ids 460 and 461 have no row here and get 0, which matches the default in their special rows.
float defaultNormalizedValue(ParamId id) {
  const ParamDescriptor* d = findParamDescriptor(id);
  return d ? descriptorToNormalized(*d, d->defaultValue) : 0.0f;
}

void formatParamTitle(ParamId id, char* text, int capacity) {
  // With no room even for the terminator, the buffer is left untouched.
  if (capacity <= 0) return;
  const ParamDescriptor* d = effectiveParamDescriptor(id);
  if (!d) {
    text[0] = '\0';
    return;
  }
  const auto size = static_cast<std::size_t>(capacity);
  // Pads count from 1 in titles. Id 479 gives (479 - 462) % 16 = 1, so it reads "Pad 02 Choke
  // group".
  if (id < kFirstMasterParam || isAppendedPadParam(id)) {
    std::snprintf(text, size, "Pad %02d %s", padOfParam(id) + 1, d->name);
  } else if (id < kParamInternalSequencer || id == kParamSwing) {
    std::snprintf(text, size, "Master %s", d->name);
  } else {
    // What remains is 460 and 461, which belong to neither a pad nor the master bus.
    std::snprintf(text, size, "%s", d->name);
  }
}

const char* paramShortName(ParamId id) {
  const ParamDescriptor* d = effectiveParamDescriptor(id);
  return d ? d->name : "";
}

const char* paramUnit(ParamId id) {
  const ParamDescriptor* d = effectiveParamDescriptor(id);
  return d ? d->unit : "";
}

// 0 means a continuous parameter, but an unknown id gives 0 as well.
std::int32_t paramStepCount(ParamId id) {
  const ParamDescriptor* d = effectiveParamDescriptor(id);
  return d ? d->stepCount : 0;
}

// Works from the id alone, without a descriptor. Id 461 gives 2 | 16 = 18, leaving out the
// automation bit.
std::int32_t paramInfoFlags(ParamId id) {
  constexpr std::int32_t kCanAutomate = 1, kIsReadOnly = 2, kIsHidden = 16;
  return id == kParamKitEditRevision ? kIsReadOnly | kIsHidden : kCanAutomate;
}

}  // namespace quor
