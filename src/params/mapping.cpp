// Conversions between normalized values, plain values and value texts.
// The precision of each step is part of the definition: logarithmic scales
// form their ratio in single precision and take the power or logarithm in
// double precision.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "params/number_text.h"
#include "params/params.h"

namespace quor {

namespace {

// NaN fails both comparisons and comes back unchanged.
float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

bool isLog(const ParamDescriptor& d) { return (d.flags & kParamFlagLogarithmic) != 0; }

bool unitIs(const ParamDescriptor& d, const char* unit) { return std::strcmp(d.unit, unit) == 0; }

void copyText(char text[64], const char* fixed) { std::snprintf(text, 64, "%.63s", fixed); }

// A number with `decimals` digits between the texts before and after it.
void numberText(char text[64], const char* before, double value, int decimals, const char* after) {
  char number[48];
  std::snprintf(text, 64, "%s%s%s", before, formatFixed(number, sizeof number, value, decimals), after);
}

// A logarithmic scale's round trip in single precision can land a hair
// below the value read (1000 Hz comes back as 999.99994 Hz, which shows
// "1000 Hz" where "1.0 kHz" was typed, since the kilohertz texts begin at
// 1000): of the normalized value and its next float neighbours, the lowest
// whose plain value is not below `plain`, else the normalized value itself.
float atOrAboveLogNormalized(const ParamDescriptor& d, float normalized, double plain) {
  float candidate = normalized;
  for (int step = 0; step < 3; ++step) {
    if (static_cast<double>(descriptorToPlain(d, candidate)) >= plain) return candidate;
    candidate = std::nextafter(candidate, 1.0f);
  }
  return normalized;
}

bool equalsIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    const char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 32) : *a;
    const char y = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 32) : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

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
  if (isPadOutputParam(id)) {
    copyText(text, plain > 0.5f ? "Own" : "Main");
  } else if (isPadRoundRobinParam(id)) {
    copyText(text, plain > 0.5f ? "random" : "cycle");
  } else if (isPadChokeParam(id)) {
    if (plain < 0.5f) {
      copyText(text, "Off");
    } else {
      std::snprintf(text, 64, "%d", static_cast<int>(plain));
    }
  } else if (id == kParamSwing) {
    // One decimal, so that the triplet feel reads as 66.7 %.
    numberText(text, "", static_cast<double>(plain * 100.0f), 1, "%");
  } else if (id == kParamInternalSequencer || k == kPadReverse || k == kPadSequenceEnabled) {
    copyText(text, plain > 0.5f ? "ON" : "OFF");
  } else if (k == kPadNoteMode) {
    copyText(text, plain > 0.5f ? "GATE" : "ONE SHOT");
  } else if (k == kPadGatorRate) {
    std::snprintf(text, 64, "1/%d", 1 << static_cast<int>(plain));
  } else if (k == kPadStutter) {
    if (plain < 0.5f) {
      copyText(text, "OFF");
    } else {
      std::snprintf(text, 64, "1/%d", 1 << (static_cast<int>(plain) + 1));
    }
  } else if (unitIs(*d, "%")) {
    numberText(text, "", static_cast<double>(plain * 100.0f), 0, "%");
  } else if (unitIs(*d, "Hz")) {
    if (plain >= 1000.0f) {
      numberText(text, "", static_cast<double>(plain / 1000.0f), 1, " kHz");
    } else {
      numberText(text, "", static_cast<double>(plain), 0, " Hz");
    }
  } else if (k == kPadPan) {
    const float magnitude = std::fabs(plain);
    if (magnitude < 0.005f) {
      copyText(text, "CENTER");
    } else {
      numberText(text, plain < 0.0f ? "L " : "R ", static_cast<double>(magnitude * 100.0f), 0, "");
    }
  } else {
    char unit[40];
    std::snprintf(unit, sizeof unit, " %s", d->unit);
    numberText(text, "", static_cast<double>(plain), d->stepCount != 0 ? 0 : 2, unit);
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
  if (!d || !text) return ParseResult::kInvalidId;
  static constexpr struct {
    const char* word;
    double value;
  } kKeywords[] = {{"ON", 1.0}, {"GATE", 1.0}, {"OFF", 0.0}, {"ONE SHOT", 0.0}};
  for (const auto& keyword : kKeywords) {
    if (std::strcmp(text, keyword.word) == 0) {
      *normalized = keyword.value;
      return ParseResult::kOk;
    }
  }
  if (isPadOutputParam(id)) {
    // Either word as shown, in any case.
    static constexpr const char* kWords[] = {"Main", "Own"};
    for (const char* word : kWords) {
      if (equalsIgnoringCase(text, word)) {
        *normalized = word[0] == 'O' ? 1.0 : 0.0;
        return ParseResult::kOk;
      }
    }
  }
  if (isPadRoundRobinParam(id)) {
    static constexpr const char* kWords[] = {"cycle", "random"};
    for (int i = 0; i < 2; ++i) {
      if (equalsIgnoringCase(text, kWords[i])) {
        *normalized = i;
        return ParseResult::kOk;
      }
    }
  }
  if (isPadChokeParam(id) && equalsIgnoringCase(text, "Off")) {
    *normalized = 0.0;
    return ParseResult::kOk;
  }
  const int k = padSettingOf(id);
  if (k == kPadPan) {
    // The pan texts as shown: "CENTER", "L 50", "R 50" (percent of a side).
    if (std::strcmp(text, "CENTER") == 0) {
      *normalized = plainParamToNormalizedValue(id, 0.0);
      return ParseResult::kOk;
    }
    if ((text[0] == 'L' || text[0] == 'R') && text[1] == ' ') {
      double magnitude = 0.0;
      if (parseNumber(text + 2, magnitude) == 0 || !isFiniteValue(magnitude)) return ParseResult::kNoNumber;
      *normalized = plainParamToNormalizedValue(id, (text[0] == 'L' ? -magnitude : magnitude) / 100.0);
      return ParseResult::kOk;
    }
  }
  double value = 0.0;
  const std::size_t read = parseNumber(text, value);
  if (read == 0) return ParseResult::kNoNumber;
  const char* end = text + read;
  if ((k == kPadGatorRate || k == kPadStutter) && std::strncmp(text, "1/", 2) == 0) {
    double divisor = 0.0;
    const std::size_t divisorRead = parseNumber(text + 2, divisor);
    if (divisorRead == 0 || !(divisor > 0.0)) return ParseResult::kNoNumber;
    value = std::log2(divisor) - (k == kPadStutter ? 1.0 : 0.0);
    end = text + 2 + divisorRead;
  }
  if (unitIs(*d, "Hz") && std::strpbrk(end, "kK") != nullptr) value *= 1000.0;
  // Numbers also read as "nan", "inf" and overflowing exponents; none of them
  // names a value, so they are refused rather than stored as 0.
  if (!isFiniteValue(value)) return ParseResult::kNoNumber;
  *normalized = plainParamToNormalizedValue(id, value);
  if (isLog(*d)) *normalized = atOrAboveLogNormalized(*d, static_cast<float>(*normalized), value);
  return ParseResult::kOk;
}

}  // namespace quor
