// The editor's view object: the IPlugView the host gets from
// createView("editor"), and the editor's own context (selected pad and
// step, edit mode, knob drag, step clipboard, status line). Everything shown
// is read from the instance's Engine at paint time; the view keeps no copy
// of parameter values.
//
// How a host and the OS window drive it:
//   createView("editor")     -> EditorView, refCount 1, one reference held
//                               on the instance (and so on its Engine)
//   setFrame, onSize, checkSizeConstraint: any time, attached or not
//   attached(parent, type)   -> the OS child window (platform.h) with its
//                               50 ms timer; paints arrive as paintView
//   pointer and drop input   -> onPointerPress / Move / Release, onWheel,
//                               onCaptureLost, onFileDrop (pixels)
//   removed                  -> ends a drag, destroys the window; the
//                               context survives for the next attached
//   release to 0             -> removed, frame released, instance released
//
// All of it is [ui-thread] except addRef and release, which a host may call
// from any thread (the count is atomic).
#pragma once
#include <atomic>
#include <cstdint>

#include "editor/canvas.h"
#include "sequencer/pattern_edit.h"
#include "shell/plugin_instance.h"
#include "vst3/interfaces.h"

namespace quor {

struct PlatformWindow;

inline constexpr int kMinViewWidth = 648;
inline constexpr int kMaxViewWidth = 1620;
inline constexpr int kMinViewHeight = 456;
inline constexpr int kMaxViewHeight = 1140;
inline constexpr int kEditorTimerId = 1;
inline constexpr int kStatusTextSize = 192;
inline constexpr int kNumKnobs = 36;  // 0..23 pad settings, 24..35 master
inline constexpr std::uint8_t kEditPadBase = 0;
inline constexpr std::uint8_t kEditStepLocks = 1;
inline constexpr const char* kEditorWindowClassName = "QuorSampler16_v03_View";
inline constexpr const char* kEditorWindowText = "Quor Sampler 16";
inline constexpr const char* kInitialStatusText = "Ready. Play MIDI notes 36-51, or click a pad.";

struct EditorView final : public vst3::IPlugView {
  // FUnknown.
  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override;
  vst3::uint32 release() override;
  // IPlugView.
  vst3::tresult isPlatformTypeSupported(vst3::FIDString type) override;
  vst3::tresult attached(void* parent, vst3::FIDString type) override;
  vst3::tresult removed() override;
  vst3::tresult onWheel(float distance) override;
  vst3::tresult onKeyDown(vst3::char16 key, vst3::int16 keyCode, vst3::int16 modifiers) override;
  vst3::tresult onKeyUp(vst3::char16 key, vst3::int16 keyCode, vst3::int16 modifiers) override;
  vst3::tresult getSize(vst3::ViewRect* size) override;
  vst3::tresult onSize(vst3::ViewRect* newSize) override;
  vst3::tresult onFocus(vst3::TBool state) override;
  vst3::tresult setFrame(vst3::IPlugFrame* frame) override;
  vst3::tresult canResize() override;
  vst3::tresult checkSizeConstraint(vst3::ViewRect* rect) override;

  std::atomic<vst3::int32> refCount{1};
  PluginInstance* instance = nullptr;  // one counted reference while the view lives
  Engine* engine = nullptr;            // the instance's
  vst3::IPlugFrame* frame = nullptr;   // one counted reference while set
  PlatformWindow* window = nullptr;    // the child window while attached
  int width = kDesignWidth;            // pixels
  int height = kDesignHeight;
  int selectedPad = 0;   // 0..15
  int selectedStep = 0;  // 0..63
  int dragKnob = -1;     // 0..35 while a knob drag is active
  int dragStartY = 0;    // design units
  float dragStartValue = 0.0f;
  std::uint8_t editMode = kEditPadBase;
  std::uint8_t clipboardValid = 0;
  StepClipboard stepClipboard{};
  char statusText[kStatusTextSize] = {};  // UTF-8, zero-terminated

 private:
  friend EditorView* createEditorView(PluginInstance& instance);
  EditorView() = default;
  ~EditorView() = default;
};

// [ui-thread] A new detached view of the instance with refCount 1, holding
// one reference on the instance; null when memory runs out (no reference
// is then taken).
EditorView* createEditorView(PluginInstance& instance);

// Which press a pointer event is. A second left press within the OS's
// double-click time arrives as kLeftDouble; a second right press within it
// is not reported at all (the window's default handling drops it).
enum class PointerPress { kLeft, kLeftDouble, kRight };

// Input from the OS window, positions in window pixels (negative or beyond
// the size while the mouse is captured). `shift` is the Shift key's state
// when the event happened. After each of these the view has asked for the
// repaints it needs; the caller does nothing more.
void onPointerPress(EditorView& view, int px, int py, PointerPress press, bool shift);
void onPointerMove(EditorView& view, int px, int py, bool shift);
void onPointerRelease(EditorView& view, int px, int py);
// The mouse capture went to another window (or was released by anyone
// else): ends a knob drag cleanly.
void onCaptureLost(EditorView& view);
// A wheel turn of `delta` units, 120 per notch (fractions for fine wheels),
// positive away from the user. True when a knob took it; false when the
// pointer is over no knob and the OS should pass the wheel on to the parent.
bool onPointerWheel(EditorView& view, int px, int py, int delta);
// Files dropped at a point: paths as UTF-8, in the order the OS lists them.
void onFileDrop(EditorView& view, int px, int py, const char* const* pathsUtf8, int count);
// The 50 ms tick: counts down the pad flashes, frees retired samples and
// asks for a repaint.
void onEditorTimer(EditorView& view);

// Draws the whole editor. The canvas maps the 1080 x 760 design space onto
// the view's width x height itself; the OS hands in a canvas over its back
// buffer of that size.
void paintView(EditorView& view, Canvas& canvas);

}  // namespace quor
