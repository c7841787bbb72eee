// SFZ files: the text is first expanded (comments removed, #define names
// replaced, #include files read in with a depth limit and loop detection),
// then read as headers and opcodes. A region's opcodes are those of its
// <global>, <master> and <group> with its own on top.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "import/kit_import.h"
#include "samples/sample.h"

namespace quor::import {

namespace fs = std::filesystem;

namespace {

// Counts all open files, the top one included, so includes can nest 15 levels below it.
constexpr int kMaxIncludeDepth = 16;
constexpr std::uintmax_t kMaxSfzBytes = 8u << 20;
// Limits the text of all files together. A small file included many times could pass the limit per
// file and still grow far beyond it.
constexpr std::size_t kMaxExpandedBytes = 32u << 20;

using Opcodes = std::map<std::string, std::string>;

// Carries one expansion through all nested files. The defines and the output are shared, so a
// #define in an included file holds for the lines after the #include as well. After a failure the
// stack is left as it was, and the object is not meant to be used again.
struct Expander {
  std::map<std::string, std::string> defines;
  std::vector<fs::path> stack;  // the files being read, outermost first
  fs::path root;                // the folder of the top file: includes stay inside it
  std::string error;
  std::string out;

  // Runs on a whole file before it is split into lines, as a block comment may span several. A
  // line comment keeps its line break, which ends a value; a block comment becomes one blank so
  // that the words around it stay apart. An unclosed block comment swallows the rest.
  static std::string withoutComments(const std::string& text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text.compare(i, 2, "//") == 0) {
        while (i < text.size() && text[i] != '\n') ++i;
        if (i < text.size()) result += '\n';
      } else if (text.compare(i, 2, "/*") == 0) {
        const std::size_t end = text.find("*/", i + 2);
        i = end == std::string::npos ? text.size() : end + 1;
        result += ' ';
      } else {
        result += text[i];
      }
    }
    return result;
  }

  // Replaces $NAME by its #define, the longest name first.
  std::string substituted(const std::string& line) const {
    std::string result;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '$') {
        std::size_t end = i + 1;
        while (end < line.size() && (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_')) ++end;
        bool replaced = false;
        // Tries ever shorter names: with only $KEY defined as 36, "$KEY2" fails at full length,
        // matches "$KEY" and gives "362". The text put in is not scanned again, so defines cannot
        // loop, and an unknown name stays as written.
        for (std::size_t length = end - i; length > 1 && !replaced; --length) {
          const auto found = defines.find(line.substr(i, length));
          if (found != defines.end()) {
            result += found->second;
            // One less than the length, since the loop's own step moves past the last character.
            i += length - 1;
            replaced = true;
          }
        }
        if (replaced) continue;
      }
      result += line[i];
    }
    return result;
  }

  // Appends the file's expanded text to `out`, calling itself where an #include stands, so that
  // the included text lands at that very place.
  bool expand(const fs::path& file) {
    for (const fs::path& open : stack) {
      // Comparing paths works because both the top file and the includes arrive resolved. Only
      // files still open count, so including one file twice in a row is allowed.
      if (open == file) {
        error = "#include loop: " + utf8(file.filename()) + " includes itself again";
        return false;
      }
    }
    if (static_cast<int>(stack.size()) >= kMaxIncludeDepth) {
      error = "#include nested deeper than " + std::to_string(kMaxIncludeDepth);
      return false;
    }
    std::error_code failed;
    const std::uintmax_t size = fs::file_size(file, failed);
    if (failed || size > kMaxSfzBytes) {
      error = failed ? "cannot read " + utf8(file) : utf8(file) + " is larger than any SFZ file";
      return false;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    stack.push_back(file);
    std::istringstream lines(withoutComments(all.str()));
    std::string line;
    while (std::getline(lines, line)) {
      std::size_t start = line.find_first_not_of(" \t\r");
      if (start != std::string::npos && line.compare(start, 7, "#define") == 0) {
        std::istringstream words(line.substr(start + 7));
        std::string name, value;
        words >> name;
        std::getline(words, value);
        // For a value of blanks only the search gives npos, and the erase then empties the string.
        value.erase(0, value.find_first_not_of(" \t"));
        while (!value.empty() && std::strchr(" \t\r", value.back())) value.pop_back();
        // Names are stored with their "$", which must be followed by at least one character. A
        // later #define of a name replaces the earlier one for the lines that follow it.
        if (name.size() > 1 && name[0] == '$') defines[name] = value;
        continue;
      }
      if (start != std::string::npos && line.compare(start, 8, "#include") == 0) {
        // With a single quote on the line both searches find the same place, which the test below
        // refuses along with a missing quote.
        const std::size_t open = line.find('"', start), close = line.rfind('"');
        if (open == std::string::npos || close <= open) {
          error = "an #include without a quoted file name";
          return false;
        }
        const std::string name = substituted(line.substr(open + 1, close - open - 1));
        fs::path included;
        std::string reason;
        // An include is relative to the file that holds it, yet may not leave the top folder. In
        // "inc/a.sfz" the name "b.sfz" becomes "inc/b.sfz", and "../c.sfz" becomes "inc/../c.sfz",
        // which cancels to "c.sfz" and is allowed.
        if (!resolveKitFile(root, utf8(fs::relative(file.parent_path(), root, failed)) + "/" + name, included, reason)) {
          error = "#include \"" + name + "\": " + reason;
          return false;
        }
        if (!expand(included)) return false;
        continue;
      }
      out += substituted(line);
      out += '\n';
      if (out.size() > kMaxExpandedBytes) {
        error = "the SFZ text grows past " + std::to_string(kMaxExpandedBytes >> 20) + " MiB with its includes";
        return false;
      }
    }
    // Taking the file off the stack is what permits a later, separate #include of it.
    stack.pop_back();
    return true;
  }
};

// A note number from "36", "c2", "f#3", "db4" (c4 = 60); -1 when unreadable.
int noteNumber(const std::string& text) {
  if (text.empty()) return -1;
  if (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-') {
    char* end = nullptr;
    // The whole text must be the number: "36x", "128" and "-5" all give -1.
    const long value = std::strtol(text.c_str(), &end, 10);
    return *end == '\0' && value >= 0 && value <= 127 ? static_cast<int>(value) : -1;
  }
  // Indexed by letter from a, while the values count semitones from c, so a is 9 and b is 11.
  static const int kSteps[] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
  const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  if (letter < 'a' || letter > 'g') return -1;
  int note = kSteps[letter - 'a'];
  std::size_t at = 1;
  if (at < text.size() && text[at] == '#') {
    ++note;
    ++at;
  } else if (at < text.size() && text[at] == 'b') {
    --note;
    ++at;
  }
  char* end = nullptr;
  const long octave = std::strtol(text.c_str() + at, &end, 10);
  if (end == text.c_str() + at || *end != '\0') return -1;
  // "c2" gives (2 + 1) * 12 + 0 = 36, "db4" gives 60 + 1 = 61 and "c-1" gives 0. "g9" is the
  // highest at 127, and "g#9" is out of range.
  const long value = (octave + 1) * 12 + note;
  return value >= 0 && value <= 127 ? static_cast<int>(value) : -1;
}

// Falls back when the opcode is absent, does not begin with a number or is not finite; text after
// a leading number is ignored.
double number(const Opcodes& opcodes, const char* name, double fallback) {
  const auto found = opcodes.find(name);
  if (found == opcodes.end()) return fallback;
  char* end = nullptr;
  const double value = std::strtod(found->second.c_str(), &end);
  return end == found->second.c_str() || !std::isfinite(value) ? fallback : value;
}

// A kit's number as an int, whatever its size (a cast of a huge double is undefined).
int wholeNumber(double value) { return static_cast<int>(std::clamp(value, -1.0e9, 1.0e9)); }

// The opcodes this importer reads; any other is listed once.
const std::set<std::string> kUsed = {"sample", "default_path", "key", "lokey", "hikey", "pitch_keycenter", "lovel",
                                     "hivel", "seq_length", "seq_position", "group", "off_by", "volume", "pan", "tune",
                                     "transpose", "ampeg_release", "trigger"};

// A region with the opcodes it inherits already merged in, so later steps need not know about
// headers.
struct Region {
  Opcodes opcodes;
  int low = 0, high = 127;  // keys
};

}  // namespace

// Works in stages: expand the text, collect the regions, list them by note, give each note a pad,
// build the pads' layers, and last turn off_by into choke groups. Pads are shared out before
// layers are built because that needs the full list of notes. A false return can leave notes in
// the plan.
bool readSfzKit(const fs::path& source, ImportPlan& plan, std::string& error) {
  std::error_code failed;
  // Resolved up front, since the loop check compares this path with resolved ones and its folder
  // is the limit for includes and samples.
  const fs::path file = fs::weakly_canonical(source, failed);
  Expander expander;
  expander.root = file.parent_path();
  if (!expander.expand(file)) {
    error = utf8(source) + ": " + expander.error;
    return false;
  }
  plan.format = "SFZ";
  plan.kitName = utf8(source.stem());

  // Headers and opcodes: a value runs to the next opcode, header or line end,
  // so that sample names may hold blanks.
  const std::string& text = expander.out;
  // `current` gathers the opcodes under the open header; closeHeader files them under the level
  // they belong to.
  Opcodes control, global, master, group, current;
  std::string header;
  std::vector<Region> regions;
  std::set<std::string> unused, otherHeaders;
  // Called when the next header begins, so it acts on the one just ended. Levels are laid over
  // each other from global to region: volume=-6 in the group and volume=0 in the region give 0.
  // Opcodes before the first header or under an unknown one are dropped.
  auto closeHeader = [&]() {
    if (header == "region") {
      Region region;
      region.opcodes = global;
      for (const auto& level : {master, group, current}) {
        for (const auto& [k, v] : level) region.opcodes[k] = v;
      }
      regions.push_back(region);
    } else if (header == "control") {
      control = current;
    } else if (header == "global") {
      global = current;
    } else if (header == "master") {
      master = current;
    } else if (header == "group") {
      group = current;
    }
    current.clear();
  };
  std::size_t at = 0;
  while (at < text.size()) {
    if (std::isspace(static_cast<unsigned char>(text[at]))) {
      ++at;
      continue;
    }
    if (text[at] == '<') {
      const std::size_t end = text.find('>', at);
      if (end == std::string::npos) {
        error = utf8(source) + ": a header is not closed";
        return false;
      }
      // Has to run before `header` is replaced, as it still needs the old name.
      closeHeader();
      header = text.substr(at + 1, end - at - 1);
      // A new level ends the levels below it: a <global> forgets the master and group, a <master>
      // the group. Otherwise later regions would inherit from a group that no longer applies.
      if (header == "global") {
        master.clear();
        group.clear();
      } else if (header == "master") {
        group.clear();
      } else if (header == "group") {
        group.clear();
      } else if (header != "region" && header != "control") {
        otherHeaders.insert(header);
      }
      at = end + 1;
      continue;
    }
    const std::size_t equals = text.find('=', at);
    const std::size_t lineEnd = text.find('\n', at);
    // Outside headers and blanks, only name=value is accepted, with the "=" on the same line.
    if (equals == std::string::npos || (lineEnd != std::string::npos && equals > lineEnd)) {
      error = utf8(source) + ": \"" + text.substr(at, std::min<std::size_t>(40, lineEnd - at)) + "\" is no opcode";
      return false;
    }
    const std::string name = text.substr(at, equals - at);
    std::size_t end = equals + 1;
    // Trails `end` and moves only past non-blank characters, so blanks inside a value are kept and
    // those after it are cut.
    std::size_t valueEnd = end;
    while (end < text.size() && text[end] != '\n' && text[end] != '<') {
      if (std::isspace(static_cast<unsigned char>(text[end]))) {
        // Blanks end the value when an opcode name and '=' follow.
        std::size_t next = end;
        while (next < text.size() && (text[next] == ' ' || text[next] == '\t' || text[next] == '\r')) ++next;
        std::size_t word = next;
        while (word < text.size() && (std::isalnum(static_cast<unsigned char>(text[word])) || text[word] == '_')) ++word;
        // In "sample=Kick Hard.wav key=36" the word "Hard" is followed by a dot, so the value goes
        // on; "key" is followed by "=", so the value ends as "Kick Hard.wav".
        if (word > next && word < text.size() && text[word] == '=') break;
        end = next;
        continue;
      }
      ++end;
      valueEnd = end;
    }
    current[name] = text.substr(equals + 1, valueEnd - equals - 1);
    // Opcodes under <curve> and <effect> are not listed, because the note about the section covers
    // them.
    if (!kUsed.count(name) && header != "curve" && header != "effect") unused.insert(name);
    at = end;
  }
  // No header follows the last one, so without this call the final region would be lost.
  closeHeader();
  for (const std::string& h : otherHeaders) plan.notes.push_back("<" + h + "> sections are not read");
  if (!unused.empty()) {
    std::string names;
    for (const std::string& u : unused) names += (names.empty() ? "" : ", ") + u;
    plan.notes.push_back("opcodes not used: " + names);
  }

  // Regions by note.
  std::string defaultPath = control.count("default_path") ? control["default_path"] : "";
  // Joined to the sample name as plain text, so a folder needs its final slash: "drums/" and
  // "kick.wav" give "drums/kick.wav".
  std::replace(defaultPath.begin(), defaultPath.end(), '\\', '/');
  // Region indices by note. The map runs through the notes in ascending order, and each list keeps
  // the order of the file.
  std::map<int, std::vector<int>> byNote;
  int skippedTriggers = 0;
  for (int i = 0; i < static_cast<int>(regions.size()); ++i) {
    Opcodes& o = regions[i].opcodes;
    // A region without a trigger opcode counts as attack.
    if (o.count("trigger") && o["trigger"] != "attack") {
      ++skippedTriggers;
      continue;
    }
    int low = o.count("lokey") ? noteNumber(o["lokey"]) : 0, high = o.count("hikey") ? noteNumber(o["hikey"]) : 127;
    // `key` overrides both ends. An unreadable name gives -1, which the test below catches at
    // either end.
    if (o.count("key")) low = high = noteNumber(o["key"]);
    if (low < 0 || high < low) {
      plan.notes.push_back("a region of " + o["sample"] + " has no readable key range, skipped");
      continue;
    }
    // A region over the whole keyboard belongs to its key centre when it has one.
    if (high - low > 15) {
      const int centre = o.count("pitch_keycenter") ? noteNumber(o["pitch_keycenter"]) : -1;
      if (centre < 0) {
        plan.notes.push_back("the region of " + o["sample"] + " spans keys " + std::to_string(low) + "-" +
                             std::to_string(high) + "; it plays on key " + std::to_string(std::clamp(low, 36, high)));
        low = high = std::clamp(low, 36, high);
      } else {
        low = high = centre;
      }
    }
    for (int note = low; note <= high; ++note) byNote[note].push_back(i);
  }
  if (skippedTriggers > 0) {
    plan.notes.push_back(std::to_string(skippedTriggers) + " regions of trigger other than attack (release, legato...) skipped");
  }
  int notePad[128];
  std::fill(notePad, notePad + 128, -1);
  bool taken[kNumPads] = {};
  // Notes 36..51 claim their pads in a pass of their own. In a single pass a low note such as 35
  // comes first and could take pad 1 from note 36.
  for (const auto& [note, list] : byNote) {
    if (note >= 36 && note <= 51) {
      notePad[note] = note - 36;
      taken[note - 36] = true;
    }
  }
  int next = 0;
  for (const auto& [note, list] : byNote) {
    if (note >= 36 && note <= 51) continue;
    while (next < kNumPads && taken[next]) ++next;
    if (next >= kNumPads) {
      plan.notes.push_back("key " + std::to_string(note) + ": no pad left, not imported");
      continue;
    }
    taken[next] = true;
    notePad[note] = next;
    plan.notes.push_back("key " + std::to_string(note) + " is outside 36..51, placed on pad " + std::to_string(next + 1));
  }

  std::map<int, std::set<int>> padsOfGroup;  // SFZ group -> pads
  std::vector<std::pair<int, int>> offBy;     // pad, the group that silences it
  for (const auto& [note, list] : byNote) {
    const int pad = notePad[note];
    if (pad < 0) continue;
    ImportPad& p = plan.pads[pad];
    p.name = "key " + std::to_string(note);
    bool first = true;
    bool differ = false;
    std::vector<std::pair<ImportLayer, double>> ordered;  // with seq_position
    for (int index : list) {
      Opcodes& o = regions[index].opcodes;
      std::string reason;
      ImportLayer layer;
      if (!resolveKitFile(expander.root, defaultPath + o["sample"], layer.file, reason)) {
        plan.notes.push_back(p.name + ": sample " + o["sample"] + " skipped: " + reason);
        continue;
      }
      // A lovel of 0 is raised to the lowest layer velocity. The lower bound for hivel is
      // layer.low, so the range cannot be reversed: lovel 100 with hivel 50 gives 100..100.
      layer.low = std::clamp(wholeNumber(number(o, "lovel", 1)), kMinLayerVelocity, kMaxLayerVelocity);
      layer.high = std::clamp(wholeNumber(number(o, "hivel", 127)), layer.low, kMaxLayerVelocity);
      const int centre = o.count("pitch_keycenter") ? noteNumber(o["pitch_keycenter"]) : note;
      // Decibels to a linear factor: 0 gives 1.0 and -6 gives about 0.5.
      const double gain = std::pow(10.0, number(o, "volume", 0.0) / 20.0);
      const double pan = std::clamp(number(o, "pan", 0.0) / 100.0, -1.0, 1.0);
      // Transpose is in semitones and tune in cents. The distance from the key centre is added, so
      // a region centred on 60 and played on note 62 sounds 2 semitones higher; without a readable
      // centre nothing is added.
      const double pitch = number(o, "transpose", 0.0) + number(o, "tune", 0.0) / 100.0 + (centre >= 0 ? note - centre : 0);
      // Seconds to milliseconds, so 0.3 becomes 300. The -1 tells applyPlan to leave the pad's
      // release alone.
      const double release = o.count("ampeg_release") ? number(o, "ampeg_release", 0.0) * 1000.0 : -1.0;
      // The first region whose sample was found sets the pad, not simply the first listed.
      if (first) {
        p.gain = gain;
        p.pan = pan;
        p.pitch = pitch;
        p.releaseMs = release;
        first = false;
      } else {
        differ |= gain != p.gain || pan != p.pan || pitch != p.pitch || release != p.releaseMs;
      }
      // Collected per region, so a pad whose regions name different groups belongs to all of them.
      if (o.count("group")) padsOfGroup[wholeNumber(number(o, "group", 0))].insert(pad);
      if (o.count("off_by")) offBy.emplace_back(pad, wholeNumber(number(o, "off_by", 0)));
      ordered.emplace_back(layer, number(o, "seq_position", 1.0));
    }
    if (differ) plan.notes.push_back(p.name + ": its regions' volume, pan, tuning or release differ; the pad takes the first's");
    // Layers by velocity; regions of one range (round robin) in seq_position order.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
      // Equal lowest velocities fall back to seq_position; the highest velocity plays no part in
      // the order.
      return a.first.low != b.first.low ? a.first.low < b.first.low : a.second < b.second;
    });
    for (const auto& entry : ordered) p.layers.push_back(entry.first);
    const std::size_t before = p.layers.size();
    if (reduceLayers(p.layers)) {
      plan.notes.push_back(p.name + ": " + std::to_string(before) + " regions reduced to 8 layers over the velocity range");
    }
  }
  // Pads silenced by another's group share a choke group with it.
  int parent[kNumPads];
  // Each pad starts as its own root. Joining two pads links their roots, so that chains merge: 1
  // with 2 and then 2 with 3 puts all three into one choke group.
  for (int i = 0; i < kNumPads; ++i) parent[i] = i;
  auto findRoot = [&](int i) {
    while (parent[i] != i) i = parent[i];
    return i;
  };
  bool joined[kNumPads] = {};
  for (const auto& [pad, silencer] : offBy) {
    // A group no region belongs to yields an empty set, so its off_by has no effect.
    for (int other : padsOfGroup[silencer]) {
      // A pad that silences only itself is not joined to anything and gets no choke group from
      // this.
      if (other == pad) continue;
      parent[findRoot(other)] = findRoot(pad);
      joined[pad] = joined[other] = true;
    }
  }
  std::map<int, int> chokeOf;
  for (int pad = 0; pad < kNumPads; ++pad) {
    if (!joined[pad]) continue;
    const int rootPad = findRoot(pad);
    auto found = chokeOf.find(rootPad);
    // Numbers run from 1 in the order of each set's lowest pad. When eight are taken, pads of
    // further sets keep choke 0 and leave a note.
    if (found == chokeOf.end() && chokeOf.size() < 8) found = chokeOf.emplace(rootPad, static_cast<int>(chokeOf.size()) + 1).first;
    if (found == chokeOf.end()) {
      plan.notes.push_back(plan.pads[pad].name + ": its off_by group is not carried (8 choke groups at most)");
      continue;
    }
    plan.pads[pad].choke = found->second;
  }
  bool any = false;
  // Looks at layers and not names, since a pad is named before its samples are looked up and may
  // end up without any.
  for (const ImportPad& p : plan.pads) any |= !p.layers.empty();
  if (!any) {
    error = utf8(source) + ": no region has a sample that can be found";
    return false;
  }
  return true;
}

}  // namespace quor::import
