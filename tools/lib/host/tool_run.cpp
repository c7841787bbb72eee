// The one place of the tools where exceptions are caught: this file is
// compiled with exceptions on (tools/lib/CMakeLists.txt), everything else
// without. Code built without them still lets an exception pass through
// (the unwind tables are there) but runs no destructors on the way, so the
// temporary files of outputs in progress are removed here, from the list
// that OutputFile keeps.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "host/tool_files_os.h"
#include "host/tool_main.h"

namespace quor::tools {

namespace {

const char* toolName = "tool";

[[noreturn]] void stopWith(const char* reason) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", toolName, reason);
  quor::host::os::removeGuardedTemporaries();
  std::_Exit(kUnexpectedFailure);
}

// Whatever escapes the handlers below (a throw through a function that may
// not throw) ends here.
[[noreturn]] void onTerminate() { stopWith("stopped by an unexpected failure"); }

}  // namespace

int runTool(const char* name, const char* version, int argc, char** argv, ToolMain realMain) {
  toolName = name;
  quor::host::os::prepareProcess();
  std::set_terminate(onTerminate);
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s %s (Quor Sampler 16)\n", name, version);
    return 0;
  }
  try {
    return realMain(argc, argv);
  } catch (const std::bad_alloc&) {
    stopWith("out of memory");
  } catch (const std::exception& failure) {
    stopWith(failure.what());
  } catch (...) {
    stopWith("stopped by an unexpected failure");
  }
}

}  // namespace quor::tools
