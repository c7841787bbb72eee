/*
 * Carries bytes between one open file and two stream interfaces at once. The two-argument
 * ByteStream calls forward to the three-argument IBStream calls, and those share one helper that
 * checks the arguments and runs the platform's transfer. Both interfaces therefore work on the
 * same handle. A failure is kResultFalse to an IBStream caller and -1 to a ByteStream caller.
 */
#include "shell/file_stream.h"

#include <new>

#include "shell/host_stream.h"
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
  // fetch_sub returns the count before the subtraction, so 1 must come off again. The result stays
  // in a local because the object may be deleted before the return.
  const int32 count = refCount.fetch_sub(1) - 1;
  if (count == 0) {
    closeFile(handle);
    delete this;
  }
  return static_cast<uint32>(count);
}

namespace {

// One read or write through the platform layer: the count moved is reported
// in every case, and every failure is kResultFalse.
template <typename Buffer, typename Transfer>
tresult transfer(FileHandle handle, Buffer buffer, int32 numBytes, int32* numBytesMoved, Transfer move) {
  if (numBytesMoved) *numBytesMoved = 0;
  // A negative size must be refused before the cast below: -1 would become a request for
  // 4294967295 bytes.
  if (handle == kNullFile || numBytes < 0) return kResultFalse;
  if (!buffer && numBytes > 0) return kResultFalse;
  std::uint32_t moved = 0;
  const bool ok = move(handle, buffer, static_cast<std::uint32_t>(numBytes), &moved);
  if (numBytesMoved) *numBytesMoved = static_cast<int32>(moved);
  return ok ? kResultOk : kResultFalse;
}

}  // namespace

tresult FileStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
  return transfer(handle, buffer, numBytes, numBytesRead, readFromFile);
}

tresult FileStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
  return transfer(handle, static_cast<const void*>(buffer), numBytes, numBytesWritten, writeToFile);
}

tresult FileStream::seek(int64 pos, int32 mode, int64* result) {
  // The unsigned cast lets one comparison refuse both ends: -1 becomes 4294967295, and just 0, 1
  // and 2 pass.
  if (handle == kNullFile || static_cast<uint32>(mode) >= 3) return kResultFalse;
  return seekFile(handle, pos, mode, result) ? kResultOk : kResultFalse;
}

tresult FileStream::tell(int64* pos) {
  if (handle == kNullFile) return kResultFalse;
  // A move of 0 bytes from the current position reports the position without changing it.
  return seekFile(handle, 0, kIBSeekCur, pos) ? kResultOk : kResultFalse;
}

std::int32_t FileStream::read(void* data, std::int32_t bytes) {
  int32 moved = 0;
  const tresult result = read(data, bytes, &moved);
  return streamCount(result, moved);
}

std::int32_t FileStream::write(const void* data, std::int32_t bytes) {
  int32 moved = 0;
  // Dropping const is sound here: the IBStream write puts it back before the buffer reaches
  // writeToFile.
  const tresult result = write(const_cast<void*>(data), bytes, &moved);
  return streamCount(result, moved);
}

}  // namespace quor
