/*
 * Loads a whole file into one heap block within the caller's size bounds, and cuts UTF-8 text to
 * fit a buffer. The block passes to the caller only on kOk, to be released with freeFileBytes.
 * Every refusal leaves the data null and the size 0.
 */
#include "platform/files.h"

#include <cstdlib>
#include <cstring>

namespace quor {

FileReadResult readWholeFile(const PathChar* path, std::uint64_t minSize, std::uint64_t maxSize, FileBytes* bytes) {
  bytes->data = nullptr;
  bytes->size = 0;
  bool notRegular = false;
  const FileHandle file = openFileForReading(path, &notRegular);
  if (file == kNullFile) return notRegular ? FileReadResult::kNotRegularFile : FileReadResult::kOpenFailed;
  const std::uint64_t size = fileSize(file);
  if (size < minSize || size > maxSize || size > 0xFFFFFFFFu) {
    closeFile(file);
    return FileReadResult::kSizeRefused;
  }
  // malloc(0) may return null, which would make an empty file look like kNoMemory.
  auto* data = static_cast<std::uint8_t*>(std::malloc(size > 0 ? size : 1));
  if (!data) {
    closeFile(file);
    return FileReadResult::kNoMemory;
  }
  std::uint32_t read = 0;
  const bool ok = readFromFile(file, data, static_cast<std::uint32_t>(size), &read);
  closeFile(file);
  if (!ok || read != size) {
    std::free(data);
    return FileReadResult::kShortRead;
  }
  bytes->data = data;
  bytes->size = static_cast<std::size_t>(size);
  return FileReadResult::kOk;
}

void freeFileBytes(FileBytes& bytes) {
  std::free(bytes.data);
  bytes.data = nullptr;
  bytes.size = 0;
}

// With capacity 3, the bytes 61 C3 A9 are first cut at 2, then at 1, because A9 continues C3.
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
