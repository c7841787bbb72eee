// The start of every command-line tool: the command line as UTF-8 (on
// Windows read as UTF-16 through wmain and converted once, so any name the
// user types reaches the tool intact), --version, and one place that turns
// anything thrown into a one-line reason and a non-zero exit. Outputs in
// progress are removed on the way out.
//
// A tool defines `static int toolMain(int argc, char** argv)` and ends with
//   QUOR_TOOL_MAIN("quor-render", toolMain)
// [main-thread]
#pragma once
#include <string>
#include <vector>

#include "platform/text.h"

#ifndef QUOR_VERSION
#define QUOR_VERSION "unknown"
#endif

namespace quor::tools {

using ToolMain = int (*)(int argc, char** argv);

// The exit status of a tool that met a failure it did not foresee.
inline constexpr int kUnexpectedFailure = 1;

// Runs `realMain` with --version answered and everything it throws caught
// (tool_run.cpp): the reason on one line, the temporary files
// of outputs in progress removed, exit status 1.
int runTool(const char* name, const char* version, int argc, char** argv, ToolMain realMain);

#if defined(_WIN32)
// The UTF-16 command line as UTF-8, converted once.
inline int runWideTool(const char* name, int argc, wchar_t** wideArgv, ToolMain realMain) {
  static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");
  std::vector<std::string> arguments;
  std::vector<char*> argv;
  arguments.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    const auto* text = reinterpret_cast<const char16_t*>(wideArgv[i]);
    arguments.push_back(utf16ToUtf8(text, std::char_traits<char16_t>::length(text)));
  }
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return runTool(name, QUOR_VERSION, argc, argv.data(), realMain);
}
#endif

}  // namespace quor::tools

#if defined(_WIN32)
#define QUOR_TOOL_MAIN(name, realMain) \
  int wmain(int argc, wchar_t** argv) { return quor::tools::runWideTool(name, argc, argv, realMain); }
#else
#define QUOR_TOOL_MAIN(name, realMain) \
  int main(int argc, char** argv) { return quor::tools::runTool(name, QUOR_VERSION, argc, argv, realMain); }
#endif
