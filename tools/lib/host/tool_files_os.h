// What tool_files needs of the operating system; tool_files.cpp builds the
// tools' rules on it. [main-thread]
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "host/tool_files.h"
#include "platform/files.h"

namespace quor::host::os {

// Opens `path` for reading without blocking and reports what the open
// descriptor refers to; a descriptor is returned only for a regular file
// (else -1, with `kind` telling why, or the system's reason in `error`).
int openForReading(const std::string& path, FileKind& kind, FileIdentity& identity, std::string& error);
// What the name refers to without reading it; false with a reason when that
// cannot be told.
bool inspect(const std::string& path, FileKind& kind, FileIdentity& identity, std::string& error);
std::int64_t readDescriptor(int fd, void* buffer, std::size_t size);
bool seekDescriptor(int fd, std::int64_t position);
void closeDescriptor(int fd);

// A buffered stream that owns the platform's handle; null when it cannot be made.
std::FILE* streamOnHandle(FileHandle handle);
// Flushes the stream and pushes the file's data to the disk.
bool syncStream(std::FILE* stream);
// Flushes the stream and starts writing the file's data to the disk,
// without waiting (Linux); does nothing where there is no such call. False
// (errno set) when the flush fails.
bool startWriteBack(std::FILE* stream);
// Renames within one folder; with `replace` false an existing target makes
// it fail (in one step, so two writers cannot both take the name).
bool renameFile(const PathChar* from, const PathChar* to, bool replace, bool& targetExisted);
// Standard output, in binary mode.
std::FILE* standardOutput();
bool isTerminal(std::FILE* stream);
bool isSeekable(std::FILE* stream);
// What the standard output refers to.
bool inspectStream(std::FILE* stream, FileKind& kind, FileIdentity& identity);
// The reason of the last failed call above or of the platform's file calls.
std::string lastErrorText();

// Remembers a temporary file and its stream until releaseTemporary, so that
// it is removed when the process is interrupted (Linux: SIGINT, SIGTERM,
// SIGHUP) or stopped by a failure (removeGuardedTemporaries); returns a slot
// number, -1 when all are taken.
int guardTemporary(const PathString& path, std::FILE* stream);
void releaseTemporary(int slot);
// Closes and removes every remembered temporary file.
void removeGuardedTemporaries();
// Holds back the interrupts that remove temporary files (Linux: SIGINT,
// SIGTERM, SIGHUP) while a temporary file is made and remembered, so that
// none lands between the two; one arriving meanwhile is handled at release.
void holdInterrupts();
void releaseInterrupts();

// Once at a tool's start: failed writes are reported instead of ending the
// process (SIGPIPE on a closed pipe, SIGXFSZ past the file size limit).
void prepareProcess();

}  // namespace quor::host::os
