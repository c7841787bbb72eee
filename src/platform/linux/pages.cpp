// Zero pages straight from the kernel: an anonymous mapping is zero-filled
// page by page on first touch, where calloc may hand back heap memory that it
// clears in full first.
#include "platform/pages.h"

#include <sys/mman.h>

namespace quor {

void* allocatePages(std::size_t bytes) {
  if (bytes == 0) return nullptr;
  void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return pages == MAP_FAILED ? nullptr : pages;
}

void freePages(void* pages, std::size_t bytes) {
  if (pages) munmap(pages, bytes);
}

}  // namespace quor
