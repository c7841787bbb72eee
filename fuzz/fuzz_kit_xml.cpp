// The XML reader of the kit importers on arbitrary bytes: it either gives a
// tree or a reason, never reads outside its input, never recurses past its
// depth limit.
#include <cstddef>
#include <cstdint>
#include <string>

#include "import/xml_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto root = quor::import::parseXml(text, error);
  if (!root && error.empty()) __builtin_trap();
  if (root) {
    (void)quor::import::childText(*root, "name");
    (void)quor::import::children(*root, "instrument");
  }
  return 0;
}
