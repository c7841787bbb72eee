// The scenes the snapshot programs paint (quor-snapshot through cairo,
// quor-snapshot-gdi through GDI), so that both pictures of one scene show
// the same editor: a fresh instance (default kit, pad 1 selected), or the
// demo groove playing for a few steps with pad 12 selected, its locked step
// 16 and STEP LOCKS mode.
//
// The instance is made directly (no module, no host window); the demo
// groove runs through the instance's own audio processor with a playing
// transport, the 50 ms editor timer ticking in step with the rendered audio,
// so the playhead, the pad flashes and the meters show what a user sees.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "editor/editor_view.h"
#include "editor/platform.h"
#include "host/offline_render.h"
#include "engine/sample_slots.h"
#include "kit/demo_pattern.h"
#include "shell/plugin_instance.h"

namespace quor::snapshot {

inline constexpr double kSampleRate = 48000.0;
inline constexpr double kTempo = 120.0;
inline constexpr int kDemoPad = 11;   // pad 12: the locked, ratcheted percussion line
inline constexpr int kDemoStep = 15;  // step 16: locks and a ratchet override of 3
// One editor timer tick of audio.
inline constexpr std::int64_t kTickFrames = static_cast<std::int64_t>(kSampleRate * kEditorTimerPeriodMs / 1000);
// The demo plays 51 ticks, 20.4 sixteenth notes: the playhead stands on
// step 21, the kick of step 21 sounded 50 ms ago.
inline constexpr std::int64_t kDemoFrames = 51 * kTickFrames;

inline int scaled(int design, int percent) { return (design * percent + 50) / 100; }

// The instance, its running processor and one view; all released by the
// destructor whatever happened in between.
class Scene {
 public:
  Scene() = default;
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  ~Scene() {
    destroyEditorView(view);
    if (processing) host::stopProcessing(*instance, *instance);
    if (instance) {
      if (instance->initialized) instance->terminate();
      instance->release();
    }
  }

  // False with the reason in `error`.
  // With `pads`: pad 6 (Open Hat) of three velocity layers (its own sound,
  // the Closed Hat's and the Metal Perc's), in choke group 1 with pad 5,
  // and a swing of 66.7 %.
  bool open(bool demo, int percent, std::string& error, bool pads = false) {
    instance = createPluginInstance();
    if (!instance || instance->initialize(nullptr) != vst3::kResultOk) return fail(error, "could not create an instance");
    instance->ensureDefaultKit();  // the view is made here, not through createView
    view = createEditorView(instance->session, nullptr);
    if (!view) return fail(error, "could not create the editor view");
    resizeEditorView(*view, scaled(kDesignWidth, percent), scaled(kDesignHeight, percent));
    if (pads && !layerPads(error)) return false;
    return !demo || playDemo(error);
  }

  PluginInstance* instance = nullptr;
  EditorView* view = nullptr;
  bool processing = false;

 private:
  static bool fail(std::string& error, const char* why) {
    error = why;
    return false;
  }

  bool layerPads(std::string& error) {
    Engine& engine = *instance->engine;
    constexpr int kPad = 5;
    const int sources[3] = {5, 4, 7};
    LayerSpec specs[3];
    for (int i = 0; i < 3; ++i) {
      Sample* sample = engine.sampleSlots[sources[i]].load();
      if (!sample) return fail(error, "the default kit lacks a pad");
      int low = 0, high = 0;
      evenLayerRange(3, i, low, high);
      specs[i] = {sample, low, high};
    }
    Sample* record = createLayeredSample(specs, 3);
    if (!record) return fail(error, "no memory for the layers");
    publishSample(engine, kPad, record);
    for (int pad : {4, 5}) storeParam(engine, padChokeParamId(pad), toNormalized(padChokeParamId(pad), 1.0f));
    storeParam(engine, kParamSwing, toNormalized(kParamSwing, 2.0f / 3.0f));
    view->selectedPad = kPad;
    std::snprintf(view->statusText, sizeof view->statusText, "%s",
                  "Pad 06: 3 layers (Open Hat ... Metal Perc)  |  choke group 1 with pad 05");
    return true;
  }

  bool playDemo(std::string& error) {
    writeDemoGroove(*instance->engine);
    // The line the DEMO PATTERN button leaves.
    std::snprintf(view->statusText, sizeof view->statusText, "%s",
                  "Demo pattern loaded. Start the DAW transport. MIDI input remains active.");
    view->selectedPad = kDemoPad;
    view->selectedStep = kDemoStep;
    view->editMode = kEditStepLocks;
    processing = host::startProcessing(*instance, *instance, kSampleRate, static_cast<std::int32_t>(kTickFrames));
    if (!processing) return fail(error, "the processor did not start");
    host::RenderOptions options;
    options.sampleRate = kSampleRate;
    options.blockSize = static_cast<std::int32_t>(kTickFrames);
    options.transportRunning = true;
    options.tempo = kTempo;
    std::vector<float> audio;
    const double quartersPerTick = kTempo / 60.0 * static_cast<double>(kTickFrames) / kSampleRate;
    for (std::int64_t done = 0; done < kDemoFrames; done += kTickFrames) {
      options.startPpq = static_cast<double>(done / kTickFrames) * quartersPerTick;
      if (!host::renderOffline(*instance, kTickFrames, {}, options, audio)) return fail(error, "a process call failed");
      onEditorTimer(*view);
    }
    return true;
  }
};

}  // namespace quor::snapshot
