// A private temporary folder for one test, removed with everything in it,
// and paths in the form the platform's file calls take.
#pragma once
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/files.h"

namespace quor::test {

#if defined(_WIN32)
using PathString = std::u16string;
inline PathString platformPath(const std::filesystem::path& path) { return path.u16string(); }
#else
using PathString = std::string;
inline PathString platformPath(const std::filesystem::path& path) { return path.string(); }
#endif

// UTF-8 text as a platform path (UTF-16 on Windows).
inline PathString platformPathFromUtf8(const std::string& utf8) {
#if defined(_WIN32)
  std::u16string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte tells how many continuation bytes follow, and the shifted mask keeps its
    // payload bits. For C3 A9, extra is 1, the mask is 0x1F, and 3 << 6 | 0x29 gives 0xE9.
    const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    char32_t code = extra == 0 ? lead : (lead & (0x3F >> extra));
    // The size test keeps a sequence cut off at the end of the text from reading past it.
    for (int k = 1; k <= extra && i + static_cast<std::size_t>(k) < utf8.size(); ++k) {
      code = (code << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
    }
    i += static_cast<std::size_t>(extra) + 1;
    if (code >= 0x10000) {
      // Code points above 0xFFFF need a surrogate pair: 0x1F600 leaves 0xF600, which becomes D83D
      // and DE00.
      out.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
  }
  return out;
#else
  return utf8;
#endif
}

class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    // The counter keeps names apart when two folders in one process get the same clock reading.
    path_ = std::filesystem::temp_directory_path() /
            ("quor-test-" + std::to_string(stamp) + "-" + std::to_string(counter.fetch_add(1)));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    // The error_code overload reports failure without a filesystem exception, which must not leave
    // a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would delete the folder while the other object still used it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // `name` is UTF-8.
  std::filesystem::path file(const std::string& name) const { return path_ / std::filesystem::path(platformPathFromUtf8(name)); }

 private:
  std::filesystem::path path_;
};

}  // namespace quor::test
