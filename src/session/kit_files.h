// Kit files: the state stream written to and read from an open file, for the
// session's kit load and save. [ui-thread]
#pragma once
#include "engine/engine.h"
#include "platform/files.h"

namespace quor {

// [ui-thread] Writes the whole state at the file's position; false when any
// write fails. The file stays open.
bool writeKitToFile(Engine& engine, FileHandle file);
// [ui-thread] Reads a whole state from the file and commits it; false (and
// nothing changed) when it is refused. The file stays open.
bool readKitFromFile(Engine& engine, FileHandle file);

}  // namespace quor
