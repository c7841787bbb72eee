// Hints that bring the memory a voice will touch in its next span into the
// cache while the other voices render. Sixty-four voices each stream
// through their own delay line (1.5 s of frames, far more than the caches
// hold) and their own sample, a few cache lines per stream and segment:
// too many short streams for the processor's own prefetcher to follow, so
// every line would otherwise arrive only when it is first touched. A hint
// changes no value; an address it names is always inside the buffer.
// Internal to the engine; [audio-thread].
#pragma once
#include <cstddef>
#include <cstdint>

namespace quor {

// One line into every cache level. Written as the instruction itself: the
// compiler treats its builtin as free of effects and deletes whole loops of
// them.
inline void prefetchLine(const float* p) { asm volatile("prefetcht0 %0" : : "m"(*p)); }

inline constexpr std::int32_t kFramesPerCacheLine = 8;  // 64 bytes of interleaved stereo floats

// Frames from to from + count - 1 of a ring of capacity frames (from within
// the ring, count at most capacity), to be written (forWrite) or read.
inline void prefetchRing(const float* frames, std::int32_t capacity, std::int32_t from, std::int32_t count) {
  for (std::int32_t n = 0; n < count; n += kFramesPerCacheLine) {
    std::int32_t at = from + n;
    if (at >= capacity) at -= capacity;
    prefetchLine(frames + 2 * static_cast<std::size_t>(at));
  }
  // The last frame may start a line that the steps above skipped.
  std::int32_t last = from + count - 1;
  if (last >= capacity) last -= capacity;
  if (count > 0) prefetchLine(frames + 2 * static_cast<std::size_t>(last));
}

// Frames first to last (first <= last) of a sample of frameCount frames,
// clamped to the sample.
inline void prefetchSampleFrames(const float* frames, std::uint32_t frameCount, double first, double last) {
  if (!(first < last)) return;
  if (first < 0.0) first = 0.0;
  if (!(last < static_cast<double>(frameCount))) last = static_cast<double>(frameCount) - 1.0;
  if (!(first <= last)) return;
  // Interpolation also reads the frame after the last position's.
  const auto begin = static_cast<std::size_t>(first);
  std::size_t end = static_cast<std::size_t>(last) + 1;
  if (end >= frameCount) end = frameCount - 1;
  for (std::size_t i = begin; i < end; i += kFramesPerCacheLine) prefetchLine(frames + 2 * i);
  prefetchLine(frames + 2 * end);
}

}  // namespace quor
