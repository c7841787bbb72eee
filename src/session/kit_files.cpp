// The state reader and writer take a stream object; this is the one over a
// file, a local object that is never counted down (the caller owns the file).
#include "session/kit_files.h"

#include "kit/state_stream.h"
#include "vst3/ids.h"
#include "vst3/interfaces.h"

namespace quor {

namespace {

using namespace vst3;

class KitFileStream final : public IBStream {
 public:
  explicit KitFileStream(FileHandle file) : handle_(file) {}
  tresult queryInterface(const TUID iid, void** obj) override {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!iid || !(sameUid(iid, kFUnknownIid) || sameUid(iid, kIBStreamIid))) return kNoInterface;
    *obj = static_cast<IBStream*>(this);
    return kResultOk;
  }
  // Lives on the caller's stack for one read or write of the state.
  uint32 addRef() override { return 1; }
  uint32 release() override { return 1; }
  tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override {
    if (numBytesRead) *numBytesRead = 0;
    if (numBytes < 0 || (!buffer && numBytes > 0)) return kResultFalse;
    std::uint32_t moved = 0;
    const bool ok = readFromFile(handle_, buffer, static_cast<std::uint32_t>(numBytes), &moved);
    if (numBytesRead) *numBytesRead = static_cast<int32>(moved);
    return ok ? kResultOk : kResultFalse;
  }
  tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) override {
    if (numBytesWritten) *numBytesWritten = 0;
    if (numBytes < 0 || (!buffer && numBytes > 0)) return kResultFalse;
    std::uint32_t moved = 0;
    const bool ok = writeToFile(handle_, buffer, static_cast<std::uint32_t>(numBytes), &moved);
    if (numBytesWritten) *numBytesWritten = static_cast<int32>(moved);
    return ok ? kResultOk : kResultFalse;
  }
  tresult seek(int64 pos, int32 mode, int64* result) override {
    if (static_cast<uint32>(mode) >= 3) return kResultFalse;
    return seekFile(handle_, pos, mode, result) ? kResultOk : kResultFalse;
  }
  tresult tell(int64* pos) override { return seekFile(handle_, 0, kIBSeekCur, pos) ? kResultOk : kResultFalse; }

 private:
  FileHandle handle_;
};

}  // namespace

bool writeKitToFile(Engine& engine, FileHandle file) {
  if (file == kNullFile) return false;
  KitFileStream stream(file);
  return writeState(engine, &stream);
}

bool readKitFromFile(Engine& engine, FileHandle file) {
  if (file == kNullFile) return false;
  KitFileStream stream(file);
  return readState(engine, &stream);
}

}  // namespace quor
