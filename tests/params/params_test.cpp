// Parameter catalogue, conversions and value texts.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "params/params.h"

namespace quor {
namespace {

// Ids run pad by pad with 28 settings each, so setting k of pad p has id 28 * p + k: pad 15 with
// setting 27 gives 447, and the master ids start at 448.
constexpr ParamId pad(int p, int k) { return padParamId(p, k); }

// The normalized value that a plain value of a pad setting maps to.
float norm(int k, float plain) { return toNormalized(pad(0, k), plain); }

// Sets LC_ALL to a locale whose decimal mark is a comma: German, made for
// the test where the system has the locale sources but not the locale.
bool switchToCommaLocale() {
#if defined(_WIN32)
  return std::setlocale(LC_ALL, "German_Germany.1252") != nullptr && *std::localeconv()->decimal_point == ',';
#else
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
    static const std::string dir = ::testing::TempDir() + "quor-locales";
    // localedef compiles the locale from the system's sources; the quotes keep a temp path with
    // spaces in one argument. If it fails, the nonzero status makes the function return false and
    // the caller skips its test.
    const std::string command = "mkdir -p '" + dir + "' && localedef -i de_DE -f UTF-8 '" + dir +
                                "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return false;
    ::setenv("LOCPATH", dir.c_str(), 1);
    // LOCPATH is read when a locale is loaded, so it has to be set before this second try. The
    // final comparison asks for the comma itself, since a successful switch alone does not prove
    // the mark.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) return false;
  }
  return *std::localeconv()->decimal_point == ',';
#endif
}

std::string text(ParamId id, float normalized) {
  char buffer[64];
  formatParamValue(id, normalized, buffer);
  return buffer;
}

TEST(ParamCatalogue, DescriptorsByIdRange) {
  // Comparing addresses shows that the pads share one table: 447 is 15 * 28 + 27 and so uses entry
  // 27. Ids 460 and 461 give null here although both are valid parameters with titles and texts.
  // After them come three runs of sixteen, one id per pad, and swing at 510.
  EXPECT_EQ(findParamDescriptor(0), &kPadParamDescriptors[0]);
  EXPECT_EQ(findParamDescriptor(447), &kPadParamDescriptors[27]);
  EXPECT_EQ(findParamDescriptor(448), &kMasterParamDescriptors[0]);
  EXPECT_EQ(findParamDescriptor(459), &kMasterParamDescriptors[11]);
  EXPECT_EQ(findParamDescriptor(460), nullptr);
  EXPECT_EQ(findParamDescriptor(461), nullptr);
  EXPECT_EQ(findParamDescriptor(462), &kPadOutputDescriptor);
  EXPECT_EQ(findParamDescriptor(477), &kPadOutputDescriptor);
  EXPECT_EQ(findParamDescriptor(478), &kPadChokeDescriptor);
  EXPECT_EQ(findParamDescriptor(493), &kPadChokeDescriptor);
  EXPECT_EQ(findParamDescriptor(494), &kPadRoundRobinDescriptor);
  EXPECT_EQ(findParamDescriptor(509), &kPadRoundRobinDescriptor);
  EXPECT_EQ(findParamDescriptor(510), &kSwingDescriptor);
  EXPECT_EQ(findParamDescriptor(511), nullptr);
  EXPECT_EQ(effectiveParamDescriptor(511), nullptr);
  // The appended pad settings belong to their pads; swing to none.
  EXPECT_EQ(padOfParam(padChokeParamId(5)), 5);
  EXPECT_EQ(padOfParam(padRoundRobinParamId(15)), 15);
  EXPECT_EQ(padOfParam(kParamSwing), -1);
  EXPECT_STREQ(kPadParamDescriptors[kPadDelayMix].name, "Delay mix");
  EXPECT_FLOAT_EQ(kPadParamDescriptors[kPadDelayMix].maxValue, 0.85f);
  EXPECT_FLOAT_EQ(kMasterParamDescriptors[kMasterDelayMix].maxValue, 0.8f);
  EXPECT_EQ(kPadParamDescriptors[kPadFeedback].maxValue, 0.88f);
  // Widening shows the exact stored value: 0.88 has no exact single-precision form, and the
  // nearest float is this slightly smaller number.
  EXPECT_DOUBLE_EQ(static_cast<double>(kPadParamDescriptors[kPadFeedback].maxValue), 0.87999999523162842);
}

TEST(ParamCatalogue, NormalizedDefaults) {
  const struct {
    ParamId id;
    double expected;
  } cases[] = {
      {pad(0, kPadVolume), 8.0 / 15.0},      {pad(0, kPadPan), 0.5},
      {pad(0, kPadSpeed), 0.6},              {pad(0, kPadAttack), 0.25},
      {pad(0, kPadRelease), 0.432},          {pad(0, kPadGatorRate), 3.0 / 7.0},
      {pad(0, kPadDelayTime), 0.585},        {pad(0, kPadFeedback), 0.398},
      {pad(0, kPadRingFreq), 0.428},         {pad(15, kPadPatternLength), 1.0},
      {448 + kMasterOutput, 0.467},          {448 + kMasterDelayTime, 0.679},
      {448 + kMasterReverb, 0.08},           {448 + kMasterHighpass, 0.0},
      {kParamInternalSequencer, 0.0},        {kParamKitEditRevision, 0.0},
      {padOutputParamId(0), 0.0},            {padOutputParamId(15), 0.0},
  };
  // Several expected values are rounded to three decimals, hence the tolerance of half a
  // thousandth. The fractions come from the ranges: volume 0.8 of 1.5 is 8/15, and gator rate
  // index 3 of 0 to 7 is 3/7.
  for (const auto& c : cases) EXPECT_NEAR(defaultNormalizedValue(c.id), c.expected, 5e-4) << c.id;
}

TEST(ParamMapping, ToPlainPrecisionAndSteps) {
  // Log scale: the ratio in single precision, the power in double, back to single, times min.
  const float ratio = 4.0f / 0.125f;
  // The comparison is exact, so the casts have to stay in this order; computing it all in double
  // could differ in the last bit. Here 32 to the power 0.3 is about 2.83, which makes a speed of
  // about 0.354.
  const float expected = 0.125f * static_cast<float>(std::pow(static_cast<double>(ratio), static_cast<double>(0.3f)));
  EXPECT_EQ(toPlain(pad(0, kPadSpeed), 0.3f), expected);
  EXPECT_EQ(toPlain(pad(0, kPadVolume), 0.5f), (1.5f - 0.0f) * 0.5f + 0.0f);
  EXPECT_EQ(toPlain(pad(0, kPadVolume), -3.0f), 0.0f);
  EXPECT_EQ(toPlain(pad(0, kPadVolume), 7.0f), 1.5f);
  EXPECT_EQ(toPlain(pad(0, kPadPitch), 0.52f), 1.0f);   // 0.96 rounds up
  EXPECT_EQ(toPlain(pad(0, kPadPitch), 0.51f), 0.0f);   // 0.48 rounds down
  // Pitch spans -24 to 24, so this is 21.5 - 24 = -2.5. Rounding halves up gives -2, where
  // std::round, which goes away from zero, would give -3.
  EXPECT_EQ(toPlain(pad(0, kPadPitch), 21.5f / 48.0f), -2.0f);  // -2.5: halves go up
  EXPECT_EQ(toPlain(pad(0, kPadPatternLength), 1.0f), 64.0f);
  EXPECT_EQ(toPlain(kParamInternalSequencer, 0.6f), 1.0f);
  EXPECT_EQ(toPlain(kParamKitEditRevision, 0.6f), 0.6f);
  // No rounding to steps on the way back.
  EXPECT_FLOAT_EQ(toNormalized(pad(0, kPadGatorRate), 2.4f), 2.4f / 7.0f);
  EXPECT_EQ(toNormalized(pad(0, kPadLowpass), 10.0f), 0.0f);
}

// Many rows sit at the edges of the text rules. Pan is rounded to whole percent: -0.004 reads
// CENTER, -0.006 reads L 1. Kilohertz starts at an unrounded 1000, so 999.6 still shows as 1000
// Hz. A division is 1 over a power of two: gator rate index 3 is 1/8, whereas stutter keeps index
// 0 for OFF and so has 1/8 at index 2.
TEST(ParamMapping, ValueTexts) {
  const struct {
    ParamId id;
    float normalized;
    const char* expected;
  } cases[] = {
      {pad(0, kPadVolume), norm(kPadVolume, 0.8f), "80%"},
      {pad(0, kPadPan), 0.5f, "CENTER"},
      {pad(0, kPadPan), norm(kPadPan, -0.004f), "CENTER"},
      {pad(0, kPadPan), norm(kPadPan, -0.006f), "L 1"},
      {pad(0, kPadPan), norm(kPadPan, -0.5f), "L 50"},
      {pad(0, kPadPan), 1.0f, "R 100"},
      {pad(0, kPadPitch), 0.5f, "0 st"},
      {pad(0, kPadSpeed), norm(kPadSpeed, 1.0f), "1.00 x"},
      {pad(0, kPadAttack), norm(kPadAttack, 2.0f), "2.00 ms"},
      {pad(0, kPadDelayTime), norm(kPadDelayTime, 250.0f), "250.00 ms"},
      {pad(0, kPadLowpass), 1.0f, "20.0 kHz"},
      {pad(0, kPadLowpass), norm(kPadLowpass, 999.6f), "1000 Hz"},
      {pad(0, kPadLowpass), norm(kPadLowpass, 1000.0f), "1.0 kHz"},
      {pad(0, kPadRingFreq), norm(kPadRingFreq, 130.0f), "130 Hz"},
      {pad(0, kPadAutopan), norm(kPadAutopan, 2.6f), "3 Hz"},
      {pad(0, kPadGatorRate), norm(kPadGatorRate, 3.0f), "1/8"},
      {pad(0, kPadGatorRate), 0.0f, "1/1"},
      {pad(0, kPadGatorRate), 1.0f, "1/128"},
      {pad(0, kPadStutter), 0.0f, "OFF"},
      {pad(0, kPadStutter), norm(kPadStutter, 1.0f), "1/4"},
      {pad(0, kPadStutter), 1.0f, "1/128"},
      {pad(0, kPadReverse), 1.0f, "ON"},
      {padChokeParamId(0), 0.0f, "Off"},
      {padChokeParamId(7), 1.0f / 8.0f, "1"},
      {padChokeParamId(15), 1.0f, "8"},
      {padRoundRobinParamId(0), 0.0f, "cycle"},
      {padRoundRobinParamId(9), 1.0f, "random"},
      {kParamSwing, 0.0f, "50.0%"},
      {kParamSwing, (0.6667f - 0.5f) / 0.25f, "66.7%"},
      {kParamSwing, 1.0f, "75.0%"},
      {pad(0, kPadNoteMode), 0.0f, "ONE SHOT"},
      {pad(0, kPadNoteMode), 1.0f, "GATE"},
      {pad(3, kPadSequenceEnabled), 0.0f, "OFF"},
      {pad(0, kPadBitCrush), 1.0f, "16 bits"},
      {pad(0, kPadRatchets), norm(kPadRatchets, 2.0f), "2 "},
      {pad(0, kPadPatternLength), 1.0f, "64 steps"},
      {448 + kMasterHighpass, 0.0f, "10 Hz"},
      {448 + kMasterOutput, 1.0f, "150%"},
      {kParamInternalSequencer, 0.0f, "OFF"},
      {kParamInternalSequencer, 1.0f, "ON"},
      {kParamKitEditRevision, 0.0f, "0.00 "},
      {padOutputParamId(0), 0.0f, "Main"},
      {padOutputParamId(0), 0.49f, "Main"},
      {padOutputParamId(15), 0.51f, "Own"},
      {padOutputParamId(15), 1.0f, "Own"},
      // Rules 1 to 4 belong to pad settings: master ids whose id mod 28 is
      // a switch or division index read as plain values.
      {pad(15, kPadReverse), 1.0f, "ON"},
      {pad(15, kPadGatorRate), norm(kPadGatorRate, 5.0f), "1/32"},
      {448 + kMasterDelayTime, toNormalized(448 + kMasterDelayTime, 375.0f), "375.00 ms"},
      {448 + kMasterDelayMix, 1.0f, "80%"},
      {448 + kMasterBitCrush, 0.0f, "2 bits"},
      {448 + kMasterLowpass, 1.0f, "20.0 kHz"},
      // Normalized values outside [0, 1] are clamped first.
      {pad(0, kPadVolume), -3.0f, "0%"},
      {pad(0, kPadVolume), 9.0f, "150%"},
      {pad(0, kPadLowpass), norm(kPadLowpass, 19999.0f), "20.0 kHz"},
      {pad(0, kPadPan), 0.0f, "L 100"},
  };
  for (const auto& c : cases) EXPECT_EQ(text(c.id, c.normalized), c.expected) << "id " << c.id;
}

// Host plain values follow the unit on display, so percentages are scaled by 100: volume 1.5 is
// 150 and swing 0.75 is 75. Pan is the exception and stays between -1 and 1. Stepped settings are
// rounded to a whole step.
TEST(ParamMapping, HostPlainValues) {
  EXPECT_DOUBLE_EQ(normalizedParamToPlainValue(pad(0, kPadVolume), 1.0), 150.0);
  EXPECT_DOUBLE_EQ(normalizedParamToPlainValue(pad(0, kPadPitch), 0.52), 1.0);
  EXPECT_DOUBLE_EQ(normalizedParamToPlainValue(pad(0, kPadPitch), 0.51), 0.0);
  EXPECT_DOUBLE_EQ(normalizedParamToPlainValue(pad(0, kPadSpeed), 0.0), 0.125);
  EXPECT_DOUBLE_EQ(normalizedParamToPlainValue(511, 0.5), 0.0);
  EXPECT_DOUBLE_EQ(normalizedParamToPlainValue(padChokeParamId(2), 0.5), 4.0);
  EXPECT_DOUBLE_EQ(normalizedParamToPlainValue(kParamSwing, 1.0), 75.0);
  EXPECT_DOUBLE_EQ(normalizedParamToPlainValue(padOutputParamId(4), 1.0), 1.0);
  EXPECT_DOUBLE_EQ(normalizedParamToPlainValue(0, NAN), 0.0);
  // 1e301 is finite as a double but too large for a float, and like NaN it gives 0. A value merely
  // out of range, such as 7.0 in the toPlain checks, is clamped to the top instead.
  EXPECT_DOUBLE_EQ(normalizedParamToPlainValue(0, 1e301), 0.0);
  EXPECT_FLOAT_EQ(static_cast<float>(plainParamToNormalizedValue(pad(0, kPadVolume), 80.0)), 0.8f / 1.5f);
  EXPECT_DOUBLE_EQ(plainParamToNormalizedValue(pad(0, kPadLowpass), 10.0), 0.0);
  // Infinity gives 0 and not the top of the range, unlike the finite 3.0 in the last check, which
  // is clamped to 1.
  EXPECT_DOUBLE_EQ(plainParamToNormalizedValue(pad(0, kPadLowpass), INFINITY), 0.0);
  EXPECT_DOUBLE_EQ(normalizedParamToPlainValue(pad(0, kPadReverbSend), 0.5), 50.0);
  EXPECT_DOUBLE_EQ(normalizedParamToPlainValue(pad(0, kPadPan), 0.25), -0.5);
  EXPECT_DOUBLE_EQ(normalizedParamToPlainValue(kParamInternalSequencer, 0.6), 1.0);
  EXPECT_DOUBLE_EQ(normalizedParamToPlainValue(kParamKitEditRevision, 0.25), 0.25);
  EXPECT_DOUBLE_EQ(plainParamToNormalizedValue(pad(0, kPadReverbSend), 50.0), 0.5);
  // The way back keeps fractions: 2.4 semitones give (2.4 + 24) / 48 = 0.55, not the position of
  // the whole step 2.
  EXPECT_DOUBLE_EQ(plainParamToNormalizedValue(pad(0, kPadPitch), 2.4), toNormalized(pad(0, kPadPitch), 2.4f));
  EXPECT_DOUBLE_EQ(plainParamToNormalizedValue(kParamKitEditRevision, 3.0), 1.0);
}

// The parser takes what the formatter shows and some looser typing. ON and OFF are matched
// exactly, and ON gives a normalized 1 even for volume, where it means the top and not 1%. The
// words for choke, round robin and output ignore case. Numbers out of range are clamped: 9 for a
// choke group becomes 8, and 500 for volume becomes 150%.
TEST(ParamMapping, ParsesValueTexts) {
  const struct {
    ParamId id;
    const char* text;
    ParseResult result;
    // A normalized value, looked at only for kOk. Divisions go through a base-2 logarithm, so 1/3
    // gives log2(3) / 7, about 0.226, between the steps for 1/2 and 1/4. On gator depth, which is
    // no division, 1/2 yields only its leading 1 and means 1%. 1e999 is refused because it
    // overflows, while 1e-999 underflows to 0 and is accepted.
    double expected;
  } cases[] = {
      {pad(0, kPadLowpass), "1.5 kHz", ParseResult::kOk, toNormalized(pad(0, kPadLowpass), 1500.0f)},
      {pad(0, kPadLowpass), "2.5k", ParseResult::kOk, toNormalized(pad(0, kPadLowpass), 2500.0f)},
      {pad(0, kPadLowpass), "  440 Hz", ParseResult::kOk, toNormalized(pad(0, kPadLowpass), 440.0f)},
      {pad(0, kPadLowpass), "abc", ParseResult::kNoNumber, 0.0},
      {pad(0, kPadReverse), "ON", ParseResult::kOk, 1.0},
      {pad(0, kPadVolume), "ON", ParseResult::kOk, 1.0},
      {pad(0, kPadNoteMode), "GATE", ParseResult::kOk, 1.0},
      {pad(0, kPadNoteMode), "ONE SHOT", ParseResult::kOk, 0.0},
      {pad(0, kPadReverse), "on", ParseResult::kNoNumber, 0.0},
      {pad(0, kPadReverse), "OFF ", ParseResult::kNoNumber, 0.0},
      {pad(0, kPadVolume), "80%", ParseResult::kOk, toNormalized(pad(0, kPadVolume), 0.8f)},
      {pad(0, kPadGatorRate), "1/8", ParseResult::kOk, toNormalized(pad(0, kPadGatorRate), 3.0f)},
      {pad(0, kPadStutter), "1/8", ParseResult::kOk, toNormalized(pad(0, kPadStutter), 2.0f)},
      {pad(0, kPadGatorRate), "1/0", ParseResult::kNoNumber, 0.0},
      {pad(0, kPadGatorRate), "1/x", ParseResult::kNoNumber, 0.0},
      {pad(0, kPadPitch), "7 st", ParseResult::kOk, toNormalized(pad(0, kPadPitch), 7.0f)},
      {511, "1", ParseResult::kInvalidId, 0.0},
      {padChokeParamId(0), "Off", ParseResult::kOk, 0.0},
      {padChokeParamId(0), "off", ParseResult::kOk, 0.0},
      {padChokeParamId(5), "3", ParseResult::kOk, 3.0 / 8.0},
      {padChokeParamId(5), "9", ParseResult::kOk, 1.0},
      {padChokeParamId(5), "one", ParseResult::kNoNumber, 0.0},
      {padRoundRobinParamId(0), "random", ParseResult::kOk, 1.0},
      {padRoundRobinParamId(0), "Cycle", ParseResult::kOk, 0.0},
      {padRoundRobinParamId(0), "shuffle", ParseResult::kNoNumber, 0.0},
      {kParamSwing, "66.7%", ParseResult::kOk, (0.667 - 0.5) / 0.25},
      {kParamSwing, "50", ParseResult::kOk, 0.0},
      {kParamSwing, "90 %", ParseResult::kOk, 1.0},
      {padOutputParamId(0), "Own", ParseResult::kOk, 1.0},
      {padOutputParamId(15), "main", ParseResult::kOk, 0.0},
      {padOutputParamId(3), "OWN", ParseResult::kOk, 1.0},
      {padOutputParamId(3), "1", ParseResult::kOk, 1.0},
      {padOutputParamId(3), "Mine", ParseResult::kNoNumber, 0.0},
      {pad(0, kPadLowpass), "2.5 K", ParseResult::kOk, toNormalized(pad(0, kPadLowpass), 2500.0f)},
      {pad(0, kPadLowpass), "440", ParseResult::kOk, toNormalized(pad(0, kPadLowpass), 440.0f)},
      {pad(0, kPadDelayTime), "1k", ParseResult::kOk, 0.0},  // no kilo outside Hz: 1 ms, clamped to 20
      {pad(0, kPadLowpass), "ONE SHOT", ParseResult::kOk, 0.0},
      {pad(0, kPadReverse), " ON", ParseResult::kNoNumber, 0.0},
      {pad(0, kPadVolume), "500", ParseResult::kOk, 1.0},
      {pad(0, kPadPan), "-0.5", ParseResult::kOk, 0.25},
      {pad(0, kPadGatorRate), "1/3", ParseResult::kOk, std::log2(3.0) / 7.0},  // not rounded to a step
      {pad(0, kPadGatorRate), "1/-4", ParseResult::kNoNumber, 0.0},
      {pad(0, kPadStutter), "1/128", ParseResult::kOk, 1.0},
      {pad(0, kPadStutter), "OFF", ParseResult::kOk, 0.0},
      {448 + kMasterGatorDepth, "1/2", ParseResult::kOk, 0.01},  // "1/" is only special for divisions
      {kParamInternalSequencer, "1", ParseResult::kOk, 1.0},
      {kParamKitEditRevision, "0.5", ParseResult::kOk, 0.5},
      // A text that reads as no finite number is refused, not taken as 0.
      {pad(0, kPadVolume), "nan", ParseResult::kNoNumber, 0.0},
      {pad(0, kPadVolume), "inf", ParseResult::kNoNumber, 0.0},
      {pad(0, kPadVolume), "1e999", ParseResult::kNoNumber, 0.0},
      {pad(0, kPadGatorRate), "1/inf", ParseResult::kNoNumber, 0.0},
      // The pan texts as shown, and a decimal comma as comma locales type it.
      {pad(0, kPadPan), "CENTER", ParseResult::kOk, 0.5},
      {pad(0, kPadPan), "L 50", ParseResult::kOk, 0.25},
      {pad(0, kPadPan), "R 100", ParseResult::kOk, 1.0},
      {pad(0, kPadPan), "L x", ParseResult::kNoNumber, 0.0},
      {pad(0, kPadLowpass), "2,5 kHz", ParseResult::kOk, toNormalized(pad(0, kPadLowpass), 2500.0f)},
      {pad(0, kPadSpeed), "+1,50 x", ParseResult::kOk, toNormalized(pad(0, kPadSpeed), 1.5f)},
      {pad(0, kPadVolume), ",5", ParseResult::kNoNumber, 0.0},
      {pad(0, kPadVolume), "1e-999", ParseResult::kOk, 0.0},
  };
  for (const auto& c : cases) {
    // -7 lies outside the normalized range, so finding it again after a refusal shows that the
    // parser left the caller's value alone.
    double value = -7.0;
    EXPECT_EQ(parseParamValue(c.id, c.text, &value), c.result) << c.text;
    if (c.result == ParseResult::kOk) {
      EXPECT_FLOAT_EQ(static_cast<float>(value), static_cast<float>(c.expected)) << c.text;
    } else {
      EXPECT_EQ(value, -7.0) << "nothing stored for " << c.text;
    }
  }
}

// Every text the plug-in shows reads back as a value that shows the same
// text, and a stepped setting (switches, divisions, steps) as the very same
// normalized value: a host that lets the user type back what is shown gets
// what was shown.
TEST(ParamMapping, EveryShownTextReadsBack) {
  // An id the parser does not know would stop the test at the assertion below, so the range up to
  // kNumParams has to be free of gaps.
  for (ParamId id = 0; id < kNumParams; ++id) {
    // The 201 evenly spaced points include both ends and the exact middle. Pattern length, with
    // its 63 steps, moves by 0.315 of a step per point, so none of its values is skipped.
    for (int i = 0; i <= 200; ++i) {
      const float normalized = static_cast<float>(i) / 200.0f;
      const std::string shown = text(id, normalized);
      double parsed = -1.0;
      ASSERT_EQ(parseParamValue(id, shown.c_str(), &parsed), ParseResult::kOk) << "id " << id << ": " << shown;
      // Texts are compared and not normalized values, because formatting drops digits: volume at
      // 0.005 is 0.75%, shows 1%, and reads back as about 0.0067, which again shows 1%.
      EXPECT_EQ(text(id, static_cast<float>(parsed)), shown) << "id " << id << " at " << normalized;
      if (paramStepCount(id) != 0) {
        EXPECT_EQ(text(id, static_cast<float>(parsed)), text(id, normalized));
        // For stepped settings the plain value must match too. Pitch at 0.52 shows 1 st, which
        // reads back as 25 / 48, about 0.521; both round to the plain value 1.
        EXPECT_FLOAT_EQ(toPlain(id, static_cast<float>(parsed)), toPlain(id, normalized)) << "id " << id;
      }
    }
  }
}

// A host may switch the process to a locale whose decimal mark is a comma
// before it loads the plug-in: texts stay as they are in every locale.
TEST(ParamMapping, TextsDoNotDependOnTheLocale) {
  if (!switchToCommaLocale()) GTEST_SKIP() << "no locale with a decimal comma could be made on this system";
  double parsed = 0.0;
  // What has to run under the comma locale is computed before the checks. The locale belongs to
  // the whole process, so a fatal failure that left the test early would carry the comma over to
  // later tests.
  const std::string kilohertz = text(448 + kMasterLowpass, 1.0f);
  const std::string milliseconds = text(pad(0, kPadDelayTime), 0.5f);
  const ParseResult dot = parseParamValue(pad(0, kPadLowpass), "2.5 kHz", &parsed);
  const ParseResult comma = parseParamValue(pad(0, kPadSpeed), "1,5 x", &parsed);
  double speed = parsed;
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(kilohertz, "20.0 kHz");
  // The left side was made under the comma locale, the right side is made now under C. The search
  // for a dot that follows makes sure this text has a decimal mark at all.
  EXPECT_EQ(milliseconds, text(pad(0, kPadDelayTime), 0.5f));
  EXPECT_NE(milliseconds.find('.'), std::string::npos) << milliseconds;
  EXPECT_EQ(dot, ParseResult::kOk);
  EXPECT_EQ(comma, ParseResult::kOk);
  EXPECT_FLOAT_EQ(static_cast<float>(speed), toNormalized(pad(0, kPadSpeed), 1.5f));
  ASSERT_EQ(parseParamValue(pad(0, kPadLowpass), "2.5 kHz", &parsed), ParseResult::kOk);
}

// The rows take the first and last id of the pad, master and output blocks and the two single ids
// between them. Pad numbers in titles count from 01, so id 447 belongs to pad 16. Steps are the
// number of values less one: lengths 1 to 64 give 63, a two-state switch gives 1, and 0 marks a
// continuous setting. The edit revision is the one row whose flags are not 1.
TEST(ParamCatalogue, TitlesAndFlags) {
  char title[128];
  const struct {
    ParamId id;
    const char* title;
    const char* shortName;
    const char* unit;
    int steps;
    int flags;
  } cases[] = {
      {0, "Pad 01 Volume", "Volume", "%", 0, 1},
      {447, "Pad 16 Pattern length", "Pattern length", "steps", 63, 1},
      {448, "Master Output", "Output", "%", 0, 1},
      {459, "Master Gator depth", "Gator depth", "%", 0, 1},
      {460, "Internal sequencer", "Internal sequencer", "", 1, 1},
      {461, "Kit edit revision", "Kit edit revision", "", 0, 18},
      {462, "Pad 01 Output", "Output", "", 1, 1},
      {477, "Pad 16 Output", "Output", "", 1, 1},
  };
  for (const auto& c : cases) {
    formatParamTitle(c.id, title, sizeof title);
    EXPECT_STREQ(title, c.title);
    EXPECT_STREQ(paramShortName(c.id), c.shortName);
    EXPECT_STREQ(paramUnit(c.id), c.unit);
    EXPECT_EQ(paramStepCount(c.id), c.steps);
    EXPECT_EQ(paramInfoFlags(c.id), c.flags);
  }
}

}  // namespace
}  // namespace quor
