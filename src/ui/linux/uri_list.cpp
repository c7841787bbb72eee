/*
 * Turns the text of a dropped URI list into local file paths. parseUriList cuts the text into
 * trimmed lines and hands each candidate to fileUriToPath, which checks scheme and host and passes
 * what is left to percentDecode. An empty string is the failure signal between the two, so a bad
 * entry drops out without ending the list. No state is kept between calls.
 */
#include "ui/linux/uri_list.h"

namespace quor::x11 {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Folds only ASCII letters, independent of the locale; other bytes must match exactly.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

bool percentDecode(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // A digit past the end counts as -1, so a cut-off "%4" fails the same test as a bad digit.
    const int high = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
    if (high < 0 || low < 0) return false;
    // For "%2F" this is 2 * 16 + 15 = 47, the slash.
    const int byte = high * 16 + low;
    if (byte == 0) return false;
    out.push_back(static_cast<char>(byte));
    i += 2;
  }
  return true;
}

std::string fileUriToPath(std::string_view uri, std::string_view hostName) {
  constexpr std::string_view kScheme = "file:";
  if (uri.size() < kScheme.size() || !equalsIgnoringCase(uri.substr(0, kScheme.size()), kScheme)) return {};
  std::string_view rest = uri.substr(kScheme.size());
  // A query or fragment is not part of a file's name.
  if (const auto cut = rest.find_first_of("?#"); cut != std::string_view::npos) rest = rest.substr(0, cut);
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return {};
    const std::string_view host = rest.substr(0, slash);
    const bool local = host.empty() || equalsIgnoringCase(host, "localhost") ||
                       (!hostName.empty() && equalsIgnoringCase(host, hostName));
    if (!local) return {};
    // The slash stays as the start of the path: "//localhost/tmp/a" leaves "/tmp/a".
    rest.remove_prefix(slash);
  }
  // "file:/path" (no authority) is what some programs write.
  if (rest.empty() || rest.front() != '/') return {};
  std::string path;
  // Decoding comes after the cut at "?" or "#", so an escaped "%23" stays in the file name as "#".
  if (!percentDecode(rest, path)) return {};
  return path;
}

std::vector<std::string> parseUriList(std::string_view list, std::string_view hostName) {
  std::vector<std::string> paths;
  while (!list.empty()) {
    const auto end = list.find('\n');
    std::string_view line = list.substr(0, end);
    // A last line without a newline must empty the list explicitly: npos + 1 wraps to 0, and the
    // same text would be parsed forever.
    list = end == std::string_view::npos ? std::string_view{} : list.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    // Some sources end the data with a NUL.
    while (!line.empty() && line.back() == '\0') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    std::string path = fileUriToPath(line, hostName);
    if (!path.empty()) paths.push_back(std::move(path));
  }
  return paths;
}

}  // namespace quor::x11
