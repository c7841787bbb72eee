/*
 * Puts the IBStream interface on a byte buffer: the calls go to buffer_, whose single position
 * they share, and its outcomes become tresult codes.
 */
#include "host/memory_stream.h"

#include "vst3/ids.h"

namespace quor::host {

using namespace vst3;

tresult MemoryStream::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  if (sameUid(iid, kFUnknownIid) || sameUid(iid, kIBStreamIid)) {
    *obj = static_cast<IBStream*>(this);
    addRef();
    return kResultOk;
  }
  return kNoInterface;
}

namespace {

// The buffer's count as an IBStream result: every failure is kResultFalse.
tresult reportMoved(std::int32_t moved, int32* numBytesMoved) {
  // A negative count means failure and is reported as 0 bytes. A count of 0 is still a success.
  if (numBytesMoved) *numBytesMoved = moved > 0 ? moved : 0;
  return moved >= 0 ? kResultOk : kResultFalse;
}

}  // namespace

tresult MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
  return reportMoved(buffer_.read(buffer, numBytes), numBytesRead);
}

tresult MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
  return reportMoved(buffer_.write(buffer, numBytes), numBytesWritten);
}

tresult MemoryStream::seek(int64 pos, int32 mode, int64* result) {
  std::int64_t base = 0;
  if (mode == kIBSeekCur) {
    base = buffer_.position();
  } else if (mode == kIBSeekEnd) {
    base = static_cast<std::int64_t>(buffer_.bytes().size());
  } else if (mode != kIBSeekSet) {
    return kResultFalse;
  }
  // A target before the start is refused and the position stays. With 10 bytes, kIBSeekEnd and -4
  // lead to 6, while -11 fails.
  if (base + pos < 0) return kResultFalse;
  buffer_.setPosition(base + pos);
  // Read back from the buffer, so the caller gets the position actually in force.
  if (result) *result = buffer_.position();
  return kResultOk;
}

tresult MemoryStream::tell(int64* pos) {
  if (!pos) return kInvalidArgument;
  *pos = buffer_.position();
  return kResultOk;
}

}  // namespace quor::host
