// Win32 file services: file handles, UTF-16 paths.
#include "platform/files.h"

#include <cstdlib>
#include <string>

#include "platform/text.h"
#include "platform/win32/win32_api.h"

namespace quor {

namespace {

constexpr int kMaxNameUnits = 256;

// Folds both failures, a null path and a refused open, into kNullFile. While the handle is open,
// others may open the file for reading but not for writing or deletion.
FileHandle openWith(const PathChar* path, win32::DWORD access, win32::DWORD disposition) {
  if (!path) return kNullFile;
  win32::HANDLE file = win32::CreateFileW(path, access, win32::FILE_SHARE_READ, nullptr, disposition,
                                          win32::FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == win32::invalidHandleValue() ? kNullFile : file;
}

}  // namespace

FileHandle openFileForReading(const PathChar* path, bool* notRegular) {
  if (notRegular) *notRegular = false;
  const FileHandle file = openWith(path, win32::GENERIC_READ, win32::OPEN_EXISTING);
  // A pipe, a console or a device opens too; reading it could wait forever.
  if (file != kNullFile && win32::GetFileType(file) != win32::FILE_TYPE_DISK) {
    win32::CloseHandle(file);
    if (notRegular) *notRegular = true;
    return kNullFile;
  }
  return file;
}

FileHandle createFileForWriting(const PathChar* path) {
  // CREATE_ALWAYS empties a file that already exists.
  return openWith(path, win32::GENERIC_WRITE, win32::CREATE_ALWAYS);
}

PathString platformPathFromUtf8(std::string_view utf8) { return utf8ToUtf16(utf8); }

namespace {

// The temporary files of createFileBeside: "~quor-save-PID-N.tmp".
constexpr char16_t kTemporaryPrefix[] = u"~quor-save-";
// A temporary file older than a day (in 100 ns units) was left by a save
// that was killed: the file being written by a save in progress is newer.
constexpr std::uint64_t kStaleTime = 24ull * 60 * 60 * 10000000;

bool isTemporaryName(const char16_t* name) {
  const std::u16string text(name);
  const std::size_t prefix = sizeof kTemporaryPrefix / sizeof(char16_t) - 1;
  if (text.size() <= prefix + 4 || text.compare(0, prefix, kTemporaryPrefix) != 0 ||
      text.compare(text.size() - 4, 4, u".tmp") != 0) {
    return false;
  }
  int dashes = 0;
  for (std::size_t i = prefix; i < text.size() - 4; ++i) {
    if (text[i] == u'-') {
      ++dashes;
    } else if (text[i] < u'0' || text[i] > u'9') {
      return false;
    }
  }
  return dashes == 1;
}

std::uint64_t ticks(const win32::FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Removes the files of the temporary pattern in `folder` (with its final
// separator, or empty) that are older than a day; others stay.
void removeStaleTemporaries(const PathString& folder) {
  win32::WIN32_FIND_DATAW found{};
  const PathString pattern = folder + kTemporaryPrefix + u"*.tmp";
  win32::HANDLE search = win32::FindFirstFileW(pattern.c_str(), &found);
  if (search == win32::invalidHandleValue()) return;
  win32::FILETIME now{};
  win32::GetSystemTimeAsFileTime(&now);
  do {
    if (found.dwFileAttributes & win32::FILE_ATTRIBUTE_DIRECTORY) continue;
    if (!isTemporaryName(found.cFileName)) continue;
    if (ticks(now) - ticks(found.ftLastWriteTime) < kStaleTime || ticks(found.ftLastWriteTime) > ticks(now)) continue;
    win32::DeleteFileW((folder + found.cFileName).c_str());
  } while (win32::FindNextFileW(search, &found));
  win32::FindClose(search);
}

}  // namespace

FileHandle createFileBeside(const PathChar* target, PathString& created) {
  if (!target || !*target) return kNullFile;
  const win32::DWORD attributes = win32::GetFileAttributesW(target);
  if (attributes != win32::INVALID_FILE_ATTRIBUTES && (attributes & win32::FILE_ATTRIBUTE_READONLY)) return kNullFile;
  // The folder part, with its final separator; empty for a bare name.
  PathString folder(target);
  const auto cut = folder.find_last_of(u"/\\");
  folder.resize(cut == PathString::npos ? 0 : cut + 1);
  removeStaleTemporaries(folder);
  const std::string process = std::to_string(win32::GetCurrentProcessId());
  for (int attempt = 0; attempt < 100; ++attempt) {
    PathString name = folder + kTemporaryPrefix + utf8ToUtf16(process + "-" + std::to_string(attempt)) + u".tmp";
    win32::HANDLE file = win32::CreateFileW(name.c_str(), win32::GENERIC_WRITE, win32::FILE_SHARE_READ, nullptr,
                                            win32::CREATE_NEW, win32::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != win32::invalidHandleValue()) {
      created = std::move(name);
      return file;
    }
    if (win32::GetLastError() != win32::ERROR_FILE_EXISTS) break;
  }
  return kNullFile;
}

bool flushFile(FileHandle file) { return win32::FlushFileBuffers(file) != 0; }

bool replaceFile(const PathChar* source, const PathChar* target) {
  if (!source || !target) return false;
  // Without leave to copy, a move to another volume fails. Write-through holds the return until
  // the move has reached the disk.
  return win32::MoveFileExW(source, target, win32::MOVEFILE_REPLACE_EXISTING | win32::MOVEFILE_WRITE_THROUGH) != 0;
}

bool removeFile(const PathChar* path) { return path && win32::DeleteFileW(path) != 0; }

void closeFile(FileHandle file) {
  if (file != kNullFile) win32::CloseHandle(file);
}

bool readFromFile(FileHandle file, void* buffer, std::uint32_t size, std::uint32_t* moved) {
  win32::DWORD done = 0;
  // At the end of a file the read succeeds with 0 bytes, so callers must look at moved as well as
  // the result.
  const bool ok = win32::ReadFile(file, buffer, size, &done, nullptr) != 0;
  if (moved) *moved = done;
  return ok;
}

bool writeToFile(FileHandle file, const void* buffer, std::uint32_t size, std::uint32_t* moved) {
  win32::DWORD done = 0;
  const bool ok = win32::WriteFile(file, buffer, size, &done, nullptr) != 0;
  if (moved) *moved = done;
  return ok;
}

bool seekFile(FileHandle file, std::int64_t distance, int mode, std::int64_t* position) {
  // mode goes to Windows unchanged, so these values must match the callers' 0, 1 and 2.
  static_assert(win32::FILE_BEGIN == 0 && win32::FILE_CURRENT == 1 && win32::FILE_END == 2);
  win32::LARGE_INTEGER target{distance};
  win32::LARGE_INTEGER result{0};
  if (!win32::SetFilePointerEx(file, target, &result, static_cast<win32::DWORD>(mode))) return false;
  if (position) *position = result.QuadPart;
  return true;
}

std::uint64_t fileSize(FileHandle file) {
  win32::LARGE_INTEGER size{0};
  // 0 stands for an empty file and for a failed query alike.
  return win32::GetFileSizeEx(file, &size) && size.QuadPart > 0 ? static_cast<std::uint64_t>(size.QuadPart) : 0;
}

// Keeps what follows the last separator: "a/b.wav" gives "b.wav", "a/" an empty name. path must
// not be null.
void pathFileNameUtf8(const PathChar* path, char* name, int capacity) {
  if (capacity <= 0) return;
  const char16_t* start = path;
  for (const char16_t* c = path; *c; ++c) {
    if (*c == u'/' || *c == u'\\') start = c + 1;
  }
  // Every UTF-16 unit gives at least one UTF-8 byte, so the first `capacity`
  // units hold more than the name can keep; a surrogate pair is never split.
  const int maxUnits = capacity < kMaxNameUnits ? capacity : kMaxNameUnits;
  int units = 0;
  while (start[units] && units < maxUnits) ++units;
  if (units > 0 && start[units - 1] >= 0xD800 && start[units - 1] <= 0xDBFF) --units;
  const std::string converted = utf16ToUtf8(start, static_cast<std::size_t>(units));
  copyUtf8Prefix(converted.data(), converted.size(), name, capacity);
}

}  // namespace quor
