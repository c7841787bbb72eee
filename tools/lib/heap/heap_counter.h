// Counts the heap operations of the whole test program: a program that
// links quor_heap_counter and calls these replaces the global operator new
// and delete (and, on glibc without a sanitizer, malloc, calloc, realloc and
// free).
#pragma once
#include <cstdint>

namespace quor::test {

// Allocations and frees made from now on, on any thread, are counted.
void startCountingHeap();
// Stops counting; returns how many allocations and frees were made meanwhile.
std::int64_t stopCountingHeap();
// Blocks handed out by operator new and not yet deleted, since the program started.
std::int64_t liveNewBlocks();
// True when malloc and free are counted too.
bool countsMalloc();

}  // namespace quor::test
