// POSIX file services: descriptors, UTF-8 paths.
#include "platform/files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace quor {

FileHandle openFileForReading(const PathChar* path, bool* notRegular) {
  if (notRegular) *notRegular = false;
  if (!path) return kNullFile;
  // Opened without waiting, since opening a named pipe waits for a writer
  // (and a device may wait too); anything but a regular file is closed
  // again before it is read.
  int fd;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return kNullFile;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    const bool known = ::fstat(fd, &status) == 0;
    if (notRegular) *notRegular = known;
    ::close(fd);
    errno = known && S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    return kNullFile;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return kNullFile;
  }
  return fd;
}

FileHandle createFileForWriting(const PathChar* path) {
  if (!path) return kNullFile;
  int fd;
  do {
    fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? kNullFile : fd;
}

PathString platformPathFromUtf8(std::string_view utf8) { return PathString(utf8); }

namespace {

// The folder part of a path, with its final '/'; empty for a bare name.
std::string folderOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? std::string(path, static_cast<std::size_t>(slash - path + 1)) : std::string();
}

// The temporary files of createFileBeside: ".quor-save-PID-N.tmp".
constexpr char kTemporaryPrefix[] = ".quor-save-";
constexpr char kTemporarySuffix[] = ".tmp";
// A temporary file older than this was left by a save that was killed: the
// file being written by a save in progress is always newer.
constexpr time_t kStaleSeconds = 24 * 60 * 60;

bool isTemporaryName(const char* name) {
  const std::size_t prefix = sizeof kTemporaryPrefix - 1;
  const std::size_t suffix = sizeof kTemporarySuffix - 1;
  const std::size_t length = std::strlen(name);
  if (length <= prefix + suffix || std::strncmp(name, kTemporaryPrefix, prefix) != 0 ||
      std::strcmp(name + length - suffix, kTemporarySuffix) != 0) {
    return false;
  }
  int dashes = 0;
  for (std::size_t i = prefix; i < length - suffix; ++i) {
    if (name[i] == '-') {
      ++dashes;
    } else if (name[i] < '0' || name[i] > '9') {
      return false;
    }
  }
  return dashes == 1;
}

// Removes the regular files of the temporary pattern in `folder` that are
// older than a day; anything that cannot be read or removed stays.
void removeStaleTemporaries(const std::string& folder) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  const time_t now = ::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    if (!isTemporaryName(entry->d_name)) continue;
    struct stat info {};
    if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    if (now - info.st_mtime < kStaleSeconds) continue;
    ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

}  // namespace

FileHandle createFileBeside(const PathChar* target, PathString& created) {
  if (!target || !*target) return kNullFile;
  if (::access(target, F_OK) == 0 && ::access(target, W_OK) != 0) return kNullFile;
  // A replaced file keeps its permission bits.
  struct stat existing {};
  const bool replacing = ::stat(target, &existing) == 0 && S_ISREG(existing.st_mode);
  // A short name of our own rather than one built from the target's, which
  // could pass the file system's name limit.
  const std::string folder = folderOf(target);
  removeStaleTemporaries(folder);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = folder + kTemporaryPrefix + std::to_string(::getpid()) + "-" + std::to_string(attempt) + kTemporarySuffix;
    int fd;
    do {
      fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      if (replacing) ::fchmod(fd, existing.st_mode & 07777);
      created = std::move(name);
      return fd;
    }
    if (errno != EEXIST) break;
  }
  return kNullFile;
}

bool flushFile(FileHandle file) {
  int result;
  do {
    result = ::fsync(file);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

bool replaceFile(const PathChar* source, const PathChar* target) {
  if (!source || !target || ::rename(source, target) != 0) return false;
  // The new name is durable once the folder itself is flushed; a folder that
  // cannot be opened or flushed still holds the complete file.
  const std::string folder = folderOf(target);
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

bool removeFile(const PathChar* path) { return path && ::unlink(path) == 0; }

void closeFile(FileHandle file) {
  if (file != kNullFile) ::close(file);
}

// Like ReadFile on a disk file: keeps reading until the request is complete,
// the file ends or an error occurs.
bool readFromFile(FileHandle file, void* buffer, std::uint32_t size, std::uint32_t* moved) {
  std::uint32_t done = 0;
  bool ok = true;
  while (done < size) {
    const ssize_t count = ::read(file, static_cast<char*>(buffer) + done, size - done);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      ok = false;
      break;
    }
    if (count == 0) break;
    done += static_cast<std::uint32_t>(count);
  }
  if (moved) *moved = done;
  return ok;
}

bool writeToFile(FileHandle file, const void* buffer, std::uint32_t size, std::uint32_t* moved) {
  std::uint32_t done = 0;
  bool ok = true;
  while (done < size) {
    const ssize_t count = ::write(file, static_cast<const char*>(buffer) + done, size - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::uint32_t>(count);
  }
  if (moved) *moved = done;
  return ok;
}

bool seekFile(FileHandle file, std::int64_t distance, int mode, std::int64_t* position) {
  static_assert(SEEK_SET == 0 && SEEK_CUR == 1 && SEEK_END == 2);
  const off_t result = ::lseek(file, static_cast<off_t>(distance), mode);
  if (result < 0) return false;
  if (position) *position = static_cast<std::int64_t>(result);
  return true;
}

std::uint64_t fileSize(FileHandle file) {
  struct stat info {};
  return ::fstat(file, &info) == 0 && info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

void pathFileNameUtf8(const PathChar* path, char* name, int capacity) {
  const char* start = path;
  for (const char* c = path; *c; ++c) {
    if (*c == '/' || *c == '\\') start = c + 1;
  }
  copyUtf8Prefix(start, std::strlen(start), name, capacity);
}

}  // namespace quor
