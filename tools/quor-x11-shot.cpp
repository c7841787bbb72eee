// quor-x11-shot: opens the editor of an installed Quor Sampler 16 bundle in
// a real X11 window, the way a Linux DAW does, and takes a screenshot of it.
//
//   quor-x11-shot BUNDLE OUT.png [WIDTH]   (needs $DISPLAY; ./run demo uses Xvfb)
//
// WIDTH (648 to 1620, default 1080) resizes the host window as a user would
// drag it, the height following the editor's aspect ratio.
//
// The module is reached only through its exports and interface tables. The
// instance gets the demo groove (through its state, as a project would
// bring it) and plays one bar with the transport running, so the meters and
// the playhead show; then its editor is attached to a top-level parent
// window of the host stand-in, whose run loop drives it, and ImageMagick's
// `import` (run as a child process, no shell) captures that window while
// the loop keeps running.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "demo_state.h"
#include "host/linux/run_loop.h"
#include "host/linux/x11_host_frame.h"
#include "host/module_loader.h"
#include "host/offline_render.h"
#include "vst3/ids.h"

extern char** environ;

namespace {

using namespace vst3;
using namespace std::chrono_literals;

const char* iidBytes(const Uid& id) { return reinterpret_cast<const char*>(id.bytes); }

template <typename Interface>
bool query(FUnknown* object, const Uid& iid, Interface*& out) {
  void* answer = nullptr;
  const bool ok = object->queryInterface(iidBytes(iid), &answer) == kResultOk && answer != nullptr;
  out = ok ? static_cast<Interface*>(answer) : nullptr;
  return ok;
}

int fail(const char* what) {
  std::fprintf(stderr, "quor-x11-shot: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: quor-x11-shot BUNDLE OUT.png [WIDTH]\n");
    return 2;
  }
  const int width = argc == 4 ? std::atoi(argv[3]) : 1080;
  if (width < 648 || width > 1620) {
    std::fprintf(stderr, "quor-x11-shot: WIDTH must be 648 to 1620\n");
    return 2;
  }
  quor::host::LoadedModule module;
  if (!module.load(quor::host::bundleBinaryPath(argv[1]))) return fail(module.error().c_str());
  IPluginFactory* factory = module.factory();
  if (!factory) return fail("no factory");
  PClassInfo info{};
  if (factory->getClassInfo(0, &info) != kResultOk) return fail("no class");
  void* answer = nullptr;
  if (factory->createInstance(info.cid, iidBytes(kIComponentIid), &answer) != kResultOk || !answer) {
    return fail("createInstance failed");
  }
  auto* component = static_cast<IComponent*>(answer);
  IAudioProcessor* processor = nullptr;
  IEditController* controller = nullptr;
  int status = 1;
  if (component->initialize(nullptr) == kResultOk && query(component, kIAudioProcessorIid, processor) &&
      query(component, kIEditControllerIid, controller) && quor::restoreWithDemoGroove(*component) &&
      quor::host::startProcessing(*component, *processor, 48000.0, 512)) {
    // One bar with the transport running: the sequencer plays, the meters move.
    quor::host::RenderOptions options;
    options.transportRunning = true;
    options.startPpq = 3.0;
    std::vector<float> frames;
    quor::host::renderOffline(*processor, 24000 + 700, {}, options, frames);

    quor::host::RunLoop loop;
    quor::host::X11HostFrame host(loop);
    IPlugView* view = controller->createView("editor");
    if (!view) {
      fail("createView(\"editor\") gave no view");
    } else if (!host.open(1080, 760)) {
      fail(host.error().c_str());
    } else if (host.attach(view) != kResultOk) {
      fail("attached refused the X11 parent window");
    } else {
      if (width != 1080) host.userResize(view, width, 760);
      loop.runFor(500ms);
      const std::string window = std::to_string(host.parentWindow());
      std::vector<std::string> words = {"import", "-window", window, argv[2]};
      std::vector<char*> args;
      for (auto& word : words) args.push_back(word.data());
      args.push_back(nullptr);
      pid_t pid = -1;
      if (posix_spawnp(&pid, "import", nullptr, nullptr, args.data(), environ) != 0) {
        fail("cannot run import (ImageMagick)");
      } else {
        int childStatus = 0;
        // The editor keeps running while the picture is taken.
        const bool ended = loop.runUntil([&] { return waitpid(pid, &childStatus, WNOHANG) == pid; }, 60s);
        if (!ended) {
          kill(pid, SIGKILL);
          waitpid(pid, &childStatus, 0);
          fail("import did not finish");
        } else if (WIFEXITED(childStatus) && WEXITSTATUS(childStatus) == 0) {
          int w = 0;
          int h = 0;
          host.parentSize(w, h);
          std::printf("quor-x11-shot: %s (window 0x%lx, %d x %d)\n", argv[2], host.parentWindow(), w, h);
          status = 0;
        } else {
          fail("import failed");
        }
      }
      host.detach(view);
    }
    if (view) view->release();
    quor::host::stopProcessing(*component, *processor);
  } else {
    fail("the instance could not be set up");
  }
  if (controller) controller->release();
  if (processor) processor->release();
  component->terminate();
  component->release();
  factory->release();
  return status;
}
