// File services that differ per operating system: paths, handles, and the
// few calls the kit streams and the sample loader make. Windows paths are
// UTF-16 and go to the wide Win32 calls; Linux paths are UTF-8 bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quor {

#if defined(_WIN32)
using PathChar = char16_t;
using FileHandle = void*;  // a Win32 file handle
inline constexpr FileHandle kNullFile = nullptr;
#else
using PathChar = char;
using FileHandle = int;  // a POSIX descriptor
inline constexpr FileHandle kNullFile = -1;
#endif

using PathString = std::basic_string<PathChar>;

// [any-thread] A UTF-8 path (as the editor's dialogs and drops give it) in
// the form the file calls take: UTF-16 on Windows, the bytes on Linux.
PathString platformPathFromUtf8(std::string_view utf8);

// [ui-thread] Opens an existing regular file for reading (others may read it
// too); kNullFile on failure. A named pipe, a device, a socket or a folder
// is refused without waiting for it, and `notRegular` (when given) then
// says so.
FileHandle openFileForReading(const PathChar* path, bool* notRegular = nullptr);
// [ui-thread] Creates or replaces a file for writing; kNullFile on failure.
FileHandle createFileForWriting(const PathChar* path);
// Safe replacement of a file: write the new contents to a temporary file in
// the target's folder (createFileBeside), flush it, close it and then put it
// in the target's place in one step (replaceFile); on any failure remove the
// temporary file. The target is never seen half-written, and an earlier file
// of that name survives every failure.
//
// [ui-thread] Creates a new, empty file with a unique name in the folder of
// `target`, open for writing; its path goes to
// `created`. kNullFile (and no file) when the folder cannot take it, or when
// the target exists but may not be written, as opening it for writing would
// fail.
FileHandle createFileBeside(const PathChar* target, PathString& created);
// [ui-thread] Pushes the file's written data to the disk.
bool flushFile(FileHandle file);
// [ui-thread] Puts `source` in the place of `target` (both in one folder),
// replacing an existing target in one step. False leaves both as they were.
bool replaceFile(const PathChar* source, const PathChar* target);
// [ui-thread] Deletes a file; false when it could not.
bool removeFile(const PathChar* path);

// [ui-thread] Closes the handle; kNullFile is ignored.
void closeFile(FileHandle file);

// [ui-thread] One transfer at the current position. The count moved is
// stored in every case (0 when nothing moved); at the end of a file a read
// succeeds with 0 bytes. A failure may still report bytes moved before it.
bool readFromFile(FileHandle file, void* buffer, std::uint32_t size, std::uint32_t* moved);
bool writeToFile(FileHandle file, const void* buffer, std::uint32_t size, std::uint32_t* moved);
// [ui-thread] Moves the position; mode 0, 1, 2 = from the start, the current
// position, the end. The new position goes to `position` when it is not null.
bool seekFile(FileHandle file, std::int64_t distance, int mode, std::int64_t* position);

// [ui-thread] The file's size in bytes; 0 when it cannot be determined.
std::uint64_t fileSize(FileHandle file);

enum class FileReadResult { kOk, kOpenFailed, kNotRegularFile, kSizeRefused, kNoMemory, kShortRead };

struct FileBytes {
  std::uint8_t* data;  // owned; release with freeFileBytes
  std::size_t size;
};

// [ui-thread] Reads a whole file into memory when its size lies within
// [minSize, maxSize] (a size that cannot be determined counts as 0). The
// file is closed on every path; bytes are returned only with kOk.
FileReadResult readWholeFile(const PathChar* path, std::uint64_t minSize, std::uint64_t maxSize, FileBytes* bytes);
void freeFileBytes(FileBytes& bytes);

// [any-thread] The last path component (after the last '/' or '\', the whole
// path when there is neither) as zero-terminated UTF-8 of at most
// capacity - 1 bytes, cut at a character boundary.
void pathFileNameUtf8(const PathChar* path, char* name, int capacity);

// [any-thread] Copies at most capacity - 1 bytes of UTF-8 text and a zero,
// never ending inside a multi-byte character.
void copyUtf8Prefix(const char* text, std::size_t length, char* out, int capacity);

}  // namespace quor
