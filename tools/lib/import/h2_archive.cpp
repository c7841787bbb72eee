// .h2drumkit archives: a gzip-compressed tar of the kit's folder. Its
// members are unpacked into a private scratch folder (removed again once the
// kit is loaded, applyPlan) after every name has been checked; links,
// devices, absolute names, ".." and members past the size limits are refused
// or skipped with a reason.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>

#include "import/kit_import.h"
#include "kit/sample_loading.h"

#if defined(QUOR_IMPORT_HAS_ZLIB)
#include <zlib.h>
#endif

namespace quor::import {

namespace fs = std::filesystem;

#if defined(QUOR_IMPORT_HAS_ZLIB)

namespace {

// Unpacks the tar in one forward pass over the gzip stream. unpackHydrogenArchive() reads a
// 512-byte header through Gz, checks it with octal() and its checksum, then writes, skips or
// refuses the member. Every path that continues must first consume exactly the member's padded
// data, or the next read would not start at a header. Skipped members leave a note where one is
// useful, while damage or excess size deletes the scratch folder and ends the import.
constexpr std::uint64_t kMaxMemberBytes = kMaxSampleFileBytes;
constexpr std::uint64_t kMaxArchiveBytes = 2ull << 30;  // unpacked
constexpr int kMaxMembers = 20000;

// Tar stores numbers as octal digits in text, padded with blanks or zero bytes: "00000001750" is
// 1000. An all-blank field gives 0. `ok` turns false when anything but padding follows the digits.
std::uint64_t octal(const char* field, int width, bool& ok) {
  std::uint64_t value = 0;
  int i = 0;
  while (i < width && (field[i] == ' ' || field[i] == '\0')) ++i;
  for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i) value = value * 8 + static_cast<std::uint64_t>(field[i] - '0');
  ok = i == width || field[i] == ' ' || field[i] == '\0';
  return value;
}

// A member name made safe: relative, no "..", no empty or "." parts.
bool safeName(const std::string& name, std::string& clean) {
  // Backslash and colon are refused because Windows reads them as a separator and a drive mark.
  if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos || name.find(':') != std::string::npos) return false;
  clean.clear();
  std::size_t start = 0;
  // Splits at "/" and rebuilds the name from its real parts: "./kit//a.wav" becomes "kit/a.wav",
  // while "kit/../a.wav" is refused. `clean` may hold a partial name after a refusal.
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return false;
    clean += (clean.empty() ? "" : "/") + part;
  }
  return !clean.empty();
}

struct Gz {
  gzFile file = nullptr;
  ~Gz() {
    if (file) gzclose(file);
  }
  // All or nothing: gzread() may deliver less than asked, so it loops, and both end of data (0)
  // and an error (-1) give false. Chunks of 1 MiB fit gzread's 32-bit length.
  bool read(void* into, std::uint64_t count) {
    auto* bytes = static_cast<char*>(into);
    while (count > 0) {
      const unsigned chunk = static_cast<unsigned>(std::min<std::uint64_t>(count, 1u << 20));
      const int got = gzread(file, bytes, chunk);
      if (got <= 0) return false;
      bytes += got;
      count -= static_cast<std::uint64_t>(got);
    }
    return true;
  }
  // Reads and discards, which keeps the stream position exact; a count of 0 succeeds at once.
  bool skip(std::uint64_t count) {
    char buffer[65536];
    while (count > 0) {
      const std::uint64_t chunk = std::min<std::uint64_t>(count, sizeof buffer);
      if (!read(buffer, chunk)) return false;
      count -= chunk;
    }
    return true;
  }
};

}  // namespace

bool unpackHydrogenArchive(const fs::path& archive, fs::path& folder, std::vector<std::string>& notes, std::string& error) {
  Gz gz;
  // gzopen() also passes through data that is not compressed, so a plain tar is read as well.
  gz.file = gzopen(archive.c_str(), "rb");
  if (!gz.file) {
    error = "cannot open " + utf8(archive);
    return false;
  }
  std::random_device random;
  const fs::path scratch = fs::temp_directory_path() / ("quor-import-" + std::to_string(random()) + std::to_string(random()));
  std::error_code failed;
  if (!fs::create_directory(scratch, failed)) {
    error = "cannot make a scratch folder: " + failed.message();
    return false;
  }
  // Returns false so that callers can write `return fail(...)`, and removes whatever was unpacked
  // so far.
  auto fail = [&](const std::string& why) {
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    error = utf8(archive) + ": " + why;
    return false;
  };
  std::uint64_t total = 0;
  std::string longName;
  int members = 0;
  for (;;) {
    char header[512];
    if (!gz.read(header, sizeof header)) return fail("the archive ends without its closing blocks (not a tar.gz?)");
    bool empty = true;
    for (char c : header) empty &= c == 0;
    // A header of zero bytes only marks the end of the archive; the first one is enough.
    if (empty) break;
    if (++members > kMaxMembers) return fail("more than " + std::to_string(kMaxMembers) + " members");
    bool ok = true;
    const std::uint64_t size = octal(header + 124, 12, ok);
    bool sumOk = true;
    const std::uint64_t sum = octal(header + 148, 8, sumOk);
    std::uint64_t computed = 0;
    // The checksum is the sum of all header bytes, with its own eight bytes counted as blanks
    // (32). It also catches a stream that is out of step with the headers.
    for (int i = 0; i < 512; ++i) computed += (i >= 148 && i < 156) ? 32u : static_cast<unsigned char>(header[i]);
    if (!ok || !sumOk || sum != computed) return fail("a damaged tar header (not a tar.gz?)");
    // Data fills whole blocks: 1000 bytes occupy 1024, and 0 bytes none.
    const std::uint64_t padded = (size + 511) / 512 * 512;
    const char type = header[156];
    std::string name;
    if (!longName.empty()) {
      name = longName;
      longName.clear();
    } else {
      // A name of exactly 100 bytes has no closing zero, hence strnlen.
      name.assign(header, strnlen(header, 100));
      if (std::memcmp(header + 257, "ustar", 5) == 0 && header[345] != 0) {
        name = std::string(header + 345, strnlen(header + 345, 155)) + "/" + name;
      }
    }
    if (type == 'L') {  // the next member's long name
      if (size > 4096) return fail("a member name longer than 4096 bytes");
      // Takes the padding in as well; assigning from c_str() then cuts the text at the first zero
      // byte.
      std::string text(padded, '\0');
      if (!gz.read(text.data(), padded)) return fail("the archive is cut short");
      longName.assign(text.c_str());
      continue;
    }
    if (type == 'x' || type == 'g') {  // extended headers: their file names are not needed here
      if (!gz.skip(padded)) return fail("the archive is cut short");
      continue;
    }
    std::string clean;
    // Folders are made on demand from the file names, so empty ones do not appear in the result.
    if (type == '5') {
      if (!gz.skip(padded)) return fail("the archive is cut short");
      continue;
    }
    if (type != '0' && type != '\0' && type != '7') {
      notes.push_back(name + ": " + (type == '1' || type == '2' ? "a link" : "not a plain file") + " in the archive, skipped");
      if (!gz.skip(padded)) return fail("the archive is cut short");
      continue;
    }
    if (!safeName(name, clean)) {
      notes.push_back(name + ": a member name leading outside the kit, skipped");
      if (!gz.skip(padded)) return fail("the archive is cut short");
      continue;
    }
    // Judged by the size in the header, before anything is written.
    if (size > kMaxMemberBytes || total + size > kMaxArchiveBytes) {
      return fail(name + " is larger than any kit member (" + std::to_string(size) + " bytes)");
    }
    total += size;
    const fs::path target = scratch / fs::u8path(clean);
    fs::create_directories(target.parent_path(), failed);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (failed || !out) return fail("cannot unpack " + clean);
    // An empty member gives an empty buffer, and the copy loop below does not run.
    std::vector<char> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(size, 1u << 20)));
    std::uint64_t left = size;
    while (left > 0) {
      const std::uint64_t chunk = std::min<std::uint64_t>(left, bytes.size());
      if (!gz.read(bytes.data(), chunk)) return fail("the archive is cut short in " + name);
      out.write(bytes.data(), static_cast<std::streamsize>(chunk));
      left -= chunk;
    }
    // Steps over the rest of the last block, 24 bytes for a member of 1000.
    if (!gz.skip(padded - size)) return fail("the archive is cut short");
    // One check is enough, because a failed write leaves the stream in a failed state.
    if (!out) return fail("cannot unpack " + clean);
  }
  // From here on the caller owns the folder and has to delete it.
  folder = scratch;
  return true;
}

#else

bool unpackHydrogenArchive(const fs::path& archive, fs::path&, std::vector<std::string>&, std::string& error) {
  error = utf8(archive) + ": this build reads no .h2drumkit archives (it was made without zlib)";
  return false;
}

#endif

}  // namespace quor::import
