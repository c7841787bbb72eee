// The kit file stream: reads, seeks and tells like a stream over the same
// bytes in memory, and refuses what it cannot read.
#include "host/file_read_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/memory_stream.h"

namespace {

using namespace vst3;

// The path depends on the name alone, so two calls with one name reach the same file.
std::string tempPath(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

TEST(FileReadStream, ReadsSeeksAndTellsAsAMemoryStream) {
  std::vector<std::uint8_t> bytes(100000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  const std::string path = tempPath("quor-file-read-stream.bin");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

  std::string error;
  {
    quor::host::FileReadStream file;
    ASSERT_TRUE(file.open(path, bytes.size(), error)) << error;
    EXPECT_EQ(file.size(), static_cast<std::int64_t>(bytes.size()));
    quor::host::MemoryStream memory(bytes);
    // Small and large reads, seeks from each origin, a read past the end.
    struct Step {
      int32 seekMode;  // -1: no seek
      int64 seekTo;
      int32 readBytes;
    };
    // Runs of small reads across the read-ahead's edges, and seeks back into
    // what it holds and out of it.
    const Step steps[] = {{-1, 0, 7},          {-1, 0, 60000},         {kIBSeekSet, 3, 10},   {kIBSeekCur, 500, 9000},
                          {kIBSeekEnd, -20, 64}, {kIBSeekSet, 0, 100001}, {kIBSeekEnd, 0, 5},    {kIBSeekSet, 65530, 4},
                          {-1, 0, 4},          {-1, 0, 4},             {kIBSeekCur, -10, 8},  {-1, 0, 70000},
                          {kIBSeekSet, 40000, 3}, {kIBSeekCur, 30000, 2}, {kIBSeekSet, 39990, 40}};
    for (const Step& step : steps) {
      if (step.seekMode >= 0) {
        int64 a = -1, b = -1;
        ASSERT_EQ(file.seek(step.seekTo, step.seekMode, &a), memory.seek(step.seekTo, step.seekMode, &b));
        EXPECT_EQ(a, b);
      }
      std::vector<std::uint8_t> got(static_cast<std::size_t>(step.readBytes)), want(got.size());
      int32 gotCount = -1, wantCount = -1;
      EXPECT_EQ(file.read(got.data(), step.readBytes, &gotCount), kResultOk);
      EXPECT_EQ(memory.read(want.data(), step.readBytes, &wantCount), kResultOk);
      ASSERT_EQ(gotCount, wantCount);
      got.resize(static_cast<std::size_t>(gotCount));
      want.resize(static_cast<std::size_t>(wantCount));
      EXPECT_EQ(got, want);
      int64 a = -1, b = -1;
      file.tell(&a);
      memory.tell(&b);
      EXPECT_EQ(a, b);
    }
    int32 written = -1;
    EXPECT_NE(file.write(bytes.data(), 4, &written), kResultOk);
    EXPECT_EQ(written, 0);
    EXPECT_NE(file.seek(-1, kIBSeekSet, nullptr), kResultOk);
  }  // closed here: Windows removes no open file

  quor::host::FileReadStream small;
  EXPECT_FALSE(small.open(path, bytes.size() - 1, error));
  EXPECT_NE(error.find("is larger than"), std::string::npos) << error;
  std::filesystem::remove(path);
  EXPECT_FALSE(small.open(path, bytes.size(), error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
  EXPECT_FALSE(small.open(std::filesystem::temp_directory_path().string(), bytes.size(), error));
  EXPECT_NE(error.find("is a folder, not a file"), std::string::npos) << error;
}

}  // namespace
