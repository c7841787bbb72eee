// The editor's context: one per view of an instance. It holds what the
// editor shows besides the instrument (selected pad and step, edit mode,
// knob drag, step clipboard, status line, size and the host's content
// scale, and what the window shows, tile by tile) and reaches the instrument
// only through its session: every change is a session edit, and painting
// reads the session's Engine. The view knows no plug-in format; a face (the
// VST 3 shell's IPlugView adapter) forwards the host's calls to it and lends
// it an EditorHost for what only the host can do.
//
// How a face and the OS window drive it:
//   createEditorView(session, host) -> a detached view
//   resizeEditorView, constrainEditorSize, setEditorContentScale: any
//                                       time, attached or not
//   attachEditorView(parent, type)   -> the OS child window (platform.h)
//                                       with its 50 ms timer; the window
//                                       paints only the tiles that changed
//                                       (damage.h), each exactly as
//                                       paintView draws it
//   pointer, key and drop input      -> onPointerPress / Move / Release,
//                                       onPointerWheel, onEditorKey,
//                                       onCaptureLost, onFileDrop (pixels)
//   detachEditorView                 -> ends a drag, destroys the window;
//                                       the context survives for the next
//                                       attach
//   destroyEditorView                -> detached, then freed
//
// All of it is [ui-thread].
#pragma once
#include <cstdint>

#include "editor/canvas.h"
#include "editor/damage.h"
#include "sequencer/pattern_edit.h"
#include "session/session.h"

namespace quor {

struct PlatformWindow;

// The user's zoom range (60 % to 150 %) in pixels at a content scale of 1;
// a host's content scale multiplies them (viewSizeRange).
inline constexpr int kMinViewWidth = 648;
inline constexpr int kMaxViewWidth = 1620;
inline constexpr int kMinViewHeight = 456;
inline constexpr int kMaxViewHeight = 1140;
// The host's content scale factors the view takes (a screen's density:
// 1, 1.25, 1.5, 2, ...).
inline constexpr float kMinContentScale = 0.5f;
inline constexpr float kMaxContentScale = 4.0f;
inline constexpr int kEditorTimerId = 1;
inline constexpr int kStatusTextSize = 192;
inline constexpr int kNumKnobs = 36;  // 0..23 pad settings, 24..35 master
inline constexpr std::uint8_t kEditPadBase = 0;
inline constexpr std::uint8_t kEditStepLocks = 1;
inline constexpr const char* kEditorWindowClassName = "QuorSampler16_v03_View";
inline constexpr const char* kEditorWindowText = "Quor Sampler 16";
inline constexpr const char* kInitialStatusText = "Ready. Play MIDI notes 36-51, or click a pad.";

// What only the host can do for a view. [ui-thread]
class EditorHost {
 public:
  // Asks the host for a new size; the host answers, now or later, with
  // resizeEditorView. False when it refuses.
  virtual bool requestResize(int width, int height) = 0;
  // The host's run loop for the Linux window, with one counted reference
  // that the caller releases (on Linux a vst3::IRunLoop, which only the X11
  // window interprets); null when the host offers none.
  virtual void* acquireRunLoop() = 0;

 protected:
  ~EditorHost() = default;
};

struct EditorView {
  Session* session = nullptr;           // the instance's
  const Engine* engine = nullptr;       // the session's, read for painting
  EditorHost* host = nullptr;           // null: no host services
  PlatformWindow* window = nullptr;     // the child window while attached
  int width = kDesignWidth;             // pixels: design x zoom x contentScale
  int height = kDesignHeight;
  float contentScale = 1.0f;            // the host's, kMinContentScale..kMaxContentScale
  int selectedPad = 0;   // 0..15
  int selectedStep = 0;  // 0..63
  int dragKnob = -1;     // 0..35 while a knob drag is active
  int dragStartY = 0;    // design units
  float dragStartValue = 0.0f;
  std::uint8_t editMode = kEditPadBase;
  std::uint8_t clipboardValid = 0;
  StepClipboard stepClipboard{};
  char statusText[kStatusTextSize] = {};  // UTF-8, zero-terminated
  SceneDamage damage;  // what the window shows, tile by tile (damage.h)
};

// The pixel sizes a view takes at a content scale: the zoom range times
// the factor, rounded.
struct ViewSizeRange {
  int minWidth;
  int maxWidth;
  int minHeight;
  int maxHeight;
};
ViewSizeRange viewSizeRange(float contentScale);

// [ui-thread] A new detached view over the session, or null when memory
// runs out.
EditorView* createEditorView(Session& session, EditorHost* host);
// [ui-thread] Detaches the view and frees it. Null is allowed.
void destroyEditorView(EditorView* view);

// [ui-thread] True when the view can attach to a parent of this platform
// type (the registered platform's, byte for byte).
bool editorPlatformTypeSupported(const char* type);
// [ui-thread] Creates the OS child window in `parent`; false (and the view
// detached) when the type is not supported, the view is attached already
// or the window cannot be made.
bool attachEditorView(EditorView& view, void* parent, const char* type);
// [ui-thread] Ends a drag and destroys the window; nothing when detached.
void detachEditorView(EditorView& view);
// [ui-thread] The new size, each side clamped to its range at the view's
// content scale; the window follows when attached, and a new size repaints
// every tile.
void resizeEditorView(EditorView& view, int width, int height);
// [ui-thread] The size the editor takes for a wished width: clamped to the
// range at the content scale (1 for the first form), and the height from
// the design space's aspect ratio.
void constrainEditorSize(int& width, int& height);
void constrainEditorSize(const EditorView& view, int& width, int& height);
// [ui-thread] The host's content scale: the window keeps the user's zoom
// and takes factor times its pixels (1080 x 760 x zoom x factor), texts and
// lines drawn at that resolution. The view takes the new size at once and
// asks the host for it (which answers with resizeEditorView). False, and
// nothing changed, for a factor outside kMinContentScale..kMaxContentScale
// (or not a number).
bool setEditorContentScale(EditorView& view, float factor);
// [ui-thread] The user's zoom in percent: the width over 1080 x the
// content scale, rounded.
int editorZoomPercent(const EditorView& view);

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
// Each fills a pad from the pad under the point on; with Shift held they
// all become that pad's layers instead (up to 8, ordered by file name,
// 1..127 split evenly), as one edit.
void onFileDrop(EditorView& view, int px, int py, const char* const* pathsUtf8, int count, bool shift = false);
// A key pressed while the editor has the focus or the host forwards it:
// Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo, and the status line says
// what happened. `key` is the character (either case; the control
// characters 0x1A and 0x19 of Ctrl+Z and Ctrl+Y count too). True when the
// editor used the key; false lets the host have it.
bool onEditorKey(EditorView& view, char32_t key, bool ctrl, bool shift);
// The 50 ms tick: counts down the pad flashes, frees retired samples and,
// while the window is visible, asks for a repaint of what changed (and
// for nothing when nothing did).
void onEditorTimer(EditorView& view);

// Draws the whole editor. The canvas maps the 1080 x 760 design space onto
// the view's width x height itself; the OS hands in a canvas over its back
// buffer of that size.
void paintView(EditorView& view, Canvas& canvas);

}  // namespace quor
