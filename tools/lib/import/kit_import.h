// Bringing kits of other drum programs into a Quor Sampler 16 engine: what a
// source kit says is first read into an ImportPlan (pads, their layer files
// and velocity ranges, volume, pan, pitch and choke group), then the plan is
// loaded into the engine through the plug-in's own file loading, so that
// every sample is decoded and checked exactly as a LOAD in the editor does.
// Everything that cannot be carried, or only approximately, is written as
// one line into the plan's notes.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace quor::import {

struct ImportLayer {
  std::filesystem::path file;  // resolved inside the kit's folder
  int low = 1;                 // MIDI velocities 1..127
  int high = 127;
};

struct ImportPad {
  std::string name;  // the source instrument's name; empty: the pad stays empty
  std::vector<ImportLayer> layers;
  double gain = 1.0;   // linear, applied to the pad's default Volume
  double pan = 0.0;    // -1 (left) .. 1 (right)
  double pitch = 0.0;  // semitones
  int choke = 0;       // 0 off, 1..8
  double releaseMs = -1.0;  // the pad's Release; negative: left at its default
};

struct ImportPlan {
  std::string format;  // "Hydrogen", ...
  std::string kitName;
  ImportPad pads[kNumPads];
  std::vector<std::string> notes;  // one line each: what was skipped or approximated
  std::filesystem::path scratch;   // an unpacked archive's folder, removed by applyPlan
};

// [ui-thread] Reads a Hydrogen drumkit: a folder holding drumkit.xml, or the
// drumkit.xml itself. False with a one-line reason when nothing usable is there.
bool readHydrogenKit(const std::filesystem::path& source, ImportPlan& plan, std::string& error);

// [ui-thread] Reads an SFZ file (with its #include files and #define
// names). Every opcode read and not used is listed once in the notes.
bool readSfzKit(const std::filesystem::path& source, ImportPlan& plan, std::string& error);

// [ui-thread] Reads a DrumGizmo drumkit.xml, its instrument files and
// midimap.xml beside it when there is one: each instrument's samples become
// velocity layers by their power, their audio files' channels mixed to
// stereo by the instrument's main channel map (written into a scratch folder
// as stereo WAV files, removed by applyPlan).
bool readDrumGizmoKit(const std::filesystem::path& source, ImportPlan& plan, std::string& error);

// [ui-thread] Unpacks a .h2drumkit archive (tar.gz) into a new scratch
// folder (`folder`); members that are links, devices or named outside the
// archive are skipped with a note, a member past the size limits refuses
// the whole archive. False (nothing left behind) with a reason.
bool unpackHydrogenArchive(const std::filesystem::path& archive, std::filesystem::path& folder,
                           std::vector<std::string>& notes, std::string& error);

// [ui-thread] Reads any kit the importer knows, chosen by what `source` is.
bool readKit(const std::filesystem::path& source, ImportPlan& plan, std::string& error);

// [ui-thread] Loads the plan into the engine's pads (a pad whose samples are
// refused is left empty, with a note) and removes the plan's scratch folder.
// False when no pad could be filled.
bool applyPlan(ImportPlan& plan, Engine& engine, std::string& error);

// Helpers shared by the importers, public for their tests.

// [any-thread] The file `name` (as a kit file writes it, '/' or '\\'
// separated, relative) inside `folder`: refused when absolute or leading
// outside the folder; when the exact name is missing, a name differing only
// in letter case is taken. False with a reason when nothing matches.
bool resolveKitFile(const std::filesystem::path& folder, const std::string& name, std::filesystem::path& file,
                    std::string& reason);

// [any-thread] A path as UTF-8 text, for notes and messages.
inline std::string utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// [any-thread] At most 8 layers out of `layers` (sorted by velocity), spread
// over the velocity range; the ranges of the kept ones grow to cover what the
// dropped ones played. True when some were dropped.
bool reduceLayers(std::vector<ImportLayer>& layers);

}  // namespace quor::import
