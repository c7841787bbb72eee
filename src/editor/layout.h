// The editor's layout in design units (1080 x 760) and its palette: one
// table read by painting and by the hit tests alike, so a control can never
// be drawn in one place and hit in another. Rectangles are half-open
// (right and bottom exclusive). Constant data: any thread.
#pragma once
#include "editor/canvas.h"

namespace quor {

// Palette.
inline constexpr Colour kColorBackground = rgb(12, 19, 23);
inline constexpr Colour kColorPanel = rgb(22, 33, 38);
inline constexpr Colour kColorControl = rgb(32, 46, 51);
inline constexpr Colour kColorControlActive = rgb(48, 83, 76);
inline constexpr Colour kColorPadSelected = rgb(46, 80, 71);
inline constexpr Colour kColorStepOn = rgb(48, 94, 78);
inline constexpr Colour kColorBorder = rgb(49, 69, 73);
inline constexpr Colour kColorAccent = rgb(145, 238, 204);
inline constexpr Colour kColorLock = rgb(255, 190, 119);
inline constexpr Colour kColorText = rgb(225, 239, 236);
inline constexpr Colour kColorTextDim = rgb(144, 165, 166);

constexpr Rect rectXYWH(int x, int y, int w, int h) { return Rect{x, y, x + w, y + h}; }

// Panels.
inline constexpr Rect kPadsPanel{16, 78, 292, 362};
inline constexpr Rect kKnobPanel{304, 78, 1064, 362};
inline constexpr Rect kSequencerPanel{16, 374, 1064, 598};
inline constexpr Rect kMasterPanel{16, 610, 1064, 736};

// Texts that are not button labels.
inline constexpr Rect kTitleText{18, 12, 428, 46};
inline constexpr Rect kSubtitleText{20, 45, 490, 62};
inline constexpr Rect kTempoText{447, 17, 621, 39};
inline constexpr Rect kPadsHeading{26, 87, 271, 106};
inline constexpr Rect kPadCaption{26, 298, 208, 313};
inline constexpr Rect kKnobPanelHeading{316, 87, 524, 110};
inline constexpr Rect kSequencerHeading{26, 382, 294, 406};
inline constexpr Rect kStepLine{26, 574, 1052, 592};
inline constexpr Rect kMasterHeading{26, 616, 214, 639};
inline constexpr Rect kChainCaption{222, 618, 812, 637};
inline constexpr Rect kStatusLine{18, 739, 1063, 756};

// Sample overview of the selected pad: 254 columns of +-14 units round y 333.
inline constexpr Rect kWaveformArea{26, 316, 282, 350};
inline constexpr int kWaveformCentreY = 333;
inline constexpr int kWaveformColumns = 254;
inline constexpr int kWaveformHalfHeight = 14;

// Output meters: troughs 212 units long.
inline constexpr Rect kMeterLeft{840, 622, 1052, 627};
inline constexpr Rect kMeterRight{840, 630, 1052, 635};
inline constexpr int kMeterLength = 212;

// The 27 command buttons, in the order they are drawn.
enum class ButtonId {
  kLoadKit,
  kSaveKit,
  kPanic,
  kHelp,
  kZoom,
  kLoad,
  kAudition,
  kChaos,
  kEditMode,
  kPadSequence,
  kSequencer,
  kCopy,
  kPaste,
  kClearRow,
  kRandomRow,
  kDemoPattern,
  kPadChance,
  kPadRatchet,
  kLength,
  kStepChance,
  kStepRatchet,
  kClearStepLocks,
  kCapture,
  kOutput,  // the selected pad's "Output": OUT: MAIN or OUT: OWN
  kChoke,
  kSwing,
  kRoundRobin,
};
inline constexpr int kNumButtons = 27;

struct ButtonLayout {
  ButtonId id;
  Rect rect;
  const char* label;  // fixed label; null where the label shows a state
};

inline constexpr ButtonLayout kButtons[kNumButtons] = {
    {ButtonId::kLoadKit, rectXYWH(628, 18, 82, 27), "LOAD KIT"},
    {ButtonId::kSaveKit, rectXYWH(718, 18, 82, 27), "SAVE KIT"},
    {ButtonId::kPanic, rectXYWH(808, 18, 70, 27), "PANIC"},
    {ButtonId::kHelp, rectXYWH(886, 18, 58, 27), "HELP"},
    {ButtonId::kZoom, rectXYWH(952, 18, 110, 27), nullptr},
    {ButtonId::kLoad, rectXYWH(715, 86, 46, 25), "LOAD"},
    {ButtonId::kAudition, rectXYWH(768, 86, 71, 25), "AUDITION"},
    {ButtonId::kChaos, rectXYWH(846, 86, 60, 25), "CHAOS"},
    {ButtonId::kEditMode, rectXYWH(913, 86, 139, 25), nullptr},
    {ButtonId::kPadSequence, rectXYWH(306, 382, 105, 25), nullptr},
    {ButtonId::kSequencer, rectXYWH(419, 382, 121, 25), nullptr},
    {ButtonId::kCopy, rectXYWH(551, 382, 75, 25), "COPY"},
    {ButtonId::kPaste, rectXYWH(634, 382, 75, 25), "PASTE"},
    {ButtonId::kClearRow, rectXYWH(717, 382, 97, 25), "CLEAR ROW"},
    {ButtonId::kRandomRow, rectXYWH(822, 382, 109, 25), "RANDOM ROW"},
    {ButtonId::kDemoPattern, rectXYWH(939, 382, 113, 25), "DEMO PATTERN"},
    {ButtonId::kPadChance, rectXYWH(26, 416, 136, 25), nullptr},
    {ButtonId::kPadRatchet, rectXYWH(170, 416, 125, 25), nullptr},
    {ButtonId::kLength, rectXYWH(303, 416, 99, 25), nullptr},
    {ButtonId::kStepChance, rectXYWH(420, 416, 148, 25), nullptr},
    {ButtonId::kStepRatchet, rectXYWH(576, 416, 148, 25), nullptr},
    {ButtonId::kClearStepLocks, rectXYWH(732, 416, 148, 25), "CLEAR STEP LOCKS"},
    {ButtonId::kCapture, rectXYWH(888, 416, 164, 25), "CAPTURE PAD -> STEP"},
    {ButtonId::kOutput, rectXYWH(620, 86, 88, 25), nullptr},
    {ButtonId::kChoke, rectXYWH(212, 296, 70, 18), nullptr},
    {ButtonId::kSwing, rectXYWH(700, 614, 124, 24), nullptr},
    {ButtonId::kRoundRobin, rectXYWH(531, 86, 82, 25), nullptr},
};

// A pad of several layers shows them side by side in the waveform area,
// layer i in the i-th of `count` equal columns.
constexpr Rect waveformLayerRect(int layer, int count) {
  const int width = kWaveformArea.right - kWaveformArea.left;
  return Rect{kWaveformArea.left + width * layer / count, kWaveformArea.top, kWaveformArea.left + width * (layer + 1) / count,
              kWaveformArea.bottom};
}

constexpr const ButtonLayout& buttonLayout(ButtonId id) { return kButtons[static_cast<int>(id)]; }

// Pad tiles: four columns and four rows, pad 1 top-left, 60 x 40 units.
constexpr Rect padTileRect(int pad) {
  return rectXYWH(26 + 65 * (pad % 4), 115 + 46 * (pad / 4), 60, 40);
}

// Step cells of the selected pad: four rows of sixteen, 59 x 25 units.
constexpr Rect stepCellRect(int step) {
  return rectXYWH(26 + 64 * (step % 16), 452 + 30 * (step / 16), 59, 25);
}

// Knobs: 24 pad knobs in three rows of eight (width 87), 12 master knobs in
// one row (width 80); each is 71 units high, and that is its hit area.
inline constexpr int kKnobHeight = 71;
inline constexpr int kPadKnobWidth = 87;
inline constexpr int kMasterKnobWidth = 80;

constexpr Rect knobRect(int knob) {
  if (knob < 24) return rectXYWH(316 + 92 * (knob % 8), 119 + 77 * (knob / 8), kPadKnobWidth, kKnobHeight);
  return rectXYWH(26 + 86 * (knob - 24), 643, kMasterKnobWidth, kKnobHeight);
}

// Damage tiles: the design space cut into a grid of 30 x 20 tiles of
// 36 x 38 units, the unit of repainting. Every drawing call of a paint
// belongs to each tile its footprint touches; a tile is repainted when the
// calls that touch it change. Tiles cover the design space exactly, without
// overlap, so any widget (today's or a new one) is covered without a table
// of its own.
inline constexpr int kDamageTileWidth = 36;
inline constexpr int kDamageTileHeight = 38;
inline constexpr int kDamageColumns = kDesignWidth / kDamageTileWidth;
inline constexpr int kDamageRows = kDesignHeight / kDamageTileHeight;
inline constexpr int kDamageTiles = kDamageColumns * kDamageRows;
static_assert(kDamageColumns * kDamageTileWidth == kDesignWidth && kDamageRows * kDamageTileHeight == kDesignHeight,
              "the tiles cover the design space exactly");

constexpr Rect damageTileRect(int tile) {
  return rectXYWH(kDamageTileWidth * (tile % kDamageColumns), kDamageTileHeight * (tile / kDamageColumns),
                  kDamageTileWidth, kDamageTileHeight);
}

}  // namespace quor
