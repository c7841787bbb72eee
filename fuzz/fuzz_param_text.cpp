// Value texts as a host or a user types them: the first two bytes pick a
// parameter, the rest is the text. Whatever reads as a value must show a
// text that reads back, and one round later the value and its text hold
// still: what is shown reads back as itself. (The first text shown may
// differ from the second: 999.6 Hz shows "1000 Hz", which reads as 1000 Hz
// and shows "1.0 kHz".)
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "params/params.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto id = static_cast<quor::ParamId>((data[0] | (data[1] << 8)) % (quor::kNumParams + 1));
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  double normalized = -1.0;
  if (quor::parseParamValue(id, text.c_str(), &normalized) != quor::ParseResult::kOk) return 0;
  if (!(normalized >= 0.0 && normalized <= 1.0)) __builtin_trap();
  char shown[64];
  quor::formatParamValue(id, static_cast<float>(normalized), shown);
  double again = -1.0;
  if (quor::parseParamValue(id, shown, &again) != quor::ParseResult::kOk) __builtin_trap();
  char shownAgain[64];
  quor::formatParamValue(id, static_cast<float>(again), shownAgain);
  double third = -1.0;
  if (quor::parseParamValue(id, shownAgain, &third) != quor::ParseResult::kOk) __builtin_trap();
  char shownThird[64];
  quor::formatParamValue(id, static_cast<float>(third), shownThird);
  if (static_cast<float>(third) != static_cast<float>(again) || std::strcmp(shownAgain, shownThird) != 0) __builtin_trap();
  return 0;
}
