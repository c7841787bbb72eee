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
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "editor/canvas.h"
#include "editor/editor_view.h"
#include "platform/ui/linux/cairo_canvas.h"
#include "sequencer/demo_pattern.h"
#include "shell/plugin_instance.h"
#if __has_include("platform/ui/recording_canvas.h")
#include "platform/ui/recording_canvas.h"
#define QUOR_HAVE_RECORDING_CANVAS 1
#endif

namespace {

using namespace quor;
using Clock = std::chrono::steady_clock;

constexpr int kWarmupFrames = 20;
constexpr int kFrames = 300;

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

struct Busy {
  PluginInstance* instance = nullptr;
  EditorView* view = nullptr;
  int frame = 0;

  bool open() {
    instance = createPluginInstance();
    if (!instance || instance->initialize(nullptr) != vst3::kResultOk) return false;
    writeDemoGroove(*instance->engine);
    view = createEditorView(*instance);
    if (!view) return false;
    view->selectedPad = 11;  // pad 12: locks on every eighth step
    view->selectedStep = 15;
    view->editMode = kEditStepLocks;
    return true;
  }
  ~Busy() {
    if (view) view->release();
    if (instance) {
      if (instance->initialized) instance->terminate();
      instance->release();
    }
  }
  void resize(int width, int height) {
    vst3::ViewRect size{0, 0, width, height};
    view->onSize(&size);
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

struct Timing {
  double minMs;
  double medianMs;
};

template <typename Paint>
Timing timeFrames(Busy& busy, Paint paint) {
  for (int i = 0; i < kWarmupFrames; ++i) {
    busy.advance();
    paint();
  }
  std::vector<double> ms;
  ms.reserve(kFrames);
  for (int i = 0; i < kFrames; ++i) {
    busy.advance();
    const auto start = Clock::now();
    paint();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return {ms.front(), ms[ms.size() / 2]};
}

void report(const char* what, Timing t) {
  std::printf("%-44s %7.3f ms min  %7.3f ms median  (%.0f %% of a 50 ms tick)\n", what, t.minMs, t.medianMs,
              100.0 * t.medianMs / 50.0);
}

}  // namespace

int main() {
  Busy busy;
  if (!busy.open()) {
    std::fprintf(stderr, "editor_bench: could not make the instance and its view\n");
    return 1;
  }
  CairoFonts fonts;
  std::printf("editor paint, busy view (demo groove, pad 12, STEP LOCKS, meters moving); fonts %s\n",
              fonts.family(Font::Label).c_str());

  CountingCanvas counts;
  paintView(*busy.view, counts);
  std::printf("drawing calls per frame: %d (%d fills, %d frames, %d lines, %d circles, %d texts)\n", counts.total(),
              counts.fills, counts.frames, counts.lines, counts.circles, counts.texts);

  const struct {
    const char* name;
    const char* fresh;
    int width, height;
  } sizes[] = {{"raster 100 % (1080 x 760), back buffer", "raster 100 %, new image per frame", 1080, 760},
               {"raster 150 % (1620 x 1140), back buffer", "raster 150 %, new image per frame", 1620, 1140}};
  for (const auto& size : sizes) {
    busy.resize(size.width, size.height);
    cairo_surface_t* back = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.width, size.height);
    report(size.name, timeFrames(busy, [&] {
             CairoCanvas canvas(back, size.width, size.height, &fonts);
             paintView(*busy.view, canvas);
             cairo_surface_flush(back);
           }));
    cairo_surface_destroy(back);
    report(size.fresh, timeFrames(busy, [&] {
             CairoCanvas canvas(size.width, size.height, &fonts);
             paintView(*busy.view, canvas);
             cairo_surface_flush(canvas.surface());
           }));
  }
  busy.resize(kDesignWidth, kDesignHeight);
  report("counting canvas (paintView alone)", timeFrames(busy, [&] {
           CountingCanvas canvas;
           paintView(*busy.view, canvas);
         }));
#ifdef QUOR_HAVE_RECORDING_CANVAS
  report("recording canvas", timeFrames(busy, [&] {
           RecordingCanvas canvas;
           paintView(*busy.view, canvas);
         }));
#else
  std::printf("recording canvas: not built yet\n");
#endif
  return 0;
}
