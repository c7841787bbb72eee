/*
 * Finds the tiles of the design space that look different from what was last painted, so that only
 * those are drawn again. updateDamage records a full paint as a list of calls, folds each call's
 * signature into the tiles it touches and marks the tiles whose hash changed. paintDamage then
 * replays the recorded calls for an area, and commitDamage notes the pending tiles as shown. No
 * updateDamage may come between painting and committing, or changes that were never drawn would
 * count as shown.
 */
#include "editor/damage.h"

#include <algorithm>

#include "editor/editor_view.h"

namespace quor {

namespace {

// splitmix64's finaliser: every input bit reaches every output bit.
std::uint64_t mix(std::uint64_t h) {
  // Each step can be undone modulo 2^64, as both multipliers are odd, so two different inputs
  // never give the same result here.
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBull;
  return h ^ (h >> 31);
}

// The result depends on the order of the values, so two overlapping calls that swap places change
// the hash. The added constant keeps a zero value on a zero hash from giving zero again.
std::uint64_t feed(std::uint64_t h, std::uint64_t v) { return mix(h ^ (v + 0x9E3779B97F4A7C15ull + (h << 6))); }

// The cast through 16 bits stops a negative coordinate from spreading its sign over the other
// fields: -1 becomes 0xFFFF.
std::uint64_t packRect(Rect r) {
  // Coordinates of a paint stay well inside 16 bits each.
  return (static_cast<std::uint64_t>(static_cast<std::uint16_t>(r.left)) << 48) |
         (static_cast<std::uint64_t>(static_cast<std::uint16_t>(r.top)) << 32) |
         (static_cast<std::uint64_t>(static_cast<std::uint16_t>(r.right)) << 16) |
         static_cast<std::uint64_t>(static_cast<std::uint16_t>(r.bottom));
}

// One unit around every call: the backends round design units to pixels,
// and a pixel on a shared edge may go either way. Lines also reach half
// their width (and a round cap) beyond their ends.
Rect footprintOf(Rect r, int margin) {
  return Rect{r.left - margin, r.top - margin, r.right + margin, r.bottom + margin};
}

int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The tiles a design rectangle touches, as column and row ranges
// (inclusive); false when it touches none.
bool tileRange(Rect r, int& c0, int& c1, int& r0, int& r1) {
  // Rectangles outside the design space must go before the clamping, which would otherwise pull
  // them onto an edge tile. On false the four outputs are left unset.
  if (r.right <= 0 || r.bottom <= 0 || r.left >= kDesignWidth || r.top >= kDesignHeight) return false;
  if (r.right <= r.left || r.bottom <= r.top) return false;
  c0 = clampInt(r.left, 0, kDesignWidth - 1) / kDamageTileWidth;
  // The right edge is exclusive, hence the - 1: a rectangle ending at kDamageTileWidth touches
  // column 0 only.
  c1 = clampInt(r.right - 1, 0, kDesignWidth - 1) / kDamageTileWidth;
  r0 = clampInt(r.top, 0, kDesignHeight - 1) / kDamageTileHeight;
  r1 = clampInt(r.bottom - 1, 0, kDesignHeight - 1) / kDamageTileHeight;
  return true;
}

bool overlaps(Rect a, Rect b) { return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom; }

}  // namespace

// --- Recording ---------------------------------------------------------------

void SceneRecorder::clear() {
  // Calls hold offsets into the text, so both are emptied together.
  calls.clear();
  text.clear();
}

void SceneRecorder::add(Call call, std::string_view utf8) {
  // An offset is kept instead of a view, because the string may move as it grows. It stays out of
  // the signature: a longer text early in the scene would otherwise make every later text look
  // changed.
  call.textOffset = static_cast<std::uint32_t>(text.size());
  call.textLength = static_cast<std::uint32_t>(utf8.size());
  text.append(utf8);
  std::uint64_t h = feed(static_cast<std::uint64_t>(call.kind), packRect(call.rect));
  h = feed(h, (static_cast<std::uint64_t>(call.colour) << 32) | call.outline);
  h = feed(h, (static_cast<std::uint64_t>(static_cast<std::uint32_t>(call.lineWidth)) << 16) |
                  (static_cast<std::uint64_t>(call.font) << 8) | static_cast<std::uint64_t>(call.align));
  h = feed(h, utf8.size());
  // Eight bytes at a time; the length above keeps "ab" and "ab\0" apart.
  for (std::size_t i = 0; i < utf8.size(); i += 8) {
    std::uint64_t word = 0;
    for (std::size_t j = i; j < utf8.size() && j < i + 8; ++j) {
      // Bytes are shifted in from the right, so "ab" becomes 0x6162.
      word = (word << 8) | static_cast<unsigned char>(utf8[j]);
    }
    h = feed(h, word);
  }
  call.signature = h;
  calls.push_back(call);
}

void SceneRecorder::fillRect(Rect r, Colour colour) {
  // The trailing zeros are the text position and signature, which add fills in.
  add(Call{Kind::kFill, r, footprintOf(r, 1), colour, 0, 0, Font::Small, TextAlign::Left, 0, 0, 0});
}

void SceneRecorder::frameRect(Rect r, Colour colour) {
  add(Call{Kind::kFrame, r, footprintOf(r, 1), colour, 0, 0, Font::Small, TextAlign::Left, 0, 0, 0});
}

void SceneRecorder::drawLine(int x1, int y1, int x2, int y2, Colour colour, int width) {
  // The call keeps the end points in their given order, since the last point is not drawn and
  // direction therefore matters; only the footprint uses the sorted span. The margin also gives a
  // vertical line some area: at x = 10 and width 1 it covers 8 to 12, where the bare span would
  // touch no tile.
  const Rect span{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  add(Call{Kind::kLine, Rect{x1, y1, x2, y2}, footprintOf(span, std::max(width, 1) + 1), colour, 0, width, Font::Small,
           TextAlign::Left, 0, 0, 0});
}

void SceneRecorder::drawCircle(Rect bounds, Colour fill, Colour outline) {
  add(Call{Kind::kCircle, bounds, footprintOf(bounds, 1), fill, outline, 0, Font::Small, TextAlign::Left, 0, 0, 0});
}

void SceneRecorder::drawText(Rect r, std::string_view utf8, Colour colour, Font font, TextAlign align) {
  // Every canvas clips a text to its rectangle.
  add(Call{Kind::kText, r, footprintOf(r, 1), colour, 0, 0, font, align, 0, 0, 0}, utf8);
}

void SceneRecorder::replay(const Call& call, Canvas& canvas) const {
  const Rect& r = call.rect;
  switch (call.kind) {
    case Kind::kFill: canvas.fillRect(r, call.colour); return;
    case Kind::kFrame: canvas.frameRect(r, call.colour); return;
    case Kind::kLine: canvas.drawLine(r.left, r.top, r.right, r.bottom, call.colour, call.lineWidth); return;
    case Kind::kCircle: canvas.drawCircle(r, call.colour, call.outline); return;
    case Kind::kText:
      canvas.drawText(r, std::string_view(text).substr(call.textOffset, call.textLength), call.colour, call.font,
                      call.align);
      return;
  }
}

// --- Damage --------------------------------------------------------------------

void mergeTiles(const TileMask& tiles, std::vector<Rect>& out) {
  out.clear();
  for (int row = 0; row < kDamageRows; ++row) {
    const int top = row * kDamageTileHeight;
    for (int c = 0; c < kDamageColumns;) {
      if (!tiles[static_cast<std::size_t>(row * kDamageColumns + c)]) {
        ++c;
        continue;
      }
      // Starts on a tile known to be set, so the run has at least one tile and the loop always
      // advances.
      int end = c;
      while (end < kDamageColumns && tiles[static_cast<std::size_t>(row * kDamageColumns + end)]) ++end;
      const Rect run{c * kDamageTileWidth, top, end * kDamageTileWidth, top + kDamageTileHeight};
      // A run grows the rectangle right above it only when both cover the same columns. Columns 2
      // to 3 in two rows make one rectangle; if the second row has 2 to 4, it starts a new one.
      // Each set tile ends up in exactly one rectangle.
      auto above = std::find_if(out.begin(), out.end(), [&](const Rect& r) {
        return r.left == run.left && r.right == run.right && r.bottom == top;
      });
      if (above != out.end()) {
        above->bottom = run.bottom;
      } else {
        out.push_back(run);
      }
      c = end;
    }
  }
}

bool updateDamage(EditorView& view) {
  SceneDamage& d = view.damage;
  d.scene.clear();
  paintView(view, d.scene);
  // Every tile starts from the same value, so a tile nothing is drawn on still has a hash to
  // compare.
  d.now.fill(0x6A09E667F3BCC908ull);
  for (const SceneRecorder::Call& call : d.scene.calls) {
    int c0, c1, r0, r1;
    if (!tileRange(call.footprint, c0, c1, r0, r1)) continue;
    for (int row = r0; row <= r1; ++row) {
      for (int c = c0; c <= c1; ++c) {
        std::uint64_t& h = d.now[static_cast<std::size_t>(row * kDamageColumns + c)];
        h = feed(h, call.signature);
      }
    }
  }
  for (std::size_t t = 0; t < static_cast<std::size_t>(kDamageTiles); ++t) {
    // Tiles are only added here. One that changes and changes back before a paint stays pending
    // until commitDamage.
    if (!d.known[t] || d.now[t] != d.shown[t]) d.pending.set(t);
  }
  mergeTiles(d.pending, d.rects);
  // Also true when nothing is new but earlier damage still waits to be painted.
  return d.pending.any();
}

// The list is rebuilt by updateDamage and emptied by commitDamage, so go through it before calling
// either.
const std::vector<Rect>& damageRects(const EditorView& view) { return view.damage.rects; }

// Draws the recorded scene, not the view's present state, so the pixels match the hashes that
// commitDamage stores. Unchanged calls in the area are replayed too, in their original order,
// because they may lie under or over the changed ones. A call is drawn whole, even where it
// reaches beyond the clip.
void paintDamage(const EditorView& view, Canvas& canvas, Rect clip) {
  const SceneRecorder& scene = view.damage.scene;
  for (const SceneRecorder::Call& call : scene.calls) {
    if (overlaps(call.footprint, clip)) scene.replay(call, canvas);
  }
}

void commitDamage(EditorView& view) {
  SceneDamage& d = view.damage;
  for (std::size_t t = 0; t < static_cast<std::size_t>(kDamageTiles); ++t) {
    if (!d.pending[t]) continue;
    d.shown[t] = d.now[t];
    d.known.set(t);
  }
  d.pending.reset();
  d.rects.clear();
}

// For when the pixels on screen can no longer be relied on. The rectangles are not rebuilt here,
// so updateDamage has to run before the next paint.
void forgetShownScene(EditorView& view) {
  view.damage.known.reset();
  view.damage.pending.set();
}

}  // namespace quor
