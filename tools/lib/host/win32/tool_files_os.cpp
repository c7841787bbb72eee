// Windows side of the tools' files: wide Win32 calls for every name, C
// runtime descriptors and streams over the Win32 handles.
#include "host/tool_files_os.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <io.h>

#include "platform/text.h"
#include "platform/win32/win32_api.h"

namespace quor::host::os {

namespace {

// Answers questions about files and opens, reads, syncs and renames them, on names, descriptors or
// C streams. Names go through widePath() to Win32 calls; openAndInspect() is the common way in for
// openForReading() and inspect(), and inspectStream() classifies an already open stream by the
// same two helpers. A failing Win32 call parks its code in this variable, and lastErrorText()
// takes it out once, so the text has to be fetched right after the failure. A second shared state,
// the guard slots near the end, remembers temporary files to delete when the tool fails.
win32::DWORD lastError = 0;  // of the last failed Win32 call here; 0 = see errno

std::u16string widePath(const std::string& path) { return utf8ToUtf16(path); }

// `information` is null when the handle is no disk file or the query failed. A disk handle without
// it counts as a regular file, since only the attributes can tell a folder.
FileKind kindOfHandle(win32::HANDLE handle, const win32::BY_HANDLE_FILE_INFORMATION* information) {
  const win32::DWORD type = win32::GetFileType(handle);
  if (type == win32::FILE_TYPE_PIPE) return FileKind::kPipe;
  if (type == win32::FILE_TYPE_CHAR) return FileKind::kDevice;
  if (type != win32::FILE_TYPE_DISK) return FileKind::kOther;
  if (information && (information->dwFileAttributes & win32::FILE_ATTRIBUTE_DIRECTORY)) return FileKind::kDirectory;
  return FileKind::kRegular;
}

// Volume serial and file index together name the file itself, whatever path led to it. Win32
// delivers the 64-bit values as two 32-bit halves: a size with high half 1 and low half 0 is
// 4294967296 bytes. `modified` stays in FILETIME ticks of 100 ns.
FileIdentity identityOf(const win32::BY_HANDLE_FILE_INFORMATION& information) {
  FileIdentity identity;
  identity.device = information.dwVolumeSerialNumber;
  identity.index = (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  identity.size = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
  identity.modified = static_cast<std::int64_t>((static_cast<std::uint64_t>(information.ftLastWriteTime.dwHighDateTime) << 32) |
                                                information.ftLastWriteTime.dwLowDateTime);
  return identity;
}

// Opens the name with the given access (0: only to ask about it) and tells
// what it is; the handle stays open for the caller when `keep` is set.
win32::HANDLE openAndInspect(const std::string& path, win32::DWORD access, FileKind& kind, FileIdentity& identity,
                             bool& missing) {
  missing = false;
  const std::u16string wide = widePath(path);
  // Sharing all three ways keeps this handle from blocking other programs that read, write or
  // delete the file meanwhile. FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder
  // at all.
  win32::HANDLE handle = win32::CreateFileW(
      wide.c_str(), access, win32::FILE_SHARE_READ | win32::FILE_SHARE_WRITE | win32::FILE_SHARE_DELETE, nullptr,
      win32::OPEN_EXISTING, win32::FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == win32::invalidHandleValue()) {
    // Fetched before anything else, because another Win32 call may overwrite the thread's error
    // code.
    lastError = win32::GetLastError();
    missing = lastError == win32::ERROR_FILE_NOT_FOUND || lastError == win32::ERROR_PATH_NOT_FOUND;
    return handle;
  }
  win32::BY_HANDLE_FILE_INFORMATION information{};
  const bool known = win32::GetFileType(handle) == win32::FILE_TYPE_DISK &&
                     win32::GetFileInformationByHandle(handle, &information) != 0;
  kind = kindOfHandle(handle, known ? &information : nullptr);
  identity = known ? identityOf(information) : FileIdentity{};
  return handle;
}

}  // namespace

// Returns a descriptor only for a regular file. On -1 look at `kind` as well as `error`: folders,
// pipes and devices leave `error` untouched, while a failed open that is no folder gives kMissing
// with the reason in `error`, even when access was denied.
int openForReading(const std::string& path, FileKind& kind, FileIdentity& identity, std::string& error) {
  bool missing = false;
  win32::HANDLE handle = openAndInspect(path, win32::GENERIC_READ, kind, identity, missing);
  if (handle == win32::invalidHandleValue()) {
    kind = FileKind::kMissing;
    // A folder cannot be opened for reading here; say what it is.
    const win32::DWORD attributes = win32::GetFileAttributesW(widePath(path).c_str());
    if (attributes != win32::INVALID_FILE_ATTRIBUTES && (attributes & win32::FILE_ATTRIBUTE_DIRECTORY)) {
      kind = FileKind::kDirectory;
      return -1;
    }
    // Still reports the failed open, because openAndInspect() stored its code before the attribute
    // query ran.
    error = lastErrorText();
    return -1;
  }
  if (kind != FileKind::kRegular) {
    win32::CloseHandle(handle);
    return -1;
  }
  // On success the descriptor owns the handle, and closing it closes both; on failure the handle
  // is still ours to close. _O_BINARY stops the runtime from translating line ends and from taking
  // Ctrl+Z as the end of the file.
  const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    lastError = 0;
    error = lastErrorText();
    win32::CloseHandle(handle);
  }
  return fd;
}

// A name that does not exist is an answer, not an error: true with kMissing and an empty identity.
// Access 0 asks for attributes only, so no right to read the contents is needed.
bool inspect(const std::string& path, FileKind& kind, FileIdentity& identity, std::string& error) {
  bool missing = false;
  win32::HANDLE handle = openAndInspect(path, 0, kind, identity, missing);
  if (handle == win32::invalidHandleValue()) {
    if (missing) {
      kind = FileKind::kMissing;
      identity = {};
      return true;
    }
    error = lastErrorText();
    return false;
  }
  win32::CloseHandle(handle);
  return true;
}

// Reads until `size` bytes are in or the file ends, so a smaller result means end of file. _read
// reports its count as an int, hence pieces of at most 1 GiB: 2.5 GiB goes as 1, 1 and 0.5. An
// error part way returns -1 and drops the count so far.
std::int64_t readDescriptor(int fd, void* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const std::size_t chunk = size - done < (1u << 30) ? size - done : (1u << 30);
    const int count = ::_read(fd, static_cast<char*>(buffer) + done, static_cast<unsigned>(chunk));
    if (count < 0) return -1;
    if (count == 0) break;
    done += static_cast<std::size_t>(count);
  }
  return static_cast<std::int64_t>(done);
}

bool seekDescriptor(int fd, std::int64_t position) { return ::_lseeki64(fd, position, SEEK_SET) == position; }

void closeDescriptor(int fd) {
  if (fd >= 0) ::_close(fd);
}

// Ownership moves up in layers, handle to descriptor to stream, so fclose() on the result closes
// all three. When _fdopen fails, closing the descriptor closes the handle with it.
std::FILE* streamOnHandle(FileHandle handle) {
  const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) return nullptr;
  std::FILE* stream = ::_fdopen(fd, "wb");
  if (!stream) ::_close(fd);
  return stream;
}

// The order matters: fflush() hands the C buffer to Windows, then _commit() makes Windows write it
// to the disk.
bool syncStream(std::FILE* stream) {
  lastError = 0;
  return std::fflush(stream) == 0 && ::_commit(::_fileno(stream)) == 0;
}

// Windows writes back on its own schedule; commit's _commit waits for it.
bool startWriteBack(std::FILE*) { return true; }

bool renameFile(const PathChar* from, const PathChar* to, bool replace, bool& targetExisted) {
  targetExisted = false;
  const win32::DWORD flags = win32::MOVEFILE_WRITE_THROUGH | (replace ? win32::MOVEFILE_REPLACE_EXISTING : 0);
  if (win32::MoveFileExW(from, to, flags) != 0) return true;
  lastError = win32::GetLastError();
  // Lets a caller who forbade replacing tell a name already taken from a real failure; with
  // `replace` set it stays false.
  targetExisted = !replace && (lastError == win32::ERROR_ALREADY_EXISTS || lastError == win32::ERROR_FILE_EXISTS);
  return false;
}

// In text mode the runtime would write every byte 0x0A as 0x0D 0x0A and spoil binary output.
std::FILE* standardOutput() {
  ::_setmode(::_fileno(stdout), _O_BINARY);
  return stdout;
}

bool isTerminal(std::FILE* stream) { return ::_isatty(::_fileno(stream)) != 0; }

// Moving by 0 from the current position tests seeking without disturbing the stream.
bool isSeekable(std::FILE* stream) {
  const auto handle = reinterpret_cast<win32::HANDLE>(::_get_osfhandle(::_fileno(stream)));
  return win32::GetFileType(handle) == win32::FILE_TYPE_DISK && ::_lseeki64(::_fileno(stream), 0, SEEK_CUR) >= 0;
}

// The handle still belongs to the stream, so it is not closed here.
bool inspectStream(std::FILE* stream, FileKind& kind, FileIdentity& identity) {
  const auto handle = reinterpret_cast<win32::HANDLE>(::_get_osfhandle(::_fileno(stream)));
  if (handle == win32::invalidHandleValue()) return false;
  win32::BY_HANDLE_FILE_INFORMATION information{};
  const bool known = win32::GetFileType(handle) == win32::FILE_TYPE_DISK &&
                     win32::GetFileInformationByHandle(handle, &information) != 0;
  kind = kindOfHandle(handle, known ? &information : nullptr);
  identity = known ? identityOf(information) : FileIdentity{};
  return true;
}

std::string lastErrorText() {
  const win32::DWORD code = lastError ? lastError : win32::GetLastError();
  lastError = 0;
  if (code == 0) return std::strerror(errno);
  switch (code) {
    case win32::ERROR_FILE_NOT_FOUND:
    case win32::ERROR_PATH_NOT_FOUND: return "No such file or directory";
    case win32::ERROR_ACCESS_DENIED: return "Permission denied";
    case win32::ERROR_SHARING_VIOLATION: return "the file is in use by another program";
    case win32::ERROR_HANDLE_DISK_FULL:
    case win32::ERROR_DISK_FULL: return "No space left on device";
    case win32::ERROR_FILE_EXISTS:
    case win32::ERROR_ALREADY_EXISTS: return "File exists";
    case win32::ERROR_FILENAME_EXCED_RANGE: return "File name too long";
    default: return "Windows error " + std::to_string(code);
  }
}

// A Windows tool ended from outside (Ctrl+C, the task manager) leaves its
// temporary file; the next save or tool run in that folder removes it once
// it is a day old. A failure inside the tool removes it here.
constexpr int kGuardSlots = 4;
// Parallel arrays, one entry per slot. Only guardedUsed tells whether an entry counts; a released
// slot keeps its old name and stream until reused.
PathString guardedNames[kGuardSlots];
std::FILE* guardedStreams[kGuardSlots];
bool guardedUsed[kGuardSlots];

// Returns the slot for releaseTemporary(), or -1 when all four are taken; the file is then not
// tracked, and releasing -1 does nothing.
int guardTemporary(const PathString& path, std::FILE* stream) {
  for (int i = 0; i < kGuardSlots; ++i) {
    if (guardedUsed[i]) continue;
    guardedNames[i] = path;
    guardedStreams[i] = stream;
    guardedUsed[i] = true;
    return i;
  }
  return -1;
}

void releaseTemporary(int slot) {
  if (slot >= 0 && slot < kGuardSlots) guardedUsed[slot] = false;
}

void removeGuardedTemporaries() {
  for (int i = 0; i < kGuardSlots; ++i) {
    if (!guardedUsed[i]) continue;
    // Closed first, since Windows normally refuses to delete a file that is still open. A slot
    // must therefore be released once its owner closes the stream, or it would be closed twice.
    if (guardedStreams[i]) std::fclose(guardedStreams[i]);
    win32::DeleteFileW(guardedNames[i].c_str());
    guardedUsed[i] = false;
  }
}

void holdInterrupts() {}
void releaseInterrupts() {}

void prepareProcess() { win32::SetConsoleOutputCP(win32::CP_UTF8); }

}  // namespace quor::host::os
