/*
 * Runs the kit state stream over an already open file, refusing a null handle, and hands back the
 * stream's success result.
 */
#include "session/kit_files.h"

#include "kit/file_byte_stream.h"
#include "kit/state_stream.h"

namespace quor {

bool writeKitToFile(Engine& engine, FileHandle file) {
  if (file == kNullFile) return false;
  FileByteStream stream(file);
  return writeState(engine, &stream);
}

bool readKitFromFile(Engine& engine, FileHandle file) {
  if (file == kNullFile) return false;
  FileByteStream stream(file);
  return readState(engine, &stream);
}

}  // namespace quor
