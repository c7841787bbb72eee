// A stream over an open file, both an IBStream (for whoever speaks VST 3)
// and the state code's ByteStream, so that kit files are written and read by
// the same writeState and readState as the host's state.
#pragma once
#include <atomic>
#include <cstdint>

#include "kit/byte_stream.h"
#include "platform/files.h"
#include "vst3/interfaces.h"

namespace quor {

// The table first, then the handle and the count. The stream neither opens
// nor positions the file. Two uses: a heap object from createFileStream,
// which closes its handle when released to 0; or a local object with count 1
// that is never released, whose owner closes the handle afterwards.
// [ui-thread] One thread at a time; only the count is atomic.
// The IBStream table comes first, so that the object's address is its
// IBStream pointer.
class FileStream final : public vst3::IBStream, public ByteStream {
 public:
  explicit FileStream(FileHandle file) : handle(file) {}

  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override;
  vst3::uint32 release() override;
  vst3::tresult read(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesRead) override;
  vst3::tresult write(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesWritten) override;
  vst3::tresult seek(vst3::int64 pos, vst3::int32 mode, vst3::int64* result) override;
  vst3::tresult tell(vst3::int64* pos) override;

  // ByteStream: the same transfers as read and write above.
  std::int32_t read(void* data, std::int32_t bytes) override;
  std::int32_t write(const void* data, std::int32_t bytes) override;

  FileHandle handle;  // kNullFile when there is none
  std::atomic<vst3::int32> refCount{1};
};

// [ui-thread] A heap stream with count 1 that owns `file`, or null when
// memory runs out (the file is then left open for the caller).
FileStream* createFileStream(FileHandle file);

}  // namespace quor
