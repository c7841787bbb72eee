#include "platform/files.h"

#include <cstdlib>
#include <cstring>

namespace quor {

void freeFileBytes(FileBytes& bytes) {
  std::free(bytes.data);
  bytes.data = nullptr;
  bytes.size = 0;
}

void copyUtf8Prefix(const char* text, std::size_t length, char* out, int capacity) {
  if (capacity <= 0) return;
  std::size_t count = length < static_cast<std::size_t>(capacity - 1) ? length : static_cast<std::size_t>(capacity - 1);
  // Back off over continuation bytes (10xxxxxx) so the cut lands before a lead byte.
  if (count < length) {
    while (count > 0 && (static_cast<unsigned char>(text[count]) & 0xC0u) == 0x80u) --count;
  }
  std::memcpy(out, text, count);
  out[count] = '\0';
}

}  // namespace quor
