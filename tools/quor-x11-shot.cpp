// quor-x11-shot: opens the editor of an installed Quor Sampler 16 bundle in
// a real X11 window, the way a Linux DAW does, and takes a screenshot of it.
//
//   quor-x11-shot BUNDLE OUT.png [WIDTH]   (needs $DISPLAY; ./run demo uses Xvfb)
//
// WIDTH (648 to 1620, default 1080) resizes the host window as a user would
// drag it, the height following the editor's aspect ratio.
//
// The module is opened as a DAW opens it (host/plugin_session.h). The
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
#include <string>
#include <vector>

#include "demo_state.h"
#include "host/linux/run_loop.h"
#include "host/linux/x11_host_frame.h"
#include "host/offline_render.h"
#include "host/plugin_session.h"
#include "host/tool_main.h"

extern char** environ;

namespace {

using namespace vst3;
using namespace std::chrono_literals;

// Prints the reason; false, for the helpers below.
bool failed(const std::string& what) {
  std::fprintf(stderr, "quor-x11-shot: %s\n", what.c_str());
  return false;
}

// The same for main: the exit status.
int fail(const std::string& what) { return failed(what) ? 0 : 1; }

// Runs ImageMagick's import on the window while the loop keeps the editor
// running; true when it wrote the picture.
bool captureWindow(quor::host::RunLoop& loop, unsigned long window, const char* path) {
  std::vector<std::string> words = {"import", "-window", std::to_string(window), path};
  std::vector<char*> args;
  for (auto& word : words) args.push_back(word.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, "import", nullptr, nullptr, args.data(), environ) != 0) {
    return failed("cannot run import (ImageMagick)");
  }
  int childStatus = 0;
  const bool ended = loop.runUntil([&] { return waitpid(pid, &childStatus, WNOHANG) == pid; }, 60s);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &childStatus, 0);
    return failed("import did not finish");
  }
  if (!WIFEXITED(childStatus) || WEXITSTATUS(childStatus) != 0) {
    return failed("import failed");
  }
  return true;
}

// Attaches the view to a host window, lets the loop paint it and takes the picture.
bool shoot(IPlugView& view, int width, const char* path) {
  quor::host::RunLoop loop;
  quor::host::X11HostFrame host(loop);
  if (!host.open(1080, 760)) return failed(host.error());
  if (host.attach(&view) != kResultOk) return failed("attached refused the X11 parent window");
  if (width != 1080) host.userResize(&view, width, 760);
  loop.runFor(500ms);
  const bool taken = captureWindow(loop, host.parentWindow(), path);
  if (taken) {
    int w = 0;
    int h = 0;
    host.parentSize(w, h);
    std::printf("quor-x11-shot: %s (window 0x%lx, %d x %d)\n", path, host.parentWindow(), w, h);
  }
  host.detach(&view);
  return taken;
}

}  // namespace

static int toolMain(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: quor-x11-shot BUNDLE OUT.png [WIDTH]\n");
    return 2;
  }
  const int width = argc == 4 ? std::atoi(argv[3]) : 1080;
  if (width < 648 || width > 1620) {
    std::fprintf(stderr, "quor-x11-shot: WIDTH must be 648 to 1620\n");
    return 2;
  }
  quor::host::PluginSession session;
  if (!session.open(quor::host::resolveModulePath(argv[1])) || !session.createInstance()) return fail(session.error());
  if (!quor::restoreWithDemoGroove(*session.component())) return fail("the demo groove was not taken");
  if (!session.startProcessing(48000.0, 512)) return fail(session.error());
  // One bar with the transport running: the sequencer plays, the meters move.
  quor::host::RenderOptions options;
  options.transportRunning = true;
  options.startPpq = 3.0;
  std::vector<float> frames;
  quor::host::renderOffline(*session.processor(), 24000 + 700, {}, options, frames);

  IPlugView* view = session.controller()->createView("editor");
  if (!view) return fail("createView(\"editor\") gave no view");
  const bool taken = shoot(*view, width, argv[2]);
  view->release();
  return taken ? 0 : 1;
}

QUOR_TOOL_MAIN("quor-x11-shot", toolMain)
