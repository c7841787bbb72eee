// POSIX side of the tools' files: descriptors, stat, rename, signals.
#include "host/tool_files_os.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quor::host::os {

namespace {

FileKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kDirectory;
  if (S_ISFIFO(mode)) return FileKind::kPipe;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::kDevice;
  return FileKind::kOther;
}

FileIdentity identityOf(const struct stat& info) {
  FileIdentity identity;
  identity.device = static_cast<std::uint64_t>(info.st_dev);
  identity.index = static_cast<std::uint64_t>(info.st_ino);
  identity.size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  identity.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  return identity;
}

// The folder of a path, for syncing it after a rename.
std::string folderOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  if (!slash) return ".";
  return slash == path ? std::string("/") : std::string(path, static_cast<std::size_t>(slash - path));
}

void syncFolderOf(const char* path) {
  const int dir = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

// Names the interrupt handler removes: written before the slot is marked
// used, read only by the handler (unlink is async-signal-safe).
constexpr int kGuardSlots = 4;
char guardedNames[kGuardSlots][PATH_MAX];
std::FILE* guardedStreams[kGuardSlots];
std::atomic<int> guardedUsed[kGuardSlots];

extern "C" void removeGuardedAndExit(int signal) {
  for (int i = 0; i < kGuardSlots; ++i) {
    if (guardedUsed[i].load() != 0) ::unlink(guardedNames[i]);
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

int openForReading(const std::string& path, FileKind& kind, FileIdentity& identity, std::string& error) {
  // Look before opening: opening a device can have effects of its own.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    kind = FileKind::kMissing;
    error = std::strerror(errno);
    return -1;
  }
  kind = kindOf(info.st_mode);
  if (kind != FileKind::kRegular) return -1;
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  // The name may have been replaced between the two looks: the descriptor decides.
  if (::fstat(fd, &info) != 0) {
    error = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  kind = kindOf(info.st_mode);
  if (kind != FileKind::kRegular) {
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  identity = identityOf(info);
  return fd;
}

bool inspect(const std::string& path, FileKind& kind, FileIdentity& identity, std::string& error) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) {
      // The name itself may still be taken, by a link whose target is gone.
      kind = ::lstat(path.c_str(), &info) == 0 ? FileKind::kBrokenLink : FileKind::kMissing;
      identity = {};
      return true;
    }
    error = std::strerror(errno);
    return false;
  }
  kind = kindOf(info.st_mode);
  identity = identityOf(info);
  return true;
}

std::int64_t readDescriptor(int fd, void* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t count = ::read(fd, static_cast<char*>(buffer) + done, size - done);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return -1;
    if (count == 0) break;
    done += static_cast<std::size_t>(count);
  }
  return static_cast<std::int64_t>(done);
}

bool seekDescriptor(int fd, std::int64_t position) {
  return ::lseek(fd, static_cast<off_t>(position), SEEK_SET) == static_cast<off_t>(position);
}

void closeDescriptor(int fd) {
  if (fd >= 0) ::close(fd);
}

std::FILE* streamOnHandle(FileHandle handle) { return ::fdopen(handle, "wb"); }

bool syncStream(std::FILE* stream) {
  if (std::fflush(stream) != 0) return false;
  int result;
  do {
    result = ::fsync(::fileno(stream));
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

bool startWriteBack(std::FILE* stream) {
  if (std::fflush(stream) != 0) return false;
  // From the start to the end of the file; pages already under way or
  // clean are skipped, so calling it again costs little. A hint: its own
  // failure is no failure of the output.
  ::sync_file_range(::fileno(stream), 0, 0, SYNC_FILE_RANGE_WRITE);
  return true;
}

bool renameFile(const PathChar* from, const PathChar* to, bool replace, bool& targetExisted) {
  targetExisted = false;
  if (replace) {
    if (::rename(from, to) != 0) return false;
  } else if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) {
      targetExisted = true;
      return false;
    }
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename: a hard link fails in one
    // step just as well when the name is taken.
    if (::link(from, to) != 0) {
      targetExisted = errno == EEXIST;
      return false;
    }
    ::unlink(from);
  }
  syncFolderOf(to);
  return true;
}

std::FILE* standardOutput() { return stdout; }

bool isTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) != 0; }

bool isSeekable(std::FILE* stream) { return ::lseek(::fileno(stream), 0, SEEK_CUR) >= 0; }

bool inspectStream(std::FILE* stream, FileKind& kind, FileIdentity& identity) {
  struct stat info {};
  if (::fstat(::fileno(stream), &info) != 0) return false;
  kind = kindOf(info.st_mode);
  identity = identityOf(info);
  return true;
}

std::string lastErrorText() { return std::strerror(errno); }

int guardTemporary(const PathString& path, std::FILE* stream) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kGuardSlots; ++i) {
    if (guardedUsed[i].load() != 0) continue;
    std::memcpy(guardedNames[i], path.c_str(), path.size() + 1);
    guardedStreams[i] = stream;
    guardedUsed[i].store(1);
    return i;
  }
  return -1;
}

void releaseTemporary(int slot) {
  if (slot >= 0 && slot < kGuardSlots) guardedUsed[slot].store(0);
}

void removeGuardedTemporaries() {
  for (int i = 0; i < kGuardSlots; ++i) {
    if (guardedUsed[i].load() == 0) continue;
    if (guardedStreams[i]) std::fclose(guardedStreams[i]);
    ::unlink(guardedNames[i]);
    guardedUsed[i].store(0);
  }
}

namespace {

sigset_t interruptSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  return signals;
}

}  // namespace

void holdInterrupts() {
  const sigset_t signals = interruptSignals();
  ::sigprocmask(SIG_BLOCK, &signals, nullptr);
}

void releaseInterrupts() {
  const sigset_t signals = interruptSignals();
  ::sigprocmask(SIG_UNBLOCK, &signals, nullptr);
}

void prepareProcess() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = removeGuardedAndExit;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction previous {};
    // A signal the caller ignores stays ignored (nohup, background jobs).
    if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

}  // namespace quor::host::os
