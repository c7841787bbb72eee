// The state stream over an open file (kit files): one transfer per call at
// the file's position. The caller owns the file and closes it.
#pragma once
#include "kit/byte_stream.h"
#include "platform/files.h"

namespace quor {

class FileByteStream final : public ByteStream {
 public:
  explicit FileByteStream(FileHandle file) : file_(file) {}

  // [ui-thread] A failed transfer counts as failed even when some bytes
  // moved before it: the state code then refuses the whole stream.
  std::int32_t read(void* data, std::int32_t bytes) override {
    std::uint32_t moved = 0;
    if (bytes < 0 || !readFromFile(file_, data, static_cast<std::uint32_t>(bytes), &moved)) return -1;
    return static_cast<std::int32_t>(moved);
  }
  std::int32_t write(const void* data, std::int32_t bytes) override {
    std::uint32_t moved = 0;
    if (bytes < 0 || !writeToFile(file_, data, static_cast<std::uint32_t>(bytes), &moved)) return -1;
    return static_cast<std::int32_t>(moved);
  }

 private:
  FileHandle file_;
};

}  // namespace quor
