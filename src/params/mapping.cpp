// Conversions between normalized values, plain values and value texts.
// The precision of each step is part of the definition: logarithmic scales
// form their ratio in single precision and take the power or logarithm in
// double precision.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "params/params.h"

namespace quor {

namespace {

// NaN fails both comparisons and comes back unchanged.
float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

bool isLog(const ParamDescriptor& d) { return (d.flags & kParamFlagLogarithmic) != 0; }

bool unitIs(const ParamDescriptor& d, const char* unit) { return std::strcmp(d.unit, unit) == 0; }

void copyText(char text[64], const char* fixed) { std::snprintf(text, 64, "%.63s", fixed); }

// The pad setting index of an id, or -1 for master and special ids.
int padSettingOf(ParamId id) { return id < kFirstMasterParam ? static_cast<int>(id % kParamsPerPad) : -1; }

}  // namespace

bool isFiniteValue(double v) { return std::fabs(v) < 1e300; }  // false for NaN too

float descriptorToPlain(const ParamDescriptor& d, float normalized) {
  const float v = clampf(normalized, 0.0f, 1.0f);
  float plain;
  if (isLog(d)) {
    const float ratio = d.maxValue / d.minValue;
    // Equal steps of v multiply the value by equal factors: Speed at 0.6 gives 0.125 * 32^0.6 = 1,
    // its default.
    plain = d.minValue * static_cast<float>(std::pow(static_cast<double>(ratio), static_cast<double>(v)));
  } else {
    plain = (d.maxValue - d.minValue) * v + d.minValue;
  }
  // Snaps to whole numbers, halves upward: Pitch at 0.3 is -9.6, and floor(-9.1) gives -10.
  if (d.stepCount != 0) plain = std::floor(plain + 0.5f);
  return plain;
}

float descriptorToNormalized(const ParamDescriptor& d, float plain) {
  // Clamping first keeps the quotient below at 1 or above, so its logarithm is not negative.
  // Stepped rows are not snapped here; that happens on the way back in descriptorToPlain().
  const float p = clampf(plain, d.minValue, d.maxValue);
  if (isLog(d)) {
    const float num = p / d.minValue;
    const float den = d.maxValue / d.minValue;
    return static_cast<float>(std::log(static_cast<double>(num)) / std::log(static_cast<double>(den)));
  }
  return (p - d.minValue) / (d.maxValue - d.minValue);
}

float toPlain(ParamId id, float normalized) {
  const ParamDescriptor* d = effectiveParamDescriptor(id);
  return d ? descriptorToPlain(*d, normalized) : 0.0f;
}

float toNormalized(ParamId id, float plain) {
  const ParamDescriptor* d = effectiveParamDescriptor(id);
  return d ? descriptorToNormalized(*d, plain) : 0.0f;
}

void formatParamValue(ParamId id, float normalized, char text[64]) {
  const ParamDescriptor* d = effectiveParamDescriptor(id);
  if (!d) {
    text[0] = '\0';
    return;
  }
  const float plain = descriptorToPlain(*d, normalized);
  const int k = padSettingOf(id);
  // The specially worded settings come before the unit tests, since their unit is empty and they
  // would otherwise print as bare numbers. For ids outside the pads k is -1 and matches no
  // setting.
  if (id == kParamInternalSequencer || k == kPadReverse || k == kPadSequenceEnabled) {
    copyText(text, plain > 0.5f ? "ON" : "OFF");
  } else if (k == kPadNoteMode) {
    copyText(text, plain > 0.5f ? "GATE" : "ONE SHOT");
  } else if (k == kPadGatorRate) {
    std::snprintf(text, 64, "1/%d", 1 << static_cast<int>(plain));
  } else if (k == kPadStutter) {
    if (plain < 0.5f) {
      copyText(text, "OFF");
    } else {
      // Offset by one against the gator rate, because 0 means off: 1 prints 1/4 and 6 prints
      // 1/128, while a gator rate of 3 prints 1/8.
      std::snprintf(text, 64, "1/%d", 1 << (static_cast<int>(plain) + 1));
    }
  } else if (unitIs(*d, "%")) {
    std::snprintf(text, 64, "%.0f%%", static_cast<double>(plain * 100.0f));
  } else if (unitIs(*d, "Hz")) {
    if (plain >= 1000.0f) {
      std::snprintf(text, 64, "%.1f kHz", static_cast<double>(plain / 1000.0f));
    } else {
      std::snprintf(text, 64, "%.0f Hz", static_cast<double>(plain));
    }
  } else if (k == kPadPan) {
    const float magnitude = std::fabs(plain);
    // Below half a percent the number would round to 0, so a side letter would mislead. Otherwise
    // -0.25 prints as L 25.
    if (magnitude < 0.005f) {
      copyText(text, "CENTER");
    } else {
      std::snprintf(text, 64, "%c %.0f", plain < 0.0f ? 'L' : 'R', static_cast<double>(magnitude * 100.0f));
    }
  } else if (d->stepCount != 0) {
    std::snprintf(text, 64, "%.0f %s", static_cast<double>(plain), d->unit);
  } else {
    std::snprintf(text, 64, "%.2f %s", static_cast<double>(plain), d->unit);
  }
}

double normalizedParamToPlainValue(ParamId id, double normalized) {
  const ParamDescriptor* d = effectiveParamDescriptor(id);
  if (!d || !isFiniteValue(normalized)) return 0.0;
  double plain = descriptorToPlain(*d, static_cast<float>(normalized));
  // Hosts see percent while the row holds a fraction: Volume 0.8 is reported as 80.
  if (unitIs(*d, "%")) plain *= 100.0;
  return plain;
}

double plainParamToNormalizedValue(ParamId id, double plain) {
  const ParamDescriptor* d = effectiveParamDescriptor(id);
  if (!d || !isFiniteValue(plain)) return 0.0;
  if (unitIs(*d, "%")) plain *= 0.01;
  return descriptorToNormalized(*d, static_cast<float>(plain));
}

ParseResult parseParamValue(ParamId id, const char* text, double* normalized) {
  const ParamDescriptor* d = effectiveParamDescriptor(id);
  // A null text is reported as kInvalidId too. The output is written only together with kOk.
  if (!d || !text) return ParseResult::kInvalidId;
  static constexpr struct {
    const char* word;
    double value;
  } kKeywords[] = {{"ON", 1.0}, {"GATE", 1.0}, {"OFF", 0.0}, {"ONE SHOT", 0.0}};
  // Keywords are matched exactly, case included, and give the normalized value directly without
  // going through the row's range.
  for (const auto& keyword : kKeywords) {
    if (std::strcmp(text, keyword.word) == 0) {
      *normalized = keyword.value;
      return ParseResult::kOk;
    }
  }
  char* end = nullptr;
  // Parsing stops at the unit, so "250 ms" yields 250 and leaves end at " ms".
  double value = std::strtod(text, &end);
  if (end == text) return ParseResult::kNoNumber;
  const int k = padSettingOf(id);
  // strtod() reads just the 1 of "1/16", so the divisor is parsed separately and turned back into
  // the exponent that formatParamValue() prints: log2(16) = 4 for the gator rate, 4 - 1 = 3 for
  // the stutter.
  if ((k == kPadGatorRate || k == kPadStutter) && std::strncmp(text, "1/", 2) == 0) {
    char* divisorEnd = nullptr;
    const double divisor = std::strtod(text + 2, &divisorEnd);
    // The negated test refuses NaN along with zero and negative divisors.
    if (divisorEnd == text + 2 || !(divisor > 0.0)) return ParseResult::kNoNumber;
    value = std::log2(divisor) - (k == kPadStutter ? 1.0 : 0.0);
    end = divisorEnd;
  }
  // The search starts behind the number, so "1.5 kHz" becomes 1500 and "800 Hz" stays 800.
  if (unitIs(*d, "Hz") && std::strpbrk(end, "kK") != nullptr) value *= 1000.0;
  // strtod also reads "nan", "inf" and overflowing exponents; none of them
  // names a value, so they are refused rather than stored as 0.
  if (!isFiniteValue(value)) return ParseResult::kNoNumber;
  *normalized = plainParamToNormalizedValue(id, value);
  return ParseResult::kOk;
}

}  // namespace quor
