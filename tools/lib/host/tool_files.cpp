/*
 * Opens regular input files and writes outputs through a temporary file that commit renames onto
 * the target. Opened inputs leave their identity in one process-wide list that OutputFile::begin
 * consults, so inputs have to be opened before the outputs are begun. An output goes through
 * begin, write and commit; discard drops an unfinished one and also runs from begin and the
 * destructor. The guard slot follows the temporary file through these steps, so that an interrupt
 * can still remove it.
 */
#include "host/tool_files.h"

#include <cerrno>
#include <cstring>

#include "host/tool_files_os.h"

namespace quor::host {

namespace {

constexpr std::size_t kStreamBufferBytes = std::size_t{1} << 20;

// The inputs this process opened: no output may replace one of them.
std::vector<FileIdentity>& inputs() {
  // Entries are not taken out when an input closes, so its file stays protected until the process
  // ends.
  static std::vector<FileIdentity> list;
  return list;
}

std::string notAFile(const std::string& path, FileKind kind) {
  if (kind == FileKind::kDirectory) return path + " is a folder, not a file";
  return path + " is " + fileKindText(kind) + ", not a regular file";
}

}  // namespace

const char* fileKindText(FileKind kind) {
  switch (kind) {
    case FileKind::kMissing: return "missing";
    case FileKind::kRegular: return "a file";
    case FileKind::kDirectory: return "a folder";
    case FileKind::kPipe: return "a named pipe";
    case FileKind::kDevice: return "a device";
    case FileKind::kBrokenLink: return "a symbolic link to nothing";
    case FileKind::kOther: return "a socket or other special file";
  }
  return "a special file";
}

// Later calls may change errno, so callers take this text before they clean up.
std::string systemErrorText() { return std::strerror(errno); }

bool inspectPath(const std::string& path, FileKind& kind, FileIdentity& identity, std::string& error) {
  return os::inspect(path, kind, identity, error);
}

bool InputFile::open(const std::string& path, std::string& error) {
  close();
  FileKind kind = FileKind::kMissing;
  std::string reason;
  fd_ = os::openForReading(path, kind, identity_, reason);
  if (fd_ < 0) {
    // For these two kinds the system's reason explains the failure; for the others the kind itself
    // is the reason.
    error = kind == FileKind::kMissing || kind == FileKind::kRegular ? "cannot open " + path + ": " + reason
                                                                      : notAFile(path, kind);
    return false;
  }
  inputs().push_back(identity_);
  return true;
}

void InputFile::close() {
  os::closeDescriptor(fd_);
  fd_ = -1;
}

std::int64_t InputFile::read(void* buffer, std::size_t size) { return fd_ < 0 ? -1 : os::readDescriptor(fd_, buffer, size); }

bool InputFile::seek(std::int64_t position) { return fd_ >= 0 && position >= 0 && os::seekDescriptor(fd_, position); }

bool readInputFile(const std::string& path, std::uint64_t limit, const std::string& tooLarge,
                   std::vector<std::uint8_t>& bytes, std::string& error) {
  InputFile file;
  if (!file.open(path, error)) return false;
  if (file.size() > limit) {
    error = path + ": " + tooLarge;
    return false;
  }
  // The size is the one found at opening, so bytes appended since then are not read. A file of
  // exactly `limit` bytes passes the test above.
  bytes.resize(static_cast<std::size_t>(file.size()));
  const std::int64_t got = file.read(bytes.data(), bytes.size());
  if (got < 0) {
    error = "cannot read " + path + ": " + systemErrorText();
    return false;
  }
  // A file that shrank while it was read is read as far as it goes.
  bytes.resize(static_cast<std::size_t>(got));
  return true;
}

bool checkInputFile(const std::string& path, std::string& error) {
  InputFile file;
  // The descriptor closes on return, but the identity stays in the list of inputs.
  return file.open(path, error);
}

bool isInputFile(const FileIdentity& identity) {
  for (const FileIdentity& input : inputs()) {
    // Compares device and index, not names, so a second hard link or another spelling of the path
    // is still recognised.
    if (sameFile(input, identity)) return true;
  }
  return false;
}

bool OutputFile::begin(const std::string& path, Replace replace, std::string& error) {
  // An output still in progress is dropped before its path and flags are overwritten.
  discard();
  path_ = path;
  replace_ = replace == Replace::kAllowed;
  if (path == "-") {
    std::FILE* out = os::standardOutput();
    if (os::isTerminal(out)) {
      error = "standard output is a terminal: send it into a pipe or a file, or name an output file";
      return false;
    }
    FileKind kind = FileKind::kOther;
    FileIdentity identity;
    if (os::inspectStream(out, kind, identity) && kind == FileKind::kRegular && isInputFile(identity)) {
      error = "standard output is one of the inputs: write to another file";
      return false;
    }
    standardOutput_ = true;
    stream_ = out;
    return true;
  }
  FileKind kind = FileKind::kMissing;
  std::string reason;
  if (!inspectPath(path, kind, before_, reason)) {
    error = "cannot write " + path + ": " + reason;
    return false;
  }
  existed_ = kind != FileKind::kMissing;
  if (existed_ && kind != FileKind::kRegular) {
    error = "cannot write " + path + ": it is " + fileKindText(kind) + " (only a regular file is replaced)";
    return false;
  }
  // Replace::kAllowed does not lift this refusal, which is why it is tested on its own before
  // `replace_`.
  if (existed_ && isInputFile(before_)) {
    error = "cannot write " + path + ": it is also an input of this run (write to another file)";
    return false;
  }
  if (existed_ && !replace_) {
    error = path + " exists";
    return false;
  }
  target_ = platformPathFromUtf8(path);
  // Blocks arrive a few kilobytes at a time: one system call per megabyte.
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kStreamBufferBytes);
  // From here to the registration of the temporary file, each way out has to release the
  // interrupts again.
  os::holdInterrupts();
  const FileHandle handle = createFileBeside(target_.c_str(), temporary_);
  if (handle == kNullFile) {
    error = "cannot write " + path + ": " + os::lastErrorText();
    os::releaseInterrupts();
    return false;
  }
  stream_ = os::streamOnHandle(handle);
  if (!stream_) {
    error = "cannot write " + path + ": " + systemErrorText();
    // No stream took over the handle, so it is closed here; discard then removes the file by its
    // name.
    closeFile(handle);
    os::releaseInterrupts();
    discard();
    return false;
  }
  // setvbuf must come before any other use of the stream. The stream works in `buffer_` itself, so
  // the buffer has to outlive fclose; the destructor's discard closes the stream before the
  // members go.
  std::setvbuf(stream_, buffer_.get(), _IOFBF, kStreamBufferBytes);
  guard_ = os::guardTemporary(temporary_, stream_);
  os::releaseInterrupts();
  return true;
}

bool OutputFile::seekable() const { return stream_ && (!standardOutput_ || os::isSeekable(stream_)); }

bool OutputFile::write(const void* data, std::size_t size, std::string& error) {
  if (!stream_) return false;
  // Success means the stream took the bytes; a full disk may show only when the buffer is flushed,
  // at the latest in commit.
  if (size > 0 && std::fwrite(data, 1, size, stream_) != size) {
    error = "cannot write " + (standardOutput_ ? std::string("to standard output") : path_) + ": " + systemErrorText();
    return false;
  }
  return true;
}

bool OutputFile::startWriteBack(std::string& error) {
  if (!stream_ || standardOutput_ || os::startWriteBack(stream_)) return true;
  error = systemErrorText();
  return false;
}

bool OutputFile::commit(std::string& error) {
  if (!stream_) {
    error = "cannot write " + path_ + ": nothing was begun";
    return false;
  }
  if (standardOutput_) {
    // The state is cleared before the flush, so the object is idle whether or not it succeeds.
    // Standard output is flushed but not closed.
    stream_ = nullptr;
    standardOutput_ = false;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      error = "cannot write to standard output: " + systemErrorText();
      return false;
    }
    return true;
  }
  // The stream's error flag stays set, so an earlier failed write stops the commit even if the
  // caller ignored its result.
  const bool failedBefore = std::ferror(stream_) != 0;
  const bool synced = !failedBefore && os::syncStream(stream_);
  // Taken at once, because the guard calls and fclose below may change errno.
  const std::string syncReason = synced ? std::string() : systemErrorText();
  // The name stays remembered, without its stream, until the rename.
  os::holdInterrupts();
  // The slot is exchanged before fclose, so it does not go on naming a stream that is already
  // closed.
  os::releaseTemporary(guard_);
  guard_ = os::guardTemporary(temporary_, nullptr);
  os::releaseInterrupts();
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (!synced || !closed) {
    // An empty syncReason means that only fclose failed, so errno is read now.
    error = "cannot write " + path_ + ": " + (syncReason.empty() ? systemErrorText() : syncReason);
    discard();
    return false;
  }
  // Another program that replaced the target meanwhile keeps its file.
  if (existed_) {
    // A replaced file shows in device or index, an edit in place in size or time. A target deleted
    // meanwhile has the wrong kind and is refused too.
    FileKind kind = FileKind::kMissing;
    FileIdentity now;
    std::string reason;
    if (!inspectPath(path_, kind, now, reason) || kind != FileKind::kRegular || !sameFile(now, before_) ||
        now.size != before_.size || now.modified != before_.modified) {
      error = path_ + " was replaced by another program while this one wrote it: left as it is now, this output dropped";
      discard();
      return false;
    }
  }
  // With kAllowed and no target at begin, `replace_ && existed_` is false: a file that has
  // appeared since makes the rename fail and sets targetExisted, which selects the message.
  bool targetExisted = false;
  // A target that did not exist is taken in one step or not at all.
  if (!os::renameFile(temporary_.c_str(), target_.c_str(), replace_ && existed_, targetExisted)) {
    error = targetExisted ? path_ + " was created by another program while this one wrote it: left as it is, this output dropped"
                          : "cannot write " + path_ + ": " + os::lastErrorText();
    discard();
    return false;
  }
  os::releaseTemporary(guard_);
  guard_ = -1;
  // The temporary name now belongs to nothing; with it cleared, the discard in the destructor has
  // no file to remove.
  temporary_.clear();
  return true;
}

void OutputFile::discard() {
  if (standardOutput_) {
    std::fflush(stdout);
    standardOutput_ = false;
    stream_ = nullptr;
  }
  // The file goes before its name is forgotten, so an interrupt in between
  // still removes it.
  os::holdInterrupts();
  if (stream_) {
    os::releaseTemporary(guard_);
    // As in commit, the slot keeps the name but lets go of the stream before it is closed.
    guard_ = os::guardTemporary(temporary_, nullptr);
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!temporary_.empty()) {
    removeFile(temporary_.c_str());
    temporary_.clear();
  }
  os::releaseTemporary(guard_);
  guard_ = -1;
  os::releaseInterrupts();
}

}  // namespace quor::host
