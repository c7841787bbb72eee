// Files as the command-line tools open them: inputs that must be regular
// files, and outputs written whole or not at all. Paths are UTF-8 (the
// tools' command line is converted once at start, see tools/tool_main.h);
// on Windows they go to the wide calls.
//
// Inputs are opened without blocking (a named pipe cannot hold a tool in
// open()) and checked to be regular files; each one is remembered, so that
// no output of the same process may replace it.
//
// An output is written to a new temporary file of a unique, short name in
// the target's folder (the one the plug-in's kit save uses), flushed and
// synced, and renamed onto the target in one step. Every failure removes the
// temporary file (also when the process is interrupted by SIGINT, SIGTERM or
// SIGHUP on Linux) and leaves an earlier file of the target's name as it
// was. A target that exists and is no regular file (a folder, a device, a
// named pipe), or that is one of the inputs, is refused. "-" is standard
// output, written as a stream.
//
// [main-thread] Everything here is for a tool's one thread.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"

namespace quor::host {

// What a name refers to.
// kBrokenLink: a symbolic link to nothing, which no output replaces.
enum class FileKind { kMissing, kRegular, kDirectory, kPipe, kDevice, kBrokenLink, kOther };

// The file behind a name: two names with the same device and index are the
// same file; size and time tell whether it changed.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // nanoseconds (Linux) or 100 ns ticks (Windows)
};

inline bool sameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.index == b.index;
}

// What the name `path` refers to (links followed); false with the system's
// reason when that cannot be told (a missing file is kMissing, not false).
bool inspectPath(const std::string& path, FileKind& kind, FileIdentity& identity, std::string& error);

// "a folder", "a named pipe", "a device" ...: for messages.
const char* fileKindText(FileKind kind);

// An input file open for reading.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() { close(); }

  // Opens a regular file; false with a reason that names the path
  // ("cannot open P: No such file or directory", "P is a folder, not a
  // file"). The file is remembered as an input of this process.
  bool open(const std::string& path, std::string& error);
  void close();
  bool isOpen() const { return fd_ >= 0; }

  // Reads up to `size` bytes (fewer only at the end); -1 on an error.
  std::int64_t read(void* buffer, std::size_t size);
  // Moves to `position` from the start; false when it cannot.
  bool seek(std::int64_t position);
  std::uint64_t size() const { return identity_.size; }

 private:
  int fd_ = -1;  // a C runtime descriptor on every platform
  FileIdentity identity_;
};

// Reads the whole regular file at `path` if it holds at most `limit` bytes;
// false with a reason ("cannot open P: ...", "P: tooLarge", "cannot read P: ...").
bool readInputFile(const std::string& path, std::uint64_t limit, const std::string& tooLarge,
                   std::vector<std::uint8_t>& bytes, std::string& error);

// Checks that `path` is a regular file that can be opened, and remembers it
// as an input, for inputs that other code opens itself.
bool checkInputFile(const std::string& path, std::string& error);

// True when `identity` is one of the inputs this process opened.
bool isInputFile(const FileIdentity& identity);

class OutputFile {
 public:
  enum class Replace { kAllowed, kRefused };

  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { discard(); }

  // Starts the output for `path` ("-" = standard output). False with a
  // reason when the target may not be written: it is an input, it exists and
  // is no regular file, it exists and `replace` is kRefused, its folder
  // cannot take the temporary file, or standard output is a terminal.
  bool begin(const std::string& path, Replace replace, std::string& error);
  // The buffered stream to write into (the temporary file or standard
  // output); null before begin().
  std::FILE* stream() const { return stream_; }
  bool toStandardOutput() const { return standardOutput_; }
  // Whether the stream can seek back (a file, or standard output sent to a
  // file); a pipe cannot.
  bool seekable() const;
  // Writes bytes to the stream; false with the system's reason.
  bool write(const void* data, std::size_t size, std::string& error);
  // Asks the system to start putting what has been written to the stream so
  // far (its buffer flushed first) on the disk now, without waiting for it,
  // so that commit's sync has little left to wait for. Nothing happens
  // where the system offers no such call, or for standard output. False
  // with the system's reason when the flush fails (a full disk).
  bool startWriteBack(std::string& error);
  // Flushes and syncs the temporary file and renames it onto the target (or
  // flushes standard output). False with a reason when any of it fails, or
  // when the target was replaced by another program since begin(); the
  // temporary file is then removed and the target left as it is.
  bool commit(std::string& error);
  // Closes and removes the temporary file (nothing happens to the target).
  void discard();

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  PathString temporary_;
  PathString target_;
  std::FILE* stream_ = nullptr;
  // The stream's buffer while it is open: not cleared first, since the
  // stream writes every byte of it before it reads any.
  std::unique_ptr<char[]> buffer_;
  bool standardOutput_ = false;
  bool replace_ = true;
  bool existed_ = false;
  FileIdentity before_;
  int guard_ = -1;  // the slot of the temporary's name for the interrupt handler
};

// The system's text for the last C runtime error (errno).
std::string systemErrorText();

}  // namespace quor::host
