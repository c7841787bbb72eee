// Our own declarations of the few Win32 services this system calls, with the
// layout and calling convention of the Windows x64 system DLLs. Only for
// _WIN32 builds; never mixed with another declaration of the same API.
#pragma once
#if defined(_WIN32)
#include <cstddef>
#include <cstdint>

namespace win32 {

using BOOL = int;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using HANDLE = void*;
using HMODULE = void*;
using HINSTANCE = void*;
using LPVOID = void*;
using FARPROC = void*;
using WCHAR = char16_t;

// One signed 64-bit member, eight bytes in all, so SetFilePointerEx takes the distance by value
// and a negative one moves backwards.
struct LARGE_INTEGER {
  long long QuadPart;
};

// Counts 100 ns units in two halves, low half first: high 1 and low 5 make 4294967301. Two DWORDs
// align to four bytes; a single 64-bit member would align to eight and shift the time fields in
// the structs below.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

// Thirteen DWORDs, 52 bytes. The size and index pairs put the high half first, the reverse of
// FILETIME; volume serial number and file index together tell whether two open handles mean the
// same file.
struct BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD dwVolumeSerialNumber;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD nNumberOfLinks;
  DWORD nFileIndexHigh;
  DWORD nFileIndexLow;
};

// The system fills this whole record, 592 bytes, so field order and both array lengths must stay:
// with a shorter struct FindFirstFileW would write past its end.
struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  // The bare name without its folder, so removeStaleTemporaries puts the folder in front before
  // deleting.
  WCHAR cFileName[260];
  WCHAR cAlternateFileName[14];
};

inline constexpr DWORD DLL_PROCESS_DETACH = 0;
inline constexpr DWORD DLL_PROCESS_ATTACH = 1;
inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;
// Given alone, it makes other opens for writing or deleting fail while the handle is open, so a
// temporary file has to be closed before replaceFile can rename it.
inline constexpr DWORD FILE_SHARE_READ = 0x1;
inline constexpr DWORD FILE_SHARE_WRITE = 0x2;
inline constexpr DWORD FILE_SHARE_DELETE = 0x4;
inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000u;
inline constexpr DWORD FILE_TYPE_DISK = 1;
inline constexpr DWORD FILE_TYPE_CHAR = 2;
inline constexpr DWORD FILE_TYPE_PIPE = 3;
// Every bit is set, so the read-only test alone would also match a missing target;
// createFileBeside compares with this value first.
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_SHARING_VIOLATION = 32;
inline constexpr DWORD ERROR_HANDLE_DISK_FULL = 39;
// What CreateFileW reports when CREATE_NEW meets a taken name; createFileBeside tries its next
// number on this code and gives up on others.
inline constexpr DWORD ERROR_FILE_EXISTS = 80;
inline constexpr DWORD ERROR_DISK_FULL = 112;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr UINT CP_UTF8 = 65001;
inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
inline constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;
// These three equal modes 0, 1 and 2 of seekFile, which asserts it and passes its mode through
// unchanged.
inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;
inline constexpr DWORD INFINITE = 0xFFFFFFFFu;
inline constexpr std::uint16_t ALL_PROCESSOR_GROUPS = 0xFFFF;
using LPTHREAD_START_ROUTINE = DWORD(__stdcall*)(LPVOID parameter);
// CreateFileW and FindFirstFileW fail with this all-ones handle, not null, so openWith turns it
// into kNullFile. It is a function because reinterpret_cast cannot initialise a constexpr value.
inline HANDLE invalidHandleValue() { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)); }

extern "C" {
__declspec(dllimport) BOOL __stdcall DisableThreadLibraryCalls(HMODULE module);
__declspec(dllimport) BOOL __stdcall UnregisterClassW(const WCHAR* className, HINSTANCE instance);
__declspec(dllimport) HANDLE __stdcall CreateFileW(const WCHAR* name, DWORD access, DWORD share, void* security,
                                                   DWORD disposition, DWORD flags, HANDLE templateFile);
__declspec(dllimport) BOOL __stdcall GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
__declspec(dllimport) DWORD __stdcall GetFileType(HANDLE file);
__declspec(dllimport) BOOL __stdcall ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, void* overlapped);
__declspec(dllimport) BOOL __stdcall WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written,
                                               void* overlapped);
__declspec(dllimport) BOOL __stdcall SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition,
                                                      DWORD moveMethod);
__declspec(dllimport) BOOL __stdcall CloseHandle(HANDLE object);
__declspec(dllimport) BOOL __stdcall DeleteFileW(const WCHAR* name);
__declspec(dllimport) BOOL __stdcall FlushFileBuffers(HANDLE file);
__declspec(dllimport) BOOL __stdcall MoveFileExW(const WCHAR* existing, const WCHAR* target, DWORD flags);
__declspec(dllimport) DWORD __stdcall GetFileAttributesW(const WCHAR* name);
__declspec(dllimport) DWORD __stdcall GetCurrentProcessId();
__declspec(dllimport) HMODULE __stdcall LoadLibraryW(const WCHAR* fileName);
__declspec(dllimport) FARPROC __stdcall GetProcAddress(HMODULE module, const char* name);
__declspec(dllimport) BOOL __stdcall FreeLibrary(HMODULE module);
// The code is kept per thread and later calls may overwrite it, so read it straight after the
// failure.
__declspec(dllimport) DWORD __stdcall GetLastError();
__declspec(dllimport) HANDLE __stdcall CreateThread(void* security, std::size_t stackSize, LPTHREAD_START_ROUTINE start,
                                                    LPVOID parameter, DWORD flags, DWORD* threadId);
__declspec(dllimport) DWORD __stdcall WaitForSingleObject(HANDLE object, DWORD milliseconds);
__declspec(dllimport) DWORD __stdcall GetActiveProcessorCount(std::uint16_t groupNumber);
__declspec(dllimport) BOOL __stdcall GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information);
__declspec(dllimport) HANDLE __stdcall FindFirstFileW(const WCHAR* pattern, WIN32_FIND_DATAW* found);
// Zero means no further match or an error; the search handle then goes to FindClose, not
// CloseHandle.
__declspec(dllimport) BOOL __stdcall FindNextFileW(HANDLE search, WIN32_FIND_DATAW* found);
__declspec(dllimport) BOOL __stdcall FindClose(HANDLE search);
// UTC, like the file times a search returns, so subtracting the two gives an age.
__declspec(dllimport) void __stdcall GetSystemTimeAsFileTime(FILETIME* time);
__declspec(dllimport) BOOL __stdcall SetConsoleOutputCP(UINT codePage);
}

}  // namespace win32
#endif
