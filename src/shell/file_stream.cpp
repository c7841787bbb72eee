#include "shell/file_stream.h"

#include <new>

#include "vst3/ids.h"

namespace quor {

using namespace vst3;

FileStream* createFileStream(FileHandle file) { return new (std::nothrow) FileStream(file); }

tresult FileStream::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  if (!iid) return kNoInterface;
  if (sameUid(iid, kFUnknownIid) || sameUid(iid, kIBStreamIid)) {
    *obj = static_cast<IBStream*>(this);
    addRef();
    return kResultOk;
  }
  return kNoInterface;
}

uint32 FileStream::addRef() { return static_cast<uint32>(refCount.fetch_add(1) + 1); }

uint32 FileStream::release() {
  const int32 count = refCount.fetch_sub(1) - 1;
  if (count == 0) {
    closeFile(handle);
    delete this;
  }
  return static_cast<uint32>(count);
}

tresult FileStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
  if (numBytesRead) *numBytesRead = 0;
  if (handle == kNullFile || numBytes < 0) return kResultFalse;
  if (!buffer && numBytes > 0) return kResultFalse;
  std::uint32_t moved = 0;
  const bool ok = readFromFile(handle, buffer, static_cast<std::uint32_t>(numBytes), &moved);
  if (numBytesRead) *numBytesRead = static_cast<int32>(moved);
  return ok ? kResultOk : kResultFalse;
}

tresult FileStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
  if (numBytesWritten) *numBytesWritten = 0;
  if (handle == kNullFile || numBytes < 0) return kResultFalse;
  if (!buffer && numBytes > 0) return kResultFalse;
  std::uint32_t moved = 0;
  const bool ok = writeToFile(handle, buffer, static_cast<std::uint32_t>(numBytes), &moved);
  if (numBytesWritten) *numBytesWritten = static_cast<int32>(moved);
  return ok ? kResultOk : kResultFalse;
}

tresult FileStream::seek(int64 pos, int32 mode, int64* result) {
  if (handle == kNullFile || static_cast<uint32>(mode) >= 3) return kResultFalse;
  return seekFile(handle, pos, mode, result) ? kResultOk : kResultFalse;
}

tresult FileStream::tell(int64* pos) {
  if (handle == kNullFile) return kResultFalse;
  return seekFile(handle, 0, kIBSeekCur, pos) ? kResultOk : kResultFalse;
}

}  // namespace quor
