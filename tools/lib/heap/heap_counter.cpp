/*
 * Replaces the global operator new and delete, and on glibc without an address or thread sanitizer
 * the malloc family too. The replacements call note(), which adds to a total only while counting
 * is switched on, and then pass the request to the real allocator. The new and delete paths also
 * keep a balance of live blocks, whether or not counting is on. All this state is atomic, because
 * allocations can come from any thread; startCountingHeap() and stopCountingHeap() bracket the
 * code being measured.
 */
#include "heap/heap_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUOR_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUOR_TEST_SANITIZED 1
#endif
#endif

#if defined(__GLIBC__) && !defined(QUOR_TEST_SANITIZED)
// __GLIBC__ is only known once a libc header has been included, so this test must stay below the
// includes. Sanitizers bring their own malloc, which a replacement here would bypass.
#define QUOR_TEST_COUNT_MALLOC 1
extern "C" {
// glibc's own entry points. The replacements at the end forward to them, since calling malloc from
// within malloc would recurse.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
}
#endif

namespace quor::test {
namespace {

// Plain statics with constant initialisation: usable before main and from any thread.
std::atomic<bool> counting{false};
std::atomic<std::int64_t> operations{0};
std::atomic<std::int64_t> liveBlocks{0};

// Must not allocate: it runs inside malloc itself. Where malloc is replaced too, a plain new is
// noted in countedNew() and again in malloc, so a new and delete pair adds 4 instead of 2.
void note() {
  if (counting.load(std::memory_order_relaxed)) operations.fetch_add(1, std::memory_order_relaxed);
}

// malloc(0) may return null, which operator new would take for a failure and abort; one byte gives
// a zero-size request a real address.
void* rawAllocate(std::size_t size) { return std::malloc(size ? size : 1); }

void* rawAllocateAligned(std::size_t size, std::size_t alignment) {
  if (size == 0) size = 1;
#ifdef _WIN32
  return _aligned_malloc(size, alignment);
#else
  void* p = nullptr;
  // posix_memalign refuses alignments below the size of a pointer, so a request for 4 is raised to
  // 8 on a 64-bit system. It reports failure through its return value.
  return posix_memalign(&p, alignment < sizeof(void*) ? sizeof(void*) : alignment, size) == 0 ? p : nullptr;
#endif
}

void rawFreeAligned(void* p) {
#ifdef _WIN32
  // Memory from _aligned_malloc must not reach plain free(), which is why aligned blocks have
  // their own release path.
  _aligned_free(p);
#else
  std::free(p);
#endif
}

void* countedNew(std::size_t size) {
  note();
  void* p = rawAllocate(size);
  // A failed request counts as an operation but never as a live block.
  if (p) liveBlocks.fetch_add(1, std::memory_order_relaxed);
  return p;
}

void* countedNewAligned(std::size_t size, std::size_t alignment) {
  note();
  void* p = rawAllocateAligned(size, alignment);
  if (p) liveBlocks.fetch_add(1, std::memory_order_relaxed);
  return p;
}

void countedDelete(void* p) {
  // Deleting null does nothing and is not counted, so the live balance stays matched to successful
  // allocations.
  if (!p) return;
  note();
  liveBlocks.fetch_sub(1, std::memory_order_relaxed);
  std::free(p);
}

void countedDeleteAligned(void* p) {
  if (!p) return;
  note();
  liveBlocks.fetch_sub(1, std::memory_order_relaxed);
  rawFreeAligned(p);
}

}  // namespace

void startCountingHeap() {
  // Reset before the flag goes up; the other way round, an operation noted in between would be
  // wiped. A second start also discards the total so far, so measurements cannot be nested.
  operations.store(0);
  counting.store(true);
}

std::int64_t stopCountingHeap() {
  counting.store(false);
  return operations.load();
}

std::int64_t liveNewBlocks() { return liveBlocks.load(); }

bool countsMalloc() {
#ifdef QUOR_TEST_COUNT_MALLOC
  return true;
#else
  return false;
#endif
}

}  // namespace quor::test

// The program is built without exceptions, so a failed allocation ends it.
void* operator new(std::size_t size) {
  void* p = quor::test::countedNew(size);
  if (!p) std::abort();
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
// The nothrow forms hand a null result to the caller instead of aborting.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return quor::test::countedNew(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return quor::test::countedNew(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  void* p = quor::test::countedNewAligned(size, static_cast<std::size_t>(alignment));
  if (!p) std::abort();
  return p;
}
void* operator new[](std::size_t size, std::align_val_t alignment) { return operator new(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return quor::test::countedNewAligned(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return quor::test::countedNewAligned(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* p) noexcept { quor::test::countedDelete(p); }
void operator delete[](void* p) noexcept { quor::test::countedDelete(p); }
// The size is not needed: the allocator knows its blocks.
void operator delete(void* p, std::size_t) noexcept { quor::test::countedDelete(p); }
void operator delete[](void* p, std::size_t) noexcept { quor::test::countedDelete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { quor::test::countedDelete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { quor::test::countedDelete(p); }
// The alignment argument only selects this overload, which must pair with the aligned forms of
// new.
void operator delete(void* p, std::align_val_t) noexcept { quor::test::countedDeleteAligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { quor::test::countedDeleteAligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { quor::test::countedDeleteAligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { quor::test::countedDeleteAligned(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  quor::test::countedDeleteAligned(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  quor::test::countedDeleteAligned(p);
}

#ifdef QUOR_TEST_COUNT_MALLOC
extern "C" {
void* malloc(std::size_t size) {
  quor::test::note();
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  quor::test::note();
  return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
  // One operation, whether the block grows, moves or is newly made. The live balance is left
  // alone, as it covers operator new only.
  quor::test::note();
  return __libc_realloc(p, size);
}
void free(void* p) {
  // free(nullptr) is legal and not counted, as in countedDelete().
  if (p) quor::test::note();
  __libc_free(p);
}
}
#endif
