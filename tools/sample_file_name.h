// The file name a pad's sample is written under by quor-kit extract and
// quor-render --stems: "03-kick.wav" for pad 2 named "kick.wav", and
// "03-2-kick.wav" for the second layer of a pad of several layers (layer -1:
// a pad of one layer); anything unsafe in a file name becomes '_'.
#pragma once
#include <cstdio>
#include <cstring>
#include <string>

namespace quor::tools {

inline std::string sampleFileName(int pad, int layer, const char* name) {
  std::string stem = name;
  const std::size_t dot = stem.rfind('.');
  if (dot != std::string::npos && dot > 0) stem.resize(dot);
  for (char& c : stem) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || std::strchr("/\\:*?\"<>|", c)) c = '_';
  }
  if (stem.empty() || stem == "." || stem == "..") stem = "pad";
  char prefix[32];
  if (layer < 0) {
    std::snprintf(prefix, sizeof prefix, "%02d-", pad + 1);
  } else {
    std::snprintf(prefix, sizeof prefix, "%02d-%d-", pad + 1, layer + 1);
  }
  return prefix + stem + ".wav";
}

}  // namespace quor::tools
