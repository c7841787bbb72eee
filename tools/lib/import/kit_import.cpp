/*
 * Reads a drum kit from disk into an ImportPlan and loads that plan into the engine's pads.
 * readKit picks a reader by what the source is; the Hydrogen reader gathers its instruments first,
 * and placeInstruments then spreads them over the pads, since a pad can be given out fairly once
 * all notes are known. The plan is the shared state: readers fill its pads and notes, and
 * applyPlan, called after a reader has returned true, decodes the files and sets the pad
 * parameters. An unpacked archive has to stay on disk between those two calls, because the plan's
 * layers point into it.
 */
#include "import/kit_import.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "import/xml_reader.h"
#include "kit/sample_loading.h"
#include "params/params.h"
#include "samples/decoder.h"
#include "samples/sample.h"

namespace quor::import {

namespace fs = std::filesystem;

namespace {

// 16 MiB (16777216 bytes), checked against the file's size before any of it is read.
constexpr std::uintmax_t kMaxKitXmlBytes = 16u << 20;

// std::tolower is undefined for negative values, hence the cast through unsigned char for bytes
// above 127. In the default C locale this changes ASCII letters only, so the bytes of other UTF-8
// characters pass through untouched.
std::string lowerText(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Fills `text` on success only; on failure `error` holds the reason. An empty file counts as read:
// inserting no characters sets the fail bit on `all`, not on `in`, which is the stream tested.
bool readTextFile(const fs::path& path, std::uintmax_t limit, std::string& text, std::string& error) {
  std::error_code failed;
  const std::uintmax_t size = fs::file_size(path, failed);
  if (failed) {
    error = "cannot read " + utf8(path) + ": " + failed.message();
    return false;
  }
  if (size > limit) {
    error = utf8(path) + " is larger than any kit file (" + std::to_string(size) + " bytes)";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  if (!in) {
    error = "cannot read " + utf8(path);
    return false;
  }
  text = all.str();
  return true;
}

// Takes the number at the start of the text, so "0.5x" gives 0.5. Empty text, text without a
// leading number, "nan", "inf" and overflowing values such as "1e999" give the fallback, so
// callers can count on a finite result.
double number(const std::string& text, double fallback) {
  if (text.empty()) return fallback;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || !std::isfinite(value)) return fallback;
  return value;
}

// A kit's number as an int, whatever its size (a cast of a huge double is undefined).
int wholeNumber(double value) { return static_cast<int>(std::clamp(value, -1.0e9, 1.0e9)); }

// A layer file with Hydrogen's velocity range (0..1) and its gain and pitch.
struct HydrogenLayer {
  fs::path file;
  double min = 0.0;
  double max = 1.0;
  double gain = 1.0;
  double pitch = 0.0;
};

// One instrument as read from the XML, before it has a pad. The -1 in note and muteGroup means
// that the kit names none.
struct HydrogenInstrument {
  std::string name;
  int note = -1;
  int muteGroup = -1;
  // Already the product of the instrument's volume and gain; the layers' own gains are kept apart.
  double volume = 1.0;
  double pan = 0.0;
  double pitch = 0.0;
  // In the kit's order, which matters: where ranges overlap the earlier layer plays, and the first
  // layer sets the pad's gain and pitch.
  std::vector<HydrogenLayer> layers;
};

// Appends one layer to `out`, or none: a layer without a file name is passed over silently, one
// whose file cannot be resolved leaves a note. A min above max is kept as read; such a layer
// matches no velocity and placeInstruments drops it.
void readHydrogenLayer(const XmlElement& layer, const fs::path& folder, const std::string& instrument,
                       std::vector<HydrogenLayer>& out, ImportPlan& plan) {
  const std::string name = childText(layer, "filename");
  if (name.empty()) return;
  HydrogenLayer l;
  std::string reason;
  if (!resolveKitFile(folder, name, l.file, reason)) {
    plan.notes.push_back(instrument + ": layer " + name + " skipped: " + reason);
    return;
  }
  l.min = std::clamp(number(childText(layer, "min"), 0.0), 0.0, 1.0);
  l.max = std::clamp(number(childText(layer, "max"), 1.0), 0.0, 1.0);
  l.gain = number(childText(layer, "gain"), 1.0);
  l.pitch = number(childText(layer, "pitch"), 0.0);
  out.push_back(l);
}

// Works in two passes so that an instrument with a note of its own is not pushed off its pad by
// one without. The first pass gives notes 36..51 their pads, the second puts the rest on the
// lowest free ones; after that each used pad gets its layers, levels and choke group.
void placeInstruments(std::vector<HydrogenInstrument>& instruments, ImportPlan& plan) {
  int slot[kNumPads];
  std::fill(slot, slot + kNumPads, -1);
  std::vector<int> unplaced;
  for (int i = 0; i < static_cast<int>(instruments.size()); ++i) {
    const int note = instruments[i].note;
    // Note 38 takes slot 2, which messages call pad 3. A second instrument on note 38 finds the
    // slot taken and joins the unplaced ones, so the first in the kit wins.
    if (note >= 36 && note <= 51 && slot[note - 36] < 0) {
      slot[note - 36] = i;
    } else {
      unplaced.push_back(i);
    }
  }
  // Moves forward only, as no slot is ever freed. Once it reaches kNumPads, every further
  // instrument gets the "no pad left" note.
  int next = 0;
  for (int i : unplaced) {
    while (next < kNumPads && slot[next] >= 0) ++next;
    if (next >= kNumPads) {
      plan.notes.push_back(instruments[i].name + ": no pad left (the kit has more than 16 instruments)");
      continue;
    }
    slot[next] = i;
    // An instrument without a note had no wish to miss, so it is placed without a message.
    if (instruments[i].note >= 0) {
      plan.notes.push_back(instruments[i].name + ": note " + std::to_string(instruments[i].note) +
                           (instruments[i].note >= 36 && instruments[i].note <= 51 ? " taken already" : " is outside 36..51") +
                           ", placed on pad " + std::to_string(next + 1));
    }
  }
  std::map<int, int> groups;  // Hydrogen mute group -> choke group
  for (int pad = 0; pad < kNumPads; ++pad) {
    if (slot[pad] < 0) continue;
    HydrogenInstrument& in = instruments[slot[pad]];
    ImportPad& p = plan.pads[pad];
    p.name = in.name;
    // Hydrogen picks, for a velocity v/127, the first layer whose min..max holds it.
    std::vector<int> owner(128, -1);
    // Turns ranges that may overlap or leave gaps into one owner per velocity. With layers 0..0.5
    // and 0.5..1, velocity 63 (0.496) goes to the first and 64 (0.504) to the second; a velocity
    // no layer holds stays -1.
    for (int v = kMinLayerVelocity; v <= kMaxLayerVelocity; ++v) {
      const double value = v / 127.0;
      for (int l = 0; l < static_cast<int>(in.layers.size()); ++l) {
        if (value >= in.layers[l].min && value <= in.layers[l].max) {
          owner[v] = l;
          break;
        }
      }
    }
    // Set when the velocities a layer owns are not contiguous. A layer 0..1 listed after one of
    // 0.4..0.6 owns 1..50 and 77..127, but an ImportLayer holds a single range, so it becomes
    // 1..127.
    bool uneven = false;
    for (int l = 0; l < static_cast<int>(in.layers.size()); ++l) {
      ImportLayer layer{in.layers[l].file, 0, 0};
      for (int v = 1; v <= 127; ++v) {
        if (owner[v] != l) continue;
        // Zero can mark "none found yet" because velocities start at 1.
        if (layer.low == 0) layer.low = v;
        if (layer.high != 0 && layer.high != v - 1) uneven = true;
        layer.high = v;
      }
      if (layer.low == 0) {
        plan.notes.push_back(in.name + ": layer " + utf8(in.layers[l].file.filename()) +
                             " plays no MIDI velocity, skipped");
        continue;
      }
      p.layers.push_back(layer);
    }
    if (uneven) plan.notes.push_back(in.name + ": a layer plays two velocity ranges; it gets the span of both");
    // reduceLayers and the loading expect ascending ranges, while a kit may list its layers in any
    // order. No two lows are equal here, as each velocity has one owner.
    std::stable_sort(p.layers.begin(), p.layers.end(), [](const ImportLayer& a, const ImportLayer& b) { return a.low < b.low; });
    // Taken beforehand because reduceLayers overwrites the vector, and the note needs the old
    // count.
    const std::size_t before = p.layers.size();
    if (reduceLayers(p.layers)) {
      plan.notes.push_back(in.name + ": " + std::to_string(before) + " layers reduced to 8 over the velocity range");
    }
    // Gains and pitches of layers: the pad has one Volume and one Pitch.
    double gain = in.layers.empty() ? 1.0 : in.layers[0].gain;
    // in.layers is still in the kit's order, so this is the first layer listed, not the softest
    // one in p.layers.
    double pitch = in.layers.empty() ? 0.0 : in.layers[0].pitch;
    bool layerGainsDiffer = false, layerPitchesDiffer = false;
    for (const HydrogenLayer& l : in.layers) {
      layerGainsDiffer |= l.gain != gain;
      layerPitchesDiffer |= l.pitch != pitch;
    }
    if (layerGainsDiffer) {
      plan.notes.push_back(in.name + ": the layers' gains differ; the pad takes the first layer's");
    }
    if (layerPitchesDiffer) {
      plan.notes.push_back(in.name + ": the layers' pitches differ; the pad takes the first layer's");
    }
    // Gains are linear factors and multiply; pitches are semitones and add.
    p.gain = in.volume * gain;
    p.pan = std::clamp(in.pan, -1.0, 1.0);
    p.pitch = in.pitch + pitch;
    if (in.muteGroup >= 0) {
      auto found = groups.find(in.muteGroup);
      // Choke numbers are handed out in pad order, starting at 1 because 0 means off. When eight
      // are in use, a group that already has a number still gets it, and only new groups are
      // turned down.
      if (found == groups.end() && groups.size() < 8) found = groups.emplace(in.muteGroup, static_cast<int>(groups.size()) + 1).first;
      if (found != groups.end()) {
        p.choke = found->second;
      } else {
        plan.notes.push_back(in.name + ": mute group " + std::to_string(in.muteGroup) + " not carried (8 choke groups at most)");
      }
    }
  }
}

}  // namespace

// Checks the name as text first, then walks it part by part on disk, and last compares the
// resolved paths, because a link can lead elsewhere although the text looks fine. `file` is
// written on success only.
bool resolveKitFile(const fs::path& folder, const std::string& name, fs::path& file, std::string& reason) {
  std::string relative = name;
  std::replace(relative.begin(), relative.end(), '\\', '/');
  // "instr/../samples/x.wav" names a file inside the kit; what still leads
  // upward after the names cancel is refused below.
  if (!relative.empty() && relative[0] != '/') {
    // Works on the text alone, without touching the disk. A name that cancels out completely, such
    // as "a/..", keeps its original form and fails in the walk below.
    const std::string normal = fs::path(relative).lexically_normal().generic_string();
    if (!normal.empty() && normal != ".") relative = normal;
  }
  if (relative.empty()) {
    reason = "no file name";
    return false;
  }
  // Backslashes are slashes by now, so this also catches names like "\\host\share", and the second
  // test catches drive letters such as "C:".
  if (relative[0] == '/' || (relative.size() > 1 && relative[1] == ':')) {
    reason = "an absolute path (" + name + ") is not taken; kit files name samples inside the kit";
    return false;
  }
  fs::path at = folder;
  std::size_t start = 0;
  // The bound includes size() so that a trailing slash yields one last empty part, which is
  // skipped. For "a/b" start goes 0, 2, 4, and 4 ends the loop.
  while (start <= relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    const std::string part = relative.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      reason = name + " leads outside the kit's folder";
      return false;
    }
    // Takes the name's bytes as UTF-8 on every platform, matching utf8(), which the comparison
    // below uses.
    fs::path next = at / fs::u8path(part);
    std::error_code failed;
    if (!fs::exists(next, failed)) {
      // Kits made on systems that ignore letter case name files loosely.
      bool matched = false;
      const std::string wanted = lowerText(part);
      // Runs for each part on its own, so folders may differ in case as well as the file:
      // "Samples/Kick.wav" finds "samples/kick.WAV". The error_code forms keep an unreadable
      // folder from throwing; it ends the search as "missing".
      for (fs::directory_iterator it(at, failed), last; !failed && it != last; it.increment(failed)) {
        if (lowerText(utf8(it->path().filename())) == wanted) {
          next = it->path();
          matched = true;
          break;
        }
      }
      if (!matched) {
        reason = name + " is missing";
        return false;
      }
    }
    at = next;
  }
  // A link inside the kit must not lead out of it either.
  std::error_code failed;
  // Both paths are resolved, so that a kit folder which is itself reached through a link still
  // compares as the start of its files' paths.
  const fs::path real = fs::weakly_canonical(at, failed);
  const fs::path base = fs::weakly_canonical(folder, failed);
  if (failed) {
    reason = "cannot resolve " + name;
    return false;
  }
  const std::string realText = utf8(real), baseText = utf8(base);
  // A shared beginning is not enough: with base "/kits/a" the path "/kits/ab/x.wav" matches all
  // the base's characters, yet the next one is "b" and no separator, so it is refused.
  if (realText.compare(0, baseText.size(), baseText) != 0 ||
      (realText.size() > baseText.size() && realText[baseText.size()] != '/' && realText[baseText.size()] != '\\')) {
    reason = name + " leads outside the kit's folder";
    return false;
  }
  if (!fs::is_regular_file(real, failed)) {
    reason = name + " is not a file";
    return false;
  }
  // The caller gets the resolved path, not the name as written. The SFZ reader relies on this to
  // recognise a file it has open already.
  file = real;
  return true;
}

// Leaves up to kMaxLayers layers alone. Above that it picks evenly by index, not by width of
// range, and the first and last are always among the picks.
bool reduceLayers(std::vector<ImportLayer>& layers) {
  const int count = static_cast<int>(layers.size());
  if (count <= kMaxLayers) return false;
  std::vector<ImportLayer> kept;
  for (int i = 0; i < kMaxLayers; ++i) {
    // With 10 layers and a limit of 8, i * 9 / 7 rounds to 0, 1, 3, 4, 5, 6, 8, 9, dropping layers
    // 2 and 7. The step is larger than 1 whenever this runs, so no layer is picked twice.
    const int pick = static_cast<int>(std::lround(static_cast<double>(i) * (count - 1) / (kMaxLayers - 1)));
    kept.push_back(layers[pick]);
  }
  // Each kept layer plays from its own lowest velocity up to the next one's.
  kept.front().low = layers.front().low;
  // If 20..29 and 41..60 are kept and 30..40 between them was dropped, the first now plays 20..40.
  for (int i = 0; i + 1 < kMaxLayers; ++i) kept[i].high = kept[i + 1].low - 1;
  kept.back().high = layers.back().high;
  layers = kept;
  return true;
}

// Collects every instrument that has at least one usable layer, then places them together. A false
// return can leave the format, name and notes already written in the plan.
bool readHydrogenKit(const fs::path& source, ImportPlan& plan, std::string& error) {
  std::error_code failed;
  // A source that does not exist is no directory, so it is treated as the file itself and
  // readTextFile reports it.
  const fs::path xmlPath = fs::is_directory(source, failed) ? source / "drumkit.xml" : source;
  // A bare "drumkit.xml" has an empty parent path; "." gives resolveKitFile a folder it can list.
  const fs::path folder = xmlPath.parent_path().empty() ? fs::path(".") : xmlPath.parent_path();
  std::string text;
  if (!readTextFile(xmlPath, kMaxKitXmlBytes, text, error)) return false;
  std::string xmlError;
  const std::unique_ptr<XmlElement> root = parseXml(text, xmlError);
  if (!root) {
    error = utf8(xmlPath) + ": " + xmlError;
    return false;
  }
  if (root->name != "drumkit_info") {
    error = utf8(xmlPath) + " is no Hydrogen drumkit (its root is <" + root->name + ">)";
    return false;
  }
  plan.format = "Hydrogen";
  plan.kitName = childText(*root, "name");
  const XmlElement* list = child(*root, "instrumentList");
  if (!list) {
    error = utf8(xmlPath) + " lists no instruments";
    return false;
  }
  std::vector<HydrogenInstrument> instruments;
  // These notes appear once per kit, naming the first instrument concerned, so that a large kit
  // does not repeat them for each one.
  bool filtersNoted = false, envelopesNoted = false;
  for (const XmlElement* element : children(*list, "instrument")) {
    HydrogenInstrument in;
    in.name = childText(*element, "name");
    if (in.name.empty()) in.name = "instrument " + childText(*element, "id");
    in.note = wholeNumber(number(childText(*element, "midiOutNote"), -1));
    in.muteGroup = wholeNumber(number(childText(*element, "muteGroup"), -1));
    in.volume = number(childText(*element, "volume"), 1.0) * number(childText(*element, "gain"), 1.0);
    if (child(*element, "pan")) {
      in.pan = number(childText(*element, "pan"), 0.0);
    } else if (child(*element, "pan_L") || child(*element, "pan_R")) {
      // The older form keeps a level per side (1 and 1: the middle).
      const double left = number(childText(*element, "pan_L"), 1.0), right = number(childText(*element, "pan_R"), 1.0);
      // Scales the difference by the louder side: left 1 and right 0.5 give -0.5, half left. When
      // both are 0 the division is avoided and the pan stays in the middle.
      const double larger = std::max(left, right);
      in.pan = larger > 0.0 ? (right - left) / larger : 0.0;
    }
    in.pitch = number(childText(*element, "pitchOffset"), 0.0);
    const std::string selection = childText(*element, "sampleSelectionAlgo");
    if (!selection.empty() && selection != "VELOCITY") {
      plan.notes.push_back(in.name + ": sample selection " + selection + " approximated by the layers' velocity ranges");
    }
    if (childText(*element, "isMuted") == "true") {
      plan.notes.push_back(in.name + ": muted in the kit; imported playing");
    }
    if (!filtersNoted && childText(*element, "filterActive") == "true") {
      plan.notes.push_back(in.name + ": its filter is not carried");
      filtersNoted = true;
    }
    if (!envelopesNoted && (number(childText(*element, "Attack"), 0.0) > 0.0 || number(childText(*element, "Decay"), 0.0) > 0.0)) {
      plan.notes.push_back(in.name + ": its attack and decay envelope is not carried");
      envelopesNoted = true;
    }
    // Layers: in components (newer kits), directly in the instrument, or one file.
    const std::vector<const XmlElement*> components = children(*element, "instrumentComponent");
    for (const XmlElement* component : components) {
      const double componentGain = number(childText(*component, "gain"), 1.0);
      // Marks where this component's layers begin, so that its gain reaches them and not those of
      // the components before. A component gain of 0.5 turns a layer gain of 0.8 into 0.4.
      const std::size_t first = in.layers.size();
      for (const XmlElement* layer : children(*component, "layer")) readHydrogenLayer(*layer, folder, in.name, in.layers, plan);
      for (std::size_t i = first; i < in.layers.size(); ++i) in.layers[i].gain *= componentGain;
    }
    if (components.size() > 1) {
      plan.notes.push_back(in.name + ": " + std::to_string(components.size()) +
                           " components; their layers are merged into one pad");
    }
    for (const XmlElement* layer : children(*element, "layer")) readHydrogenLayer(*layer, folder, in.name, in.layers, plan);
    if (in.layers.empty() && !childText(*element, "filename").empty()) {
      readHydrogenLayer(*element, folder, in.name, in.layers, plan);
    }
    // Also reached when layers were listed but none of their files resolved; each of those has
    // left its own note.
    if (in.layers.empty()) {
      plan.notes.push_back(in.name + ": no sample, skipped");
      continue;
    }
    instruments.push_back(std::move(in));
  }
  if (instruments.empty()) {
    error = utf8(xmlPath) + ": no instrument has a sample that can be found";
    return false;
  }
  placeInstruments(instruments, plan);
  return true;
}

// Goes by the extension, in any letter case, except for a folder, which is replaced by the
// drumkit.xml inside it and read again so that the format check for .xml files applies to it too.
bool readKit(const fs::path& source, ImportPlan& plan, std::string& error) {
  std::error_code failed;
  if (fs::is_directory(source, failed)) {
    if (fs::exists(source / "drumkit.xml", failed)) return readKit(source / "drumkit.xml", plan, error);
    error = utf8(source) + " holds no drumkit.xml";
    return false;
  }
  if (!fs::exists(source, failed)) {
    error = utf8(source) + " does not exist";
    return false;
  }
  const std::string extension = lowerText(utf8(source.extension()));
  if (extension == ".xml") {
    std::string text, ignored;
    // Both formats use a file called drumkit.xml, so the text decides. "<drumkit" is also the
    // start of "<drumkit_info", hence the test that the longer tag is absent. A read error is
    // ignored here because readHydrogenKit reads the file again and reports it.
    if (readTextFile(source, kMaxKitXmlBytes, text, ignored) && text.find("<drumkit_info") == std::string::npos &&
        text.find("<drumkit") != std::string::npos) {
      return readDrumGizmoKit(source, plan, error);
    }
    return readHydrogenKit(source, plan, error);
  }
  if (extension == ".sfz") return readSfzKit(source, plan, error);
  if (extension == ".h2drumkit") {
    fs::path folder;
    if (!unpackHydrogenArchive(source, folder, plan.notes, error)) return false;
    plan.scratch = folder;
    // The kit's drumkit.xml: at the top or in the one folder the archive holds.
    fs::path xml;
    for (fs::recursive_directory_iterator it(folder, failed), last; !failed && it != last; it.increment(failed)) {
      // Depth 0 is an entry directly in the folder, depth 1 one inside a subfolder; a drumkit.xml
      // deeper down is not taken.
      if (it.depth() <= 1 && it->path().filename() == "drumkit.xml") {
        xml = it->path();
        break;
      }
    }
    const bool read = !xml.empty() && readHydrogenKit(xml.parent_path(), plan, error);
    if (xml.empty()) error = utf8(source) + " holds no drumkit.xml";
    if (!read) {
      // Name the archive, not the scratch folder it was unpacked into.
      const std::string scratchName = utf8(folder);
      for (std::size_t at = error.find(scratchName); at != std::string::npos; at = error.find(scratchName)) {
        error.replace(at, scratchName.size(), utf8(source));
      }
      // After a failure nobody needs the files, and clearing the path tells applyPlan that there
      // is nothing to remove. After a success the folder stays, since the layers are loaded from
      // it later.
      fs::remove_all(folder, failed);
      plan.scratch.clear();
    }
    return read;
  }
  error = utf8(source) + ": not a kit the importer reads (a Hydrogen drumkit folder or its drumkit.xml, an .sfz file)";
  return false;
}

// Treats pads one by one, and a pad that fails does not stop the others. It changes the plan: each
// pad's layers are cut down to those that were really loaded.
bool applyPlan(ImportPlan& plan, Engine& engine, std::string& error) {
  int filled = 0;
  for (int pad = 0; pad < kNumPads; ++pad) {
    ImportPad& p = plan.pads[pad];
    if (p.layers.empty()) continue;
    // Each file is decoded first, so that one refused file costs only its layer.
    std::vector<ImportLayer> usable;
    for (const ImportLayer& layer : p.layers) {
      std::ifstream in(layer.file, std::ios::binary);
      std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // Stays empty when the decoder is not called at all, which is how the note below tells a
      // file over the size limit from one the decoder refused.
      char message[kDecoderMessageBytes] = {};
      Sample* sample = bytes.size() > kMaxSampleFileBytes ? nullptr : decodeAudioFile(bytes.data(), bytes.size(), message);
      if (!sample) {
        plan.notes.push_back(p.name + ": " + utf8(layer.file.filename()) + " skipped: " +
                             (message[0] ? message : "larger than any sample file"));
        continue;
      }
      // The decoding was only a test; loadLayerFiles is given the paths and not this sample.
      freeSample(sample);
      usable.push_back(layer);
    }
    if (usable.size() < p.layers.size() && !usable.empty()) {
      // The remaining layers stretch over the velocities of the skipped ones.
      usable.front().low = kMinLayerVelocity;
      // Of 1..40, 41..80 and 81..127 with the middle file refused, 1..80 and 81..127 remain. When
      // no file was refused this is not run, and ranges keep any gaps the kit had.
      for (std::size_t i = 0; i + 1 < usable.size(); ++i) usable[i].high = usable[i + 1].low - 1;
      usable.back().high = kMaxLayerVelocity;
    }
    p.layers = usable;
    if (usable.empty()) {
      plan.notes.push_back(p.name + ": no sample could be read, pad " + std::to_string(pad + 1) + " stays empty");
      continue;
    }
    std::vector<std::basic_string<PathChar>> paths;
    std::vector<const PathChar*> pointers;
    // Has kMaxLayers rows, so a pad's layers must have been through reduceLayers before they
    // arrive here.
    int ranges[kMaxLayers][2] = {};
    for (std::size_t i = 0; i < usable.size(); ++i) {
#if defined(_WIN32)
      paths.push_back(usable[i].file.u16string());
#else
      paths.push_back(usable[i].file.native());
#endif
      ranges[i][0] = usable[i].low;
      ranges[i][1] = usable[i].high;
    }
    // A loop of its own, because a growing `paths` moves its strings and pointers taken earlier
    // could dangle.
    for (const auto& path : paths) pointers.push_back(path.c_str());
    char status[kStatusTextBytes] = {};
    if (!loadLayerFiles(engine, pad, pointers.data(), static_cast<int>(pointers.size()), ranges, status)) {
      plan.notes.push_back(p.name + ": pad " + std::to_string(pad + 1) + " stays empty: " + status);
      p.layers.clear();
      continue;
    }
    ++filled;
    const ParamId volume = padParamId(pad, kPadVolume), pan = padParamId(pad, kPadPan), pitch = padParamId(pad, kPadPitch);
    // The gain is relative to the pad's default volume: 1.0 keeps it, 0.5 halves it. Parameters
    // are set only after the files have loaded, so a pad that stays empty keeps its settings.
    const double volumePlain = toPlain(volume, defaultNormalizedValue(volume)) * p.gain;
    const double largest = toPlain(volume, 1.0f);
    if (volumePlain > largest) plan.notes.push_back(p.name + ": volume limited to the pad's largest");
    storeParam(engine, volume, toNormalized(volume, static_cast<float>(std::clamp(volumePlain, 0.0, largest))));
    storeParam(engine, pan, toNormalized(pan, static_cast<float>(p.pan)));
    const double semitones = std::clamp(p.pitch, -24.0, 24.0);
    // A pitch of 2.5 becomes 3 and 30 becomes 24, both with a note. The small tolerance keeps
    // rounding errors in summed pitches from causing one.
    if (semitones != p.pitch || std::fabs(semitones - std::round(semitones)) > 1e-6) {
      plan.notes.push_back(p.name + ": pitch " + std::to_string(p.pitch) + " approximated by whole semitones within +-24");
    }
    storeParam(engine, pitch, toNormalized(pitch, static_cast<float>(std::round(semitones))));
    if (p.releaseMs >= 0.0) {
      const ParamId release = padParamId(pad, kPadRelease);
      const double lowest = toPlain(release, 0.0f), highest = toPlain(release, 1.0f);
      if (p.releaseMs < lowest || p.releaseMs > highest) {
        plan.notes.push_back(p.name + ": release " + std::to_string(p.releaseMs) + " ms limited to the pad's range");
      }
      storeParam(engine, release, toNormalized(release, static_cast<float>(std::clamp(p.releaseMs, lowest, highest))));
    }
    if (p.choke > 0) {
      const ParamId choke = padChokeParamId(pad);
      storeParam(engine, choke, toNormalized(choke, static_cast<float>(p.choke)));
    }
  }
  // Comes after the last pad because the files lie in this folder, and before the test below so
  // that it is removed on failure too.
  if (!plan.scratch.empty()) {
    std::error_code ignored;
    fs::remove_all(plan.scratch, ignored);
    plan.scratch.clear();
  }
  if (filled == 0) {
    error = "no pad could be filled";
    return false;
  }
  return true;
}

}  // namespace quor::import
