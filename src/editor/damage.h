// What the window shows and what changed since: the editor repaints only
// the tiles (layout.h) whose picture differs from the one on screen.
//
// A frame is first recorded: paintView into a canvas that keeps every call
// (kind, rectangle, colours, text) and draws nothing, about as cheap as
// formatting the texts. Each call gets a 64-bit signature, and each tile
// the running signature of the calls whose footprint touches it, in paint
// order. A tile whose signature equals the one shown is, pixel for pixel,
// what a full repaint would draw there: its pixels depend only on the calls
// that touch it. The others are repainted by playing back, in order, every
// recorded call that touches them, onto a canvas clipped to them, which is
// exactly what a full repaint draws inside those tiles.
//
// How a window uses it (the X11 and Win32 windows both do):
//   timer tick, input  -> updateDamage (only while the window is visible);
//                         when it returns true, ask the OS for a paint
//   the paint          -> updateDamage again (the frame painted is the one
//                         recorded now), then for each damageRects entry:
//                         clip the canvas to it and paintDamage; then
//                         commitDamage; then show the painted rectangles
//   new back buffer,   -> forgetShownScene: every tile waits
//   resize
//
// All of it is [ui-thread], on the thread that runs the view.
#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/canvas.h"
#include "editor/layout.h"

namespace quor {

struct EditorView;

using TileMask = std::bitset<kDamageTiles>;

// A Canvas that records calls for playback and signs them; storage is kept
// from frame to frame, so a steady editor allocates nothing.
class SceneRecorder final : public Canvas {
 public:
  enum class Kind { kFill, kFrame, kLine, kCircle, kText };
  struct Call {
    Kind kind;
    Rect rect;  // a line's (x1, y1, x2, y2)
    Rect footprint;  // design units every pixel it may touch lies in
    Colour colour;
    Colour outline;
    int lineWidth;
    Font font;
    TextAlign align;
    std::uint32_t textOffset;
    std::uint32_t textLength;
    std::uint64_t signature;
  };

  void fillRect(Rect r, Colour colour) override;
  void frameRect(Rect r, Colour colour) override;
  void drawLine(int x1, int y1, int x2, int y2, Colour colour, int width) override;
  void drawCircle(Rect bounds, Colour fill, Colour outline) override;
  void drawText(Rect r, std::string_view utf8, Colour colour, Font font, TextAlign align) override;

  void clear();
  // Draws one recorded call onto a canvas.
  void replay(const Call& call, Canvas& canvas) const;

  std::vector<Call> calls;
  std::string text;  // every text of the frame, one after the other

 private:
  void add(Call call, std::string_view utf8 = {});
};

struct SceneDamage {
  SceneRecorder scene;                          // the frame last recorded
  std::array<std::uint64_t, kDamageTiles> now{};    // its tile signatures
  std::array<std::uint64_t, kDamageTiles> shown{};  // what each tile shows
  TileMask known;    // tiles that show a recorded frame at the current size
  TileMask pending;  // tiles that differ from what they show
  std::vector<Rect> rects;  // pending, merged into rectangles of whole tiles
};

// [ui-thread] Records the frame a full paint would draw now and marks the
// tiles that differ from what is shown; true when any tile waits.
bool updateDamage(EditorView& view);
// [ui-thread] The waiting tiles as of the last updateDamage, merged into
// few rectangles (design units, whole tiles, no overlap).
const std::vector<Rect>& damageRects(const EditorView& view);
// [ui-thread] Plays back, in paint order, every call of the recorded frame
// that touches `clip`; the caller has clipped the canvas to `clip` (its
// pixels as the canvas maps design units), so the canvas then shows there
// exactly what a full paint of the frame shows.
void paintDamage(const EditorView& view, Canvas& canvas, Rect clip);
// [ui-thread] The waiting tiles now show the recorded frame.
void commitDamage(EditorView& view);
// [ui-thread] The window's pixels are gone (a new back buffer, a new size):
// every tile waits for the next paint.
void forgetShownScene(EditorView& view);

// Whole tiles merged into rectangles: the runs of each row, a run joined
// with the one above it where both span the same columns.
void mergeTiles(const TileMask& tiles, std::vector<Rect>& out);

}  // namespace quor
