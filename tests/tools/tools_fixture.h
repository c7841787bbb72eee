// Runs the built command-line programs as a user would, in a scratch folder,
// against the module of the build.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "samples/decoder.h"
#include "samples/sample.h"

#include <sys/wait.h>
#include <unistd.h>

namespace quor::testing {

struct RunResult {
  int status;          // the exit status, or -1 when the program did not exit normally
  std::string output;  // stdout and stderr together
};

// Runs a command line through the shell (arguments are quoted by the caller).
inline RunResult runTool(const std::string& commandLine) {
  RunResult result{-1, {}};
  std::FILE* pipe = ::popen((commandLine + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
  const int raw = ::pclose(pipe);
  if (WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
  return result;
}

inline std::string tool(const char* name) { return std::string(QUOR_TOOLS_DIR) + "/" + name; }
// One shell word: in single quotes, a single quote itself as '\''.
inline std::string quoted(const std::string& text) {
  std::string word = "'";
  for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

inline std::vector<std::uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stereo frames the plug-in's decoder makes of a file; empty when it refuses it.
inline std::vector<float> decodedFrames(const std::vector<std::uint8_t>& bytes) {
  char message[kDecoderMessageBytes] = {};
  Sample* sample = decodeAudioFile(bytes.data(), bytes.size(), message);
  if (!sample) return {};
  std::vector<float> frames(sample->frames, sample->frames + 2 * sample->frameCount);
  freeSample(sample);
  return frames;
}

inline void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class ToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           ("quor-tools-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    if (!HasFailure()) std::filesystem::remove_all(dir_);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

}  // namespace quor::testing
