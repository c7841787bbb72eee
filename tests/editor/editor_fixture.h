// A fake OS for the editor (dialogs that answer with a chosen path or
// cancel, a message box that answers as told, either at once or when the
// test says, a window that records what the view asked of it), a host frame that records resize requests, and a fixture
// with an instance, a recording component handler and an attached view.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "editor/editor_view.h"
#include "editor/layout.h"
#include "editor/platform.h"
#include "editor/pointer.h"
#include "host/component_handler.h"
#include "shell/plug_view.h"
#include "shell/plugin_instance.h"
#include "vst3/ids.h"

namespace quor {

// The fake's window: what the view asked of it.
struct PlatformWindow {
  EditorView* view = nullptr;
  void* parent = nullptr;
  int width = 0;
  int height = 0;
  int invalidations = 0;
  bool captured = false;
};

}  // namespace quor

namespace quor::testing {

inline constexpr const char* kFakePlatformType = "HWND";

class FakePlatform final : public EditorPlatform {
 public:
  const char* platformType() const override { return kFakePlatformType; }
  PlatformWindow* createWindow(EditorView& view, void* parent, int w, int h) override {
    if (failCreate) return nullptr;
    windows.push_back(new PlatformWindow{&view, parent, w, h});
    ++created;
    return windows.back();
  }
  void destroyWindow(PlatformWindow* window) override {
    EXPECT_NE(window->view->window, window) << "the view forgets its window first";
    // An open question goes with its window, unanswered.
    if (held.window == window) held = Held{};
    std::erase(windows, window);
    delete window;
    ++destroyed;
  }
  void resizeWindow(PlatformWindow* window, int w, int h) override {
    window->width = w;
    window->height = h;
  }
  void invalidate(PlatformWindow* window) override { ++window->invalidations; }
  void captureMouse(PlatformWindow* window) override {
    window->captured = true;
    ++captures;
  }
  void releaseMouse(PlatformWindow* window) override {
    window->captured = false;
    ++releases;
  }
  // Answers at once as told, or, with holdAnswers, keeps the question open
  // until the test answers it (answerHeld), as the X11 helper does.
  void showFileDialog(PlatformWindow* window, const FileDialogRequest& request, FileDialogContinuation then) override {
    dialogs.push_back(request);
    dialogTitles.push_back(request.title);
    if (!window) return;
    if (holdAnswers) {
      held = Held{window, std::move(then), {}};
      return;
    }
    if (then) then(*window->view, FileDialogAnswer{!dialogAnswer.empty(), dialogAnswer});
  }
  void showMessageBox(PlatformWindow* window, const MessageBoxRequest& request, MessageBoxContinuation then) override {
    boxes.push_back(request);
    boxTexts.push_back(request.text);
    if (!window) return;
    if (holdAnswers) {
      held = Held{window, {}, std::move(then)};
      return;
    }
    if (then) then(*window->view, boxAnswer);
  }
  // Answers the question kept open (a path, "" to cancel; or a button) as
  // the platform does: only while its window lives.
  bool answerHeld(const std::string& path, MessageBoxAnswer button = MessageBoxAnswer::kCancel) {
    Held question = std::move(held);
    held = Held{};
    if (!question.window) return false;
    if (question.file) question.file(*question.window->view, FileDialogAnswer{!path.empty(), path});
    if (question.box) question.box(*question.window->view, button);
    return true;
  }
  bool questionOpen() const { return held.window != nullptr; }

  bool failCreate = false;
  std::vector<PlatformWindow*> windows;
  int created = 0;
  int destroyed = 0;
  int captures = 0;
  int releases = 0;
  std::string dialogAnswer;  // empty: the user cancels
  std::vector<FileDialogRequest> dialogs;
  std::vector<std::string> dialogTitles;
  MessageBoxAnswer boxAnswer = MessageBoxAnswer::kNo;
  std::vector<MessageBoxRequest> boxes;
  std::vector<std::string> boxTexts;
  bool holdAnswers = false;
  struct Held {
    PlatformWindow* window = nullptr;
    FileDialogContinuation file;
    MessageBoxContinuation box;
  };
  Held held;
};

// A host frame that records resize requests and answers them with onSize,
// as hosts do.
class RecordingFrame final : public vst3::IPlugFrame {
 public:
  vst3::tresult queryInterface(const vst3::TUID, void** obj) override {
    *obj = nullptr;
    return vst3::kNoInterface;
  }
  vst3::uint32 addRef() override { return static_cast<vst3::uint32>(++refCount); }
  vst3::uint32 release() override { return static_cast<vst3::uint32>(--refCount); }
  vst3::tresult resizeView(vst3::IPlugView* view, vst3::ViewRect* rect) override {
    requests.push_back(*rect);
    return view->onSize(rect);
  }
  int refCount = 1;
  std::vector<vst3::ViewRect> requests;
};

// Calls without their values: "begin 448", "perform 448", "end 448".
inline std::vector<std::string> shapes(const std::vector<std::string>& calls) {
  std::vector<std::string> out;
  for (const std::string& c : calls) out.push_back(c.substr(0, c.find(' ', c.find(' ') + 1)));
  return out;
}

inline FakePlatform& fakePlatform() {
  static FakePlatform platform;
  return platform;
}

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform = &fakePlatform();
    *platform = FakePlatform();
    registerEditorPlatform(platform);
    instance = createPluginInstance();
    ASSERT_TRUE(instance);
    ASSERT_EQ(instance->initialize(nullptr), vst3::kResultOk);
    instance->setComponentHandler(&handler);
    vst3::IPlugView* made = instance->createView("editor");
    ASSERT_TRUE(made);
    plugView = made;
    view = &editorOf(made);
    engine = instance->engine;
  }
  void TearDown() override {
    if (plugView) plugView->release();
    if (instance) {
      instance->terminate();
      instance->release();
    }
  }

  // Attaches the view to a made-up parent.
  void attach() { ASSERT_EQ(plugView->attached(&parentToken, kFakePlatformType), vst3::kResultOk); }
  PlatformWindow* window() const { return view->window; }

  // The first window pixel design coordinate `d` is drawn on, on an axis of
  // `pixels` pixels and `design` units (fills round their edges half up).
  static int toPixel(int d, int pixels, int design) { return (2 * d * pixels + design) / (2 * design); }
  DesignPoint pixelsFor(int x, int y) const {
    return DesignPoint{toPixel(x, view->width, kDesignWidth), toPixel(y, view->height, kDesignHeight)};
  }
  // Presses at a design point, through the window's pixel coordinates.
  void pressAt(int x, int y, PointerPress kind = PointerPress::kLeft, bool shift = false) {
    const DesignPoint p = pixelsFor(x, y);
    onPointerPress(*view, p.x, p.y, kind, shift);
  }
  void pressIn(Rect r, PointerPress kind = PointerPress::kLeft, bool shift = false) {
    pressAt((r.left + r.right) / 2, (r.top + r.bottom) / 2, kind, shift);
  }
  void press(ButtonId id, PointerPress kind = PointerPress::kLeft, bool shift = false) {
    pressIn(buttonLayout(id).rect, kind, shift);
  }
  void moveTo(int x, int y, bool shift = false) {
    const DesignPoint p = pixelsFor(x, y);
    onPointerMove(*view, p.x, p.y, shift);
  }
  void releaseAt(int x, int y) {
    const DesignPoint p = pixelsFor(x, y);
    onPointerRelease(*view, p.x, p.y);
  }
  void resize(int w, int h) {
    vst3::ViewRect r{0, 0, w, h};
    ASSERT_EQ(plugView->onSize(&r), vst3::kResultOk);
  }

  float param(ParamId id) const { return loadParam(*engine, id); }
  StepCell& cell(int pad, int step) { return engine->pattern.cells[pad][step]; }
  std::string status() const { return view->statusText; }

  std::vector<std::string> takeCalls() {
    std::vector<std::string> calls;
    calls.swap(handler.calls);
    return calls;
  }

  FakePlatform* platform = nullptr;
  host::RecordingHandler handler;
  PluginInstance* instance = nullptr;
  vst3::IPlugView* plugView = nullptr;  // the host's side
  EditorView* view = nullptr;           // the editor behind it
  Engine* engine = nullptr;
  int parentToken = 0;
};

}  // namespace quor::testing
