// Value texts as a host or a user types them: the first two bytes pick a
// parameter, the rest is the text. Whatever reads as a value must show a
// text that reads back as a value showing the same text again, and a
// number must never be read past the end of the text.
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
  if (std::strcmp(shown, shownAgain) != 0) __builtin_trap();
  return 0;
}
