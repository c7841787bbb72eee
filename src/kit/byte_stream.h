// The byte stream that the state and kit stream is written to and read from:
// the host's project, a kit file, a buffer in memory. Each face supplies its
// own (the plug-in shell adapts its host's stream; tools and tests use one
// over memory).
//
// How the state code uses it:
//
//   MyFileStream file(handle);           // some ByteStream
//   if (!writeState(engine, &file)) ...  // kit/state_stream.h
//
// writeState and readState move each field in calls of at most
// kStreamChunkBytes and continue a short transfer; a call that fails, moves
// nothing or reports more than it was asked for fails the whole stream.
// Nothing else (no seek, no tell) is asked of a stream.
//
// Threads: a stream is used by one thread at a time, the one that calls
// writeState or readState ([ui-thread] in the plug-in).
#pragma once
#include <cstdint>

namespace quor {

class ByteStream {
 public:
  // [the stream's thread] Reads up to `bytes` (> 0) bytes into `data` at the
  // stream's position and moves past them; the count read, 0 at the end, or
  // a negative value when the stream failed.
  virtual std::int32_t read(void* data, std::int32_t bytes) = 0;
  // [the stream's thread] Writes up to `bytes` (> 0) bytes from `data`; the
  // count written or a negative value when the stream failed.
  virtual std::int32_t write(const void* data, std::int32_t bytes) = 0;

 protected:
  ~ByteStream() = default;
};

}  // namespace quor
