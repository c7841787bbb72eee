// The C runtime's calloc takes blocks this large from the system directly,
// zero-filled on first touch.
#include <cstdlib>

#include "platform/pages.h"

namespace quor {

void* allocatePages(std::size_t bytes) { return bytes == 0 ? nullptr : std::calloc(bytes, 1); }

void freePages(void* pages, std::size_t) { std::free(pages); }

}  // namespace quor
