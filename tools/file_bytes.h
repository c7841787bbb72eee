// Reading a whole input file into memory, for the command-line tools.
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quor::tools {

// Reads the file at the UTF-8 `path` if it holds at most `limit` bytes;
// false with a reason ("cannot open P", "cannot read P", "P: tooLarge").
inline bool readFileBytes(const std::string& path, std::uint64_t limit, const std::string& tooLarge,
                          std::vector<std::uint8_t>& bytes, std::string& error) {
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) {
    error = "cannot read " + path;
    return false;
  }
  if (static_cast<std::uint64_t>(size) > limit) {
    error = path + ": " + tooLarge;
    return false;
  }
  in.seekg(0, std::ios::beg);
  bytes.resize(static_cast<std::size_t>(size));
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
    error = "cannot read " + path;
    return false;
  }
  return true;
}

}  // namespace quor::tools
