// Reading a whole input file into memory, for the command-line tools.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/tool_files.h"

namespace quor::tools {

// Reads the regular file at the UTF-8 `path` if it holds at most `limit`
// bytes; false with a reason ("cannot open P: ...", "P is a folder, not a
// file", "P: tooLarge").
inline bool readFileBytes(const std::string& path, std::uint64_t limit, const std::string& tooLarge,
                          std::vector<std::uint8_t>& bytes, std::string& error) {
  return quor::host::readInputFile(path, limit, tooLarge, bytes, error);
}

}  // namespace quor::tools
