// quor-snapshot-gdi: the editor painted by GDI, as the plug-in's Windows
// window paints it, into a PNG file (Windows only; run under wine on Linux).
// The scenes are those of quor-snapshot (keep the two in step), so the two
// pictures of one scene can be laid side by side.
//
//   quor-snapshot-gdi [--demo] [--zoom PERCENT] FILE.png
//       the editor of a fresh instance (default kit, pad 1 selected), or with
//       --demo the demo groove playing for a few steps, pad 12 selected with
//       its locked step 16 and STEP LOCKS mode; at 100 % or PERCENT (60 to 150).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/editor_view.h"
#include "editor/platform.h"
#include "host/offline_render.h"
#include "platform/ui/win32/editor_window.h"
#include "platform/ui/win32/gdi_bitmap.h"
#include "sequencer/demo_pattern.h"
#include "shell/plugin_instance.h"
#include "support/png_file.h"

namespace {

using namespace quor;

constexpr double kSampleRate = 48000.0;
constexpr double kTempo = 120.0;
constexpr int kDemoPad = 11;   // pad 12: the locked, ratcheted percussion line
constexpr int kDemoStep = 15;  // step 16: locks and a ratchet override of 3
// One editor timer tick of audio.
constexpr std::int64_t kTickFrames = static_cast<std::int64_t>(kSampleRate * kEditorTimerPeriodMs / 1000);
// The demo plays 51 ticks, 20.4 sixteenth notes: the playhead stands on
// step 21, the kick of step 21 sounded 50 ms ago.
constexpr std::int64_t kDemoFrames = 51 * kTickFrames;

int scaled(int design, int percent) { return (design * percent + 50) / 100; }

// The instance, its running processor and one view, released whatever
// happened in between.
struct Editor {
  ~Editor() {
    if (view) view->release();
    if (processing) host::stopProcessing(*instance, *instance);
    if (instance) {
      if (instance->initialized) instance->terminate();
      instance->release();
    }
  }

  bool open(bool demo, int percent) {
    instance = createPluginInstance();
    if (!instance || instance->initialize(nullptr) != vst3::kResultOk) return fail("could not create an instance");
    view = createEditorView(*instance);
    if (!view) return fail("could not create the editor view");
    vst3::ViewRect size{0, 0, scaled(kDesignWidth, percent), scaled(kDesignHeight, percent)};
    view->onSize(&size);
    return !demo || playDemo();
  }

  bool playDemo() {
    writeDemoGroove(*instance->engine);
    // The line the DEMO PATTERN button leaves.
    std::snprintf(view->statusText, sizeof view->statusText, "%s",
                  "Demo pattern loaded. Start the DAW transport. MIDI input remains active.");
    view->selectedPad = kDemoPad;
    view->selectedStep = kDemoStep;
    view->editMode = kEditStepLocks;
    processing = host::startProcessing(*instance, *instance, kSampleRate, static_cast<std::int32_t>(kTickFrames));
    if (!processing) return fail("the processor did not start");
    host::RenderOptions options;
    options.sampleRate = kSampleRate;
    options.blockSize = static_cast<std::int32_t>(kTickFrames);
    options.transportRunning = true;
    options.tempo = kTempo;
    std::vector<float> audio;
    const double quartersPerTick = kTempo / 60.0 * static_cast<double>(kTickFrames) / kSampleRate;
    for (std::int64_t done = 0; done < kDemoFrames; done += kTickFrames) {
      options.startPpq = static_cast<double>(done / kTickFrames) * quartersPerTick;
      if (!host::renderOffline(*instance, kTickFrames, {}, options, audio)) return fail("a process call failed");
      onEditorTimer(*view);
    }
    return true;
  }

  static bool fail(const char* why) {
    std::fprintf(stderr, "quor-snapshot-gdi: %s\n", why);
    return false;
  }

  PluginInstance* instance = nullptr;
  EditorView* view = nullptr;
  bool processing = false;
};

int usage() {
  std::fprintf(stderr, "usage: quor-snapshot-gdi [--demo] [--zoom PERCENT] FILE.png   (PERCENT 60 to 150)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool demo = false;
  int percent = 100;
  std::string target;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--demo") {
      demo = true;
    } else if (arg == "--zoom" && i + 1 < argc) {
      char* end = nullptr;
      const long value = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || value < 60 || value > 150) return usage();
      percent = static_cast<int>(value);
    } else if (target.empty() && !arg.empty() && arg[0] != '-') {
      target = arg;
    } else {
      return usage();
    }
  }
  if (target.empty()) return usage();

  Editor editor;
  if (!editor.open(demo, percent)) return 1;
  GdiBitmap bitmap(editor.view->width, editor.view->height);
  if (!bitmap.valid()) {
    Editor::fail("no memory bitmap");
    return 1;
  }
  EditorFonts fonts = createEditorFonts();
  paintEditor(*editor.view, bitmap.dc(), fonts);
  deleteEditorFonts(fonts);
  const std::vector<std::uint8_t> rgb = bitmap.rgb();
  if (!png::writeRgb(target, rgb.data(), bitmap.width(), bitmap.height())) {
    std::fprintf(stderr, "quor-snapshot-gdi: cannot write %s\n", target.c_str());
    return 1;
  }
  std::printf("%s  (%d x %d, %d %%, GDI%s)\n", target.c_str(), bitmap.width(), bitmap.height(), percent,
              demo ? ", demo groove, pad 12, STEP LOCKS" : "");
  return 0;
}
