// One full paintView of a busy editor: the demo groove, pad 12 selected with
// a locked step in STEP LOCKS mode (amber knobs), every pad holding a sample,
// meters, playhead and pad flashes changing from frame to frame as the audio
// thread would change them. Timed on the cairo raster canvas at 100 % and
// 150 % (into a back buffer that lives across frames, as a window keeps it,
// and with a fresh image per frame) and on the recording canvas; prints ms
// per frame (minimum and median) and the drawing calls of one frame.
//
// The window repaints 20 times a second, so a frame on the raster canvas at
// 100 % should stay well under 2 ms.
//
// Then the cost of the 50 ms timer per instance, as the window runs it, in
// three situations: an open editor where nothing changes (idle), a hidden
// one (the host closed the editor window without removing the view), and
// the demo groove playing (the instance's own processor renders each tick's
// audio with a running transport, untimed, between the ticks). Each twice:
// "before", the window of old that painted the whole view on every tick,
// visible or not; and "after", the tick as the window runs it now:
// onEditorTimer, then (visible only) the damage recorded and, when a tile
// changed, those tiles painted into the back buffer. Printed per tick
// (minimum and median) and as a share of one core (median / 50 ms). The
// copy to the screen is not included (it needs a server; the old window
// copied the whole image every tick, the new one only what it painted).
// Goals: idle under 0.2 %, hidden 0, playing under 1 %.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/canvas.h"
#include "editor/damage.h"
#include "editor/editor_view.h"
#include "editor/platform.h"
#include "host/offline_render.h"
#include "ui/linux/cairo_canvas.h"
#include "kit/demo_pattern.h"
#include "shell/plugin_instance.h"
#include "ui/recording_canvas.h"

namespace {

using namespace quor;
using Clock = std::chrono::steady_clock;

constexpr int kWarmupFrames = 20;
constexpr int kFrames = 200;
constexpr int kPasses = 3;

// Counts the calls of one paint by kind; draws nothing.
class CountingCanvas final : public Canvas {
 public:
  void fillRect(Rect, Colour) override { ++fills; }
  void frameRect(Rect, Colour) override { ++frames; }
  void drawLine(int, int, int, int, Colour, int) override { ++lines; }
  void drawCircle(Rect, Colour, Colour) override { ++circles; }
  void drawText(Rect, std::string_view, Colour, Font, TextAlign) override { ++texts; }
  int total() const { return fills + frames + lines + circles + texts; }
  int fills = 0, frames = 0, lines = 0, circles = 0, texts = 0;
};

// An instance with the demo groove and its view, pad 12's step 16 selected
// for lock editing (pad 12 locks on every eighth step); false when either
// could not be made. The caller releases what was made.
bool openDemoView(PluginInstance*& instance, EditorView*& view) {
  instance = createPluginInstance();
  if (!instance || instance->initialize(nullptr) != vst3::kResultOk) return false;
  instance->ensureDefaultKit();  // the view is made here, not through createView
  writeDemoGroove(*instance->engine);
  view = createEditorView(instance->session, nullptr);
  if (!view) return false;
  view->selectedPad = 11;
  view->selectedStep = 15;
  view->editMode = kEditStepLocks;
  return true;
}

struct Busy {
  PluginInstance* instance = nullptr;
  EditorView* view = nullptr;
  int frame = 0;

  bool open() { return openDemoView(instance, view); }
  ~Busy() {
    destroyEditorView(view);
    if (instance) {
      if (instance->initialized) instance->terminate();
      instance->release();
    }
  }
  void resize(int width, int height) {
    resizeEditorView(*view, width, height);
  }
  // What the audio thread changes between two paints.
  void advance() {
    Engine& engine = *instance->engine;
    ++frame;
    const float level = 0.35f + 0.3f * static_cast<float>(frame % 17) / 17.0f;
    engine.peakLeft.store(level, std::memory_order_relaxed);
    engine.peakRight.store(level * 0.9f, std::memory_order_relaxed);
    for (int pad = 0; pad < kNumPads; ++pad) {
      engine.currentStep[pad].store(frame % 64, std::memory_order_relaxed);
      engine.padFlash[pad].store((frame + pad) % 6, std::memory_order_relaxed);
    }
  }
};

// Plays recorded calls of one kind (or all, for kinds < 0) onto a canvas.
void replay(const RecordingCanvas& recorded, Canvas& canvas, int kind) {
  for (const DrawCall& call : recorded.calls) {
    if (kind >= 0 && static_cast<int>(call.kind) != kind) continue;
    const Rect& r = call.rect;
    switch (call.kind) {
      case DrawCall::Kind::kFill: canvas.fillRect(r, call.colour); break;
      case DrawCall::Kind::kFrame: canvas.frameRect(r, call.colour); break;
      case DrawCall::Kind::kLine: canvas.drawLine(r.left, r.top, r.right, r.bottom, call.colour, call.lineWidth); break;
      case DrawCall::Kind::kCircle: canvas.drawCircle(r, call.colour, call.outline); break;
      case DrawCall::Kind::kText: canvas.drawText(r, call.text, call.colour, call.font, call.align); break;
    }
  }
}

// One measured configuration: a paint at a view size.
struct Case {
  std::string name;
  int width;
  int height;
  std::function<void()> paint;
  std::vector<double> ms;
};

// Every case paints kWarmupFrames and then kFrames timed frames in a row, as
// a window paints at one size; the whole list runs kPasses times so that a
// busy moment of the machine does not fall on one case alone. (Taking turns
// frame by frame would switch sizes every frame and empty cairo's glyph
// caches, which no window does.)
void run(Busy& busy, std::vector<Case>& cases) {
  for (int pass = 0; pass < kPasses; ++pass) {
    for (Case& c : cases) {
      busy.resize(c.width, c.height);
      for (int i = 0; i < kWarmupFrames + kFrames; ++i) {
        busy.advance();
        const auto start = Clock::now();
        c.paint();
        if (i >= kWarmupFrames) c.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      }
    }
  }
  for (Case& c : cases) {
    std::sort(c.ms.begin(), c.ms.end());
    const double median = c.ms[c.ms.size() / 2];
    std::printf("%-48s %7.3f ms min  %7.3f ms median  (%4.1f %% of a 50 ms tick)\n", c.name.c_str(), c.ms.front(),
                median, 100.0 * median / 50.0);
  }
}

// One instance playing the demo groove as a host plays it: a tick of audio
// (2400 frames at 48 kHz) rendered by the instance's processor before each
// editor tick.
struct Groove {
  static constexpr double kRate = 48000.0;
  static constexpr std::int64_t kTickFrames = 2400;
  PluginInstance* instance = nullptr;
  EditorView* view = nullptr;
  bool processing = false;
  bool playing = false;
  std::int64_t ticks = 0;
  std::vector<float> audio;

  bool open() {
    if (!openDemoView(instance, view)) return false;
    processing = host::startProcessing(*instance, *instance, kRate, static_cast<std::int32_t>(kTickFrames));
    return processing;
  }
  ~Groove() {
    destroyEditorView(view);
    if (processing) host::stopProcessing(*instance, *instance);
    if (instance) {
      if (instance->initialized) instance->terminate();
      instance->release();
    }
  }
  // The audio of one tick: the groove when playing, else silence with the
  // transport stopped (meters fall to rest and stay).
  bool render() {
    host::RenderOptions options;
    options.sampleRate = kRate;
    options.blockSize = static_cast<std::int32_t>(kTickFrames);
    options.transportRunning = playing;
    options.tempo = 120.0;
    options.startPpq = static_cast<double>(ticks++) * 120.0 / 60.0 * static_cast<double>(kTickFrames) / kRate;
    return host::renderOffline(*instance, kTickFrames, {}, options, audio);
  }
};

struct TickCase {
  const char* name;
  bool playing;
  std::function<void()> tick;
  std::vector<double> ms;
};

constexpr int kTicks = 400;

void runTicks(Groove& groove, std::vector<TickCase>& cases) {
  for (int pass = 0; pass < kPasses; ++pass) {
    for (TickCase& c : cases) {
      groove.playing = c.playing;
      for (int i = 0; i < kWarmupFrames + kTicks; ++i) {
        if (!groove.render()) {
          std::fprintf(stderr, "editor_bench: a process call failed\n");
          return;
        }
        const auto start = Clock::now();
        c.tick();
        if (i >= kWarmupFrames) c.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      }
    }
  }
  std::printf("\neditor timer per instance, 100 %% (1080 x 760), demo groove view; per 50 ms tick\n");
  for (TickCase& c : cases) {
    std::sort(c.ms.begin(), c.ms.end());
    const double median = c.ms[c.ms.size() / 2];
    std::printf("%-48s %8.4f ms min  %8.4f ms median  %6.3f %% of a core\n", c.name, c.ms.front(), median,
                100.0 * median / kEditorTimerPeriodMs);
  }
}

}  // namespace

int main() {
  Busy busy;
  if (!busy.open()) {
    std::fprintf(stderr, "editor_bench: could not make the instance and its view\n");
    return 1;
  }
  CairoResources resources;
  std::printf("editor paint, busy view (demo groove, pad 12, STEP LOCKS, meters moving); fonts %s\n",
              resources.family(Font::Label).c_str());

  CountingCanvas counts;
  paintView(*busy.view, counts);
  std::printf("drawing calls per frame: %d (%d fills, %d frames, %d lines, %d circles, %d texts)\n", counts.total(),
              counts.fills, counts.frames, counts.lines, counts.circles, counts.texts);

  std::vector<Case> cases;
  std::vector<cairo_surface_t*> backBuffers;
  for (const int percent : {100, 150}) {
    const int width = kDesignWidth * percent / 100, height = kDesignHeight * percent / 100;
    cairo_surface_t* back = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    backBuffers.push_back(back);
    char name[96];
    std::snprintf(name, sizeof name, "raster %d %% (%d x %d), window's back buffer", percent, width, height);
    cases.push_back({name, width, height, [&busy, &resources, back, width, height] {
                       CairoCanvas canvas(back, width, height, &resources);
                       paintView(*busy.view, canvas);
                       cairo_surface_flush(back);
                     }, {}});
    std::snprintf(name, sizeof name, "raster %d %%, new image per frame", percent);
    cases.push_back({name, width, height, [&busy, &resources, width, height] {
                       CairoCanvas canvas(width, height, &resources);
                       paintView(*busy.view, canvas);
                       cairo_surface_flush(canvas.surface());
                     }, {}});
  }
  // Where a raster frame goes: one recorded frame played back by kind.
  RecordingCanvas frame;
  paintView(*busy.view, frame);
  static const char* const kKinds[] = {"fills", "frames", "lines", "circles", "texts"};
  for (int kind = 0; kind < 5; ++kind) {
    cairo_surface_t* back = backBuffers.front();
    cases.push_back({std::string("  raster 100 %, ") + kKinds[kind] + " only", kDesignWidth, kDesignHeight,
                     [&frame, &resources, back, kind] {
                       CairoCanvas canvas(back, kDesignWidth, kDesignHeight, &resources);
                       replay(frame, canvas, kind);
                       cairo_surface_flush(back);
                     }, {}});
  }
  cases.push_back({"counting canvas (paintView alone)", kDesignWidth, kDesignHeight, [&busy] {
                     CountingCanvas canvas;
                     paintView(*busy.view, canvas);
                   }, {}});
  RecordingCanvas recording;
  cases.push_back({"recording canvas (storage kept across frames)", kDesignWidth, kDesignHeight, [&busy, &recording] {
                     recording.clear();
                     paintView(*busy.view, recording);
                   }, {}});
  cases.push_back({"recording canvas (new per frame)", kDesignWidth, kDesignHeight, [&busy] {
                     RecordingCanvas canvas;
                     paintView(*busy.view, canvas);
                   }, {}});
  run(busy, cases);
  for (cairo_surface_t* back : backBuffers) cairo_surface_destroy(back);

  Groove groove;
  if (!groove.open()) {
    std::fprintf(stderr, "editor_bench: could not start the groove's instance\n");
    return 1;
  }
  EditorView& view = *groove.view;
  cairo_surface_t* back = cairo_image_surface_create(CAIRO_FORMAT_RGB24, view.width, view.height);
  std::vector<PixelRect> painted;
  // Before: the whole view on every tick, hidden or not.
  auto before = [&] {
    onEditorTimer(view);
    CairoCanvas canvas(back, view.width, view.height, &resources);
    paintView(view, canvas);
    cairo_surface_flush(back);
  };
  // After, visible: the tick, the damage, and a paint only when a tile
  // changed (paintViewDamage brings the damage up to date itself, as the
  // window's paint does).
  auto afterVisible = [&] {
    onEditorTimer(view);
    if (updateDamage(view)) {
      CairoCanvas canvas(back, view.width, view.height, &resources);
      paintViewDamage(view, canvas, painted);
    }
  };
  // After, hidden: the window reports itself invisible, so the tick only
  // counts flashes down and reclaims samples.
  auto afterHidden = [&] { onEditorTimer(view); };
  std::vector<TickCase> ticks = {
      // Idle cases first: the meters of a stopped groove have come to rest
      // long before the next pass comes back to them.
      {"before: idle (full repaint every tick)", false, before, {}},
      {"before: hidden (painted all the same)", false, before, {}},
      {"after: idle", false, afterVisible, {}},
      {"after: hidden", false, afterHidden, {}},
      {"before: demo groove playing", true, before, {}},
      {"after: demo groove playing", true, afterVisible, {}},
  };
  // The first "after" tick paints everything into the buffer, as a new
  // window does; that happens during the warm-up.
  forgetShownScene(view);
  runTicks(groove, ticks);
  cairo_surface_destroy(back);
  return 0;
}
