// An IBStream that reads a file as the plug-in asks for its bytes, so a kit
// goes from the file straight into the plug-in's own memory without a copy
// of the whole file in between. The many small fields (a parameter is four
// bytes) come out of a small read-ahead buffer; a read larger than the
// buffer goes to the file directly. Used by one thread at a time.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "host/tool_files.h"
#include "vst3/interfaces.h"

namespace quor::host {

class FileReadStream final : public vst3::IBStream {
 public:
  // Opens the regular file for reading (as an input, see tool_files.h); false
  // with a reason when it cannot be opened or is larger than `limit` bytes.
  bool open(const std::string& path, std::uint64_t limit, std::string& error);
  std::int64_t size() const { return size_; }

  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override { return static_cast<vst3::uint32>(++refCount_); }
  vst3::uint32 release() override { return static_cast<vst3::uint32>(--refCount_); }  // owned by the caller
  vst3::tresult read(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesRead) override;
  vst3::tresult write(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesWritten) override;
  vst3::tresult seek(vst3::int64 pos, vst3::int32 mode, vst3::int64* result) override;
  vst3::tresult tell(vst3::int64* pos) override;

 private:
  // Reads [position_, position_ + size) from the descriptor, moving it first
  // when it is elsewhere; -1 on an error.
  std::int64_t readAt(void* buffer, std::size_t size);

  InputFile file_;
  std::int64_t size_ = 0;
  std::int64_t position_ = 0;      // the stream's position
  std::int64_t filePosition_ = 0;  // the descriptor's
  std::vector<std::uint8_t> ahead_;  // the file's bytes from aheadStart_ on
  std::int64_t aheadStart_ = 0;
  std::size_t aheadBytes_ = 0;
  std::atomic<std::int32_t> refCount_{1};
};

}  // namespace quor::host
