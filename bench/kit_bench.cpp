// The time a host waits for a new instance's default kit, measured through
// the real module as a host loads it: initialize and setActive(true) (the
// kit is built by the first call that needs the pads, here setActive; a
// host that restores a state first never has it built), the first of a
// process and later ones in the same process. The first can only be had
// once per process, so every run is a fresh child process; figures are
// min / median over the runs.
//
//   kit_bench [bundle-folder]   default: the bundle of this build
//   kit_bench --child BUNDLE    one run: prints "first MS later MS MS ..."
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "host/module_loader.h"
#include "vst3/ids.h"
#include "vst3/interfaces.h"

namespace {

using namespace quor::bench;
using namespace vst3;

constexpr int kRuns = 15;
constexpr int kLaterPerRun = 8;

const char* iidBytes(const Uid& id) { return reinterpret_cast<const char*>(id.bytes); }

// Milliseconds of one initialize and setActive(true) of a new instance, or a
// negative value on failure.
double timeInitialize(IPluginFactory& factory, const TUID classId) {
  void* answer = nullptr;
  if (factory.createInstance(classId, iidBytes(kIComponentIid), &answer) != kResultOk || !answer) return -1.0;
  auto* component = static_cast<IComponent*>(answer);
  const auto start = Clock::now();
  tresult result = component->initialize(nullptr);
  if (result == kResultOk) result = component->setActive(1);
  const double ms = 1e3 * secondsSince(start);
  component->setActive(0);
  component->terminate();
  component->release();
  return result == kResultOk ? ms : -1.0;
}

int child(const std::string& bundle) {
  quor::host::LoadedModule module;
  if (!module.load(quor::host::bundleBinaryPath(bundle))) {
    std::fprintf(stderr, "kit_bench: %s\n", module.error().c_str());
    return 1;
  }
  IPluginFactory* factory = module.factory();
  PClassInfo info{};
  if (!factory || factory->getClassInfo(0, &info) != kResultOk) return 1;
  std::string line;
  for (int k = 0; k <= kLaterPerRun; ++k) {
    const double ms = timeInitialize(*factory, info.cid);
    if (ms < 0.0) return 1;
    char text[32];
    std::snprintf(text, sizeof text, " %.4f", ms);
    line += text;
  }
  factory->release();
  std::printf("%s\n", line.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--child") == 0) return child(argv[2]);
  const std::string bundle = argc > 1 ? argv[1] : QUOR_BENCH_BUNDLE;
  std::vector<double> first, later;
  for (int run = 0; run < kRuns; ++run) {
    const std::string command = std::string("'") + argv[0] + "' --child '" + bundle + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return 1;
    double values[kLaterPerRun + 1];
    int n = 0;
    while (n <= kLaterPerRun && std::fscanf(pipe, "%lf", &values[n]) == 1) ++n;
    const int status = pclose(pipe);
    if (n != kLaterPerRun + 1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "kit_bench: a child run failed\n");
      return 1;
    }
    first.push_back(values[0]);
    for (int k = 1; k <= kLaterPerRun; ++k) later.push_back(values[k]);
  }
  const Spread a = spreadOf(first);
  const Spread b = spreadOf(later);
  std::printf("initialize and setActive of a new instance (default kit), %d processes, min / median\n", kRuns);
  std::printf("  first in the process   %7.3f / %7.3f ms\n", a.min, a.median);
  std::printf("  every later one        %7.3f / %7.3f ms\n", b.min, b.median);
  return 0;
}
