// Dropped files arrive from X11 file managers as a text/uri-list: one URI a
// line, lines ending in CR LF (LF alone is accepted), "#" lines are
// comments. Only local file URIs become paths: "file:///path",
// "file://localhost/path" or "file://<this host>/path", percent-escapes
// decoded to the bytes they stand for (paths are UTF-8 on the desktop).
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace quor::x11 {

// Decodes %XX escapes; false for a malformed escape or one that decodes to
// a NUL byte (no file path contains one).
bool percentDecode(std::string_view text, std::string& out);

// The local path of a file URI, or empty when the URI is not a local file
// (another scheme, a remote host, a relative path, a bad escape).
// `hostName` is this machine's name; empty accepts only no host and "localhost".
std::string fileUriToPath(std::string_view uri, std::string_view hostName = {});

// Every local path of the list, in order; other entries are skipped.
std::vector<std::string> parseUriList(std::string_view list, std::string_view hostName = {});

}  // namespace quor::x11
