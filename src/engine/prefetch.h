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

// The lines of the frames from first up to end (exclusive, end > first).
inline void prefetchFrames(const float* first, const float* end) {
  for (const float* p = first; p < end; p += 2 * kFramesPerCacheLine) prefetchLine(p);
  // The last frame may start a line that the steps above skipped.
  prefetchLine(end - 2);
}

// Frames from to from + count - 1 of a ring of capacity frames (from within
// the ring, count from 1 to capacity).
inline void prefetchRing(const float* frames, std::int32_t capacity, std::int32_t from, std::int32_t count) {
  std::int32_t end = from + count;
  if (end > capacity) {
    prefetchFrames(frames, frames + 2 * static_cast<std::size_t>(end - capacity));
    end = capacity;
  }
  prefetchFrames(frames + 2 * static_cast<std::size_t>(from), frames + 2 * static_cast<std::size_t>(end));
}

// Frames first to last (first <= last) of a sample of frameCount frames,
// clamped to the sample.
inline void prefetchSampleFrames(const float* frames, std::uint32_t frameCount, double first, double last) {
  if (!(first < last)) return;
  if (first < 0.0) first = 0.0;
  if (!(last < static_cast<double>(frameCount))) last = static_cast<double>(frameCount) - 1.0;
  if (!(first <= last)) return;
  // Interpolation also reads the frame after the last position's.
  std::size_t end = static_cast<std::size_t>(last) + 2;
  if (end > frameCount) end = frameCount;
  prefetchFrames(frames + 2 * static_cast<std::size_t>(first), frames + 2 * end);
}

}  // namespace quor
