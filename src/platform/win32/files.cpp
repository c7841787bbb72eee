// Win32 file services: file handles, UTF-16 paths.
#include "platform/files.h"

#include <cstdlib>

#include "platform/text.h"
#include "platform/win32/win32_api.h"

namespace quor {

namespace {

constexpr int kMaxNameUnits = 256;

FileHandle openWith(const PathChar* path, win32::DWORD access, win32::DWORD disposition) {
  if (!path) return kNullFile;
  win32::HANDLE file = win32::CreateFileW(path, access, win32::FILE_SHARE_READ, nullptr, disposition,
                                          win32::FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == win32::invalidHandleValue() ? kNullFile : file;
}

}  // namespace

FileHandle openFileForReading(const PathChar* path) { return openWith(path, win32::GENERIC_READ, win32::OPEN_EXISTING); }

FileHandle createFileForWriting(const PathChar* path) {
  return openWith(path, win32::GENERIC_WRITE, win32::CREATE_ALWAYS);
}

void closeFile(FileHandle file) {
  if (file != kNullFile) win32::CloseHandle(file);
}

bool readFromFile(FileHandle file, void* buffer, std::uint32_t size, std::uint32_t* moved) {
  win32::DWORD done = 0;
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
  static_assert(win32::FILE_BEGIN == 0 && win32::FILE_CURRENT == 1 && win32::FILE_END == 2);
  win32::LARGE_INTEGER target{distance};
  win32::LARGE_INTEGER result{0};
  if (!win32::SetFilePointerEx(file, target, &result, static_cast<win32::DWORD>(mode))) return false;
  if (position) *position = result.QuadPart;
  return true;
}

std::uint64_t fileSize(FileHandle file) {
  win32::LARGE_INTEGER size{0};
  return win32::GetFileSizeEx(file, &size) && size.QuadPart > 0 ? static_cast<std::uint64_t>(size.QuadPart) : 0;
}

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
