// Large zero-filled buffers whose pages the system provides on first touch:
// a buffer that is never written costs no memory and no zeroing, however
// large it is (a delay line sized for its longest time).
#pragma once
#include <cstddef>

namespace quor {

// [ui-thread] `bytes` zero bytes, or nullptr when the system has no room.
void* allocatePages(std::size_t bytes);
// [ui-thread] Returns a buffer from allocatePages of that size; nullptr is fine.
void freePages(void* pages, std::size_t bytes);

}  // namespace quor
