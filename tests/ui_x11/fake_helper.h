// Stand-ins for zenity and kdialog: small shell scripts in a private folder
// that becomes PATH for the test, so the real helpers (if any) stay out.
#pragma once
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace quor::test {

class FakeHelperPath {
 public:
  FakeHelperPath() {
    const char* old = std::getenv("PATH");
    saved_ = old ? old : "";
    hadPath_ = old != nullptr;
    ::setenv("PATH", dir_.path().c_str(), 1);
  }
  ~FakeHelperPath() {
    if (hadPath_) {
      ::setenv("PATH", saved_.c_str(), 1);
    } else {
      ::unsetenv("PATH");
    }
  }
  FakeHelperPath(const FakeHelperPath&) = delete;
  FakeHelperPath& operator=(const FakeHelperPath&) = delete;

  // Writes an executable script `name` with the given body (after #!/bin/sh).
  std::filesystem::path addScript(const std::string& name, const std::string& body) {
    const auto path = dir_.path() / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
  }
  const std::filesystem::path& folder() const { return dir_.path(); }

 private:
  TempDir dir_;
  std::string saved_;
  bool hadPath_ = false;
};

}  // namespace quor::test
