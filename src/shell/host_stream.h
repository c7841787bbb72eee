// The host's IBStream as the byte stream of the state code
// (kit/byte_stream.h), so that getState and setState write and read the very
// bytes the state code asks for, call by call.
//
// How the instance uses it, on the host's user-interface thread:
//
//   tresult PluginInstance::setState(IBStream* state) {
//     HostStream stream(state);
//     return readState(*engine, state ? &stream : nullptr) ? kResultOk : kResultFalse;
//   }
#pragma once
#include <cstdint>

#include "kit/byte_stream.h"
#include "vst3/interfaces.h"

namespace quor {

// [any thread] A stream call's outcome as the byte stream's count: the count
// moved on success, -1 on any failure result.
inline std::int32_t streamCount(vst3::tresult result, vst3::int32 moved) {
  return result == vst3::kResultOk ? moved : -1;
}

// [the stream's thread] Every call goes straight to the host's stream, which
// must not be null; the count is taken as the host reports it (the state
// code refuses a count of 0 or one above the request).
class HostStream final : public ByteStream {
 public:
  explicit HostStream(vst3::IBStream* stream) : stream_(stream) {}
  std::int32_t read(void* data, std::int32_t bytes) override {
    vst3::int32 moved = 0;
    const vst3::tresult result = stream_->read(data, bytes, &moved);
    return streamCount(result, moved);
  }
  std::int32_t write(const void* data, std::int32_t bytes) override {
    vst3::int32 moved = 0;
    // IBStream takes a mutable buffer; it only reads from it.
    const vst3::tresult result = stream_->write(const_cast<void*>(data), bytes, &moved);
    return streamCount(result, moved);
  }

 private:
  vst3::IBStream* stream_;
};

}  // namespace quor
