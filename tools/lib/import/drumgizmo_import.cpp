// DrumGizmo kits: drumkit.xml lists the kit's channels and its instruments,
// each with an instrument file and a channel map (instrument channel -> kit
// channel, "main" marking the ones of the main mix). An instrument file
// lists samples by power, each sample a set of audio files, one per
// instrument channel (a file and the channel in it, from 1).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "import/kit_import.h"
#include "import/xml_reader.h"
#include "samples/decoder.h"
#include "samples/sample.h"
#include "support/audio_files.h"

namespace quor::import {

namespace fs = std::filesystem;
namespace af = quor::audiofiles;

namespace {

// Turns a kit into an ImportPlan whose layers point at newly written stereo float WAV files.
// readDrumGizmoKit() parses the kit, then mixes each sample's main channels into one file in a
// scratch folder, turns the powers into velocity ranges and finally hands out the pads. Trouble
// with one instrument or sample becomes a line in plan.notes and the work goes on; trouble with
// the kit as a whole returns false with `error`. On success the scratch folder stays, recorded in
// plan.scratch, because the layers refer to files in it.
std::unique_ptr<XmlElement> readXmlFile(const fs::path& path, std::string& error) {
  std::error_code failed;
  const std::uintmax_t size = fs::file_size(path, failed);
  // Checked before reading, so a file over 16 MiB is never loaded.
  if (failed || size > (16u << 20)) {
    error = failed ? "cannot read " + utf8(path) : utf8(path) + " is larger than any kit file";
    return nullptr;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  // A file that cannot be opened arrives at parseXml() as empty text.
  all << in.rdbuf();
  std::string why;
  auto root = parseXml(all.str(), why);
  if (!root) error = utf8(path) + ": " + why;
  return root;
}

// Where a kit channel sits in the stereo mix: -1 left, 1 right, 0 both.
int sideOf(const std::string& channel) {
  std::string name;
  for (char c : channel) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The length test comes first: without it, size() - n would wrap around for names shorter than
  // the tail.
  const auto ends = [&](const char* tail) {
    const std::size_t n = std::strlen(tail);
    return name.size() >= n && name.compare(name.size() - n, n, tail) == 0;
  };
  // "AmbL", "OH_R", "Room left", "L"; not "Floor" (a lower-case r ends a word).
  const char last = channel.empty() ? '\0' : channel.back();
  // The bare letter counts only when marked as a word of its own. "snare_l" passes through "_l"
  // and is left, "AmbR" through its capital and is right, "Tom" has no mark and goes to both
  // sides. "left" and "right" at the end need no mark.
  const bool marked = name.size() == 1 || last == 'L' || last == 'R' || ends("_l") || ends("-l") || ends(" l") ||
                      ends("_r") || ends("-r") || ends(" r");
  if (ends("left") || (marked && ends("l"))) return -1;
  if (ends("right") || (marked && ends("r"))) return 1;
  return 0;
}

// Owns one decoder result and frees it however the loop body is left, by `break` too. A copy would
// free the sample twice.
struct Decoded {
  Sample* sample = nullptr;
  ~Decoded() {
    if (sample) freeSample(sample);
  }
};

}  // namespace

bool readDrumGizmoKit(const fs::path& source, ImportPlan& plan, std::string& error) {
  std::error_code failed;
  // Links are resolved first, so `root` is the folder the kit file really lies in; the kit's other
  // files are looked up from there.
  const fs::path xmlPath = fs::weakly_canonical(source, failed);
  const fs::path root = xmlPath.parent_path();
  const std::unique_ptr<XmlElement> kit = readXmlFile(xmlPath, error);
  if (!kit) return false;
  if (kit->name != "drumkit") {
    error = utf8(source) + " is no DrumGizmo drumkit (its root is <" + kit->name + ">)";
    return false;
  }
  plan.format = "DrumGizmo";
  const std::string* kitName = attribute(*kit, "name");
  plan.kitName = kitName ? *kitName : utf8(root.filename());
  const XmlElement* list = child(*kit, "instruments");
  if (!list) {
    error = utf8(source) + " lists no instruments";
    return false;
  }
  // Notes from midimap.xml beside the kit, when there is one.
  std::map<std::string, int> noteOf;
  // The map is optional, and one that cannot be read costs only the notes: instruments then take
  // pads in kit order.
  if (fs::exists(root / "midimap.xml", failed)) {
    std::string mapError;
    const auto map = readXmlFile(root / "midimap.xml", mapError);
    if (!map) {
      plan.notes.push_back("midimap.xml not read: " + mapError);
    } else {
      for (const XmlElement* m : children(*map, "map")) {
        const std::string* note = attribute(*m, "note");
        const std::string* instrument = attribute(*m, "instr");
        // The first entry for an instrument wins. A note that is no number becomes 0, which lies
        // outside the pad range below.
        if (note && instrument && !noteOf.count(*instrument)) noteOf[*instrument] = std::atoi(note->c_str());
      }
    }
  }
  std::random_device random;
  const fs::path scratch = fs::temp_directory_path() / ("quor-import-" + std::to_string(random()) + std::to_string(random()));
  // create_directory() also returns false when the folder already exists, so an import never
  // writes into a folder it did not make.
  if (!fs::create_directory(scratch, failed)) {
    error = "cannot make a scratch folder: " + failed.message();
    return false;
  }
  // From here on, both failing returns delete the folder and clear this field, so the plan never
  // names a folder that is gone.
  plan.scratch = scratch;
  // Counts across all instruments, so samples of the same name in different instruments get
  // different files.
  int written = 0;
  struct Placed {
    std::string name;
    int note;
    std::vector<ImportLayer> layers;
  };
  std::vector<Placed> instruments;
  for (const XmlElement* entry : children(*list, "instrument")) {
    const std::string* nameAttr = attribute(*entry, "name");
    const std::string* fileAttr = attribute(*entry, "file");
    const std::string name = nameAttr ? *nameAttr : "instrument " + std::to_string(instruments.size() + 1);
    if (!fileAttr) {
      plan.notes.push_back(name + ": no instrument file, skipped");
      continue;
    }
    // The main mix: instrument channel -> side of its kit channel.
    std::map<std::string, int> side;
    // Needs a pass of its own: whether an unmarked channel is mixed depends on the whole list. If
    // any map says main="true", only those count; if none does, all channels are mixed.
    bool anyMain = false;
    for (const XmlElement* map : children(*entry, "channelmap")) {
      const std::string* main = attribute(*map, "main");
      anyMain |= main && *main == "true";
    }
    for (const XmlElement* map : children(*entry, "channelmap")) {
      const std::string* in = attribute(*map, "in");
      const std::string* out = attribute(*map, "out");
      const std::string* main = attribute(*map, "main");
      if (!in || !out || (anyMain && !(main && *main == "true"))) continue;
      side[*in] = sideOf(*out);
    }
    fs::path instrumentFile;
    std::string reason;
    if (!resolveKitFile(root, *fileAttr, instrumentFile, reason)) {
      plan.notes.push_back(name + ": " + reason + ", skipped");
      continue;
    }
    std::string why;
    const auto instrument = readXmlFile(instrumentFile, why);
    if (!instrument) {
      plan.notes.push_back(name + ": " + why + ", skipped");
      continue;
    }
    // Audio names are relative to the instrument's own file, but resolveKitFile() is given names
    // from the kit root. An instrument in "Snare/snare.xml" with the file "samples/1.wav" gives
    // "Snare/samples/1.wav".
    const std::string folderInKit = utf8(fs::relative(instrumentFile.parent_path(), root, failed));
    const XmlElement* samples = child(*instrument, "samples");
    std::vector<std::pair<double, fs::path>> byPower;
    // Without a <samples> element the list is empty, and the instrument is dropped further down as
    // having no readable sample.
    for (const XmlElement* sample : samples ? children(*samples, "sample") : std::vector<const XmlElement*>{}) {
      const std::string* powerText = attribute(*sample, "power");
      double power = powerText ? std::strtod(powerText->c_str(), nullptr) : 1.0;
      if (!std::isfinite(power) || power < 0.0) power = 0.0;  // an unreadable power plays softest
      std::vector<float> mix;
      // 0 means that no file of this sample has been decoded yet.
      double rate = 0.0;
      bool usable = true;
      for (const XmlElement* audio : children(*sample, "audiofile")) {
        const std::string* channel = attribute(*audio, "channel");
        const std::string* file = attribute(*audio, "file");
        const std::string* fileChannel = attribute(*audio, "filechannel");
        if (!channel || !file) continue;
        const auto found = side.find(*channel);
        if (found == side.end()) continue;  // not in the main mix
        fs::path audioPath;
        if (!resolveKitFile(root, folderInKit + "/" + *file, audioPath, reason)) {
          plan.notes.push_back(name + ": " + reason);
          // One bad file drops the whole sample, since a mix without one of its microphones would
          // sound different from its neighbours.
          usable = false;
          break;
        }
        std::ifstream in(audioPath, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        char message[kDecoderMessageBytes] = {};
        Decoded decoded{decodeAudioFile(bytes.data(), bytes.size(), message)};
        if (!decoded.sample) {
          plan.notes.push_back(name + ": " + utf8(audioPath.filename()) + " skipped: " + message);
          usable = false;
          break;
        }
        // The files are added frame by frame without resampling, so they must share a rate. Two
        // samples of one instrument may differ, as each gets its own WAV file.
        if (rate != 0.0 && decoded.sample->sampleRate != rate) {
          plan.notes.push_back(name + ": its audio files differ in sample rate, sample skipped");
          usable = false;
          break;
        }
        rate = decoded.sample->sampleRate;
        // The decoder gives stereo frames: a mono file on both columns.
        const int column = fileChannel && std::atoi(fileChannel->c_str()) == 2 ? 1 : 0;
        const std::size_t frames = decoded.sample->frameCount;
        // -0 is the sum's neutral start (+0 would turn a file's -0 into +0),
        // and a side a channel does not feed gets nothing added at all: a
        // file on its own side comes back bit for bit.
        if (mix.size() < 2 * frames) mix.resize(2 * frames, -0.0f);
        // A centre channel goes to both sides at 0.7071, which keeps its total power: 0.5 + 0.5 =
        // 1. A value of 0.5 adds about 0.354 to each side, while on a left channel it adds 0.5 to
        // the left alone.
        const float toLeft = found->second <= 0 ? (found->second == 0 ? 0.70710678f : 1.0f) : 0.0f;
        const float toRight = found->second >= 0 ? (found->second == 0 ? 0.70710678f : 1.0f) : 0.0f;
        for (std::size_t i = 0; i < frames; ++i) {
          // Only one column of the file is used: the right one when filechannel is 2, otherwise
          // the left. Shorter files add nothing beyond their end, as `mix` has grown to the
          // longest.
          const float value = decoded.sample->frames[2 * i + static_cast<std::size_t>(column)];
          if (toLeft != 0.0f) mix[2 * i] += value * toLeft;
          if (toRight != 0.0f) mix[2 * i + 1] += value * toRight;
        }
      }
      // `mix` is also empty when none of the sample's files belongs to the main mix.
      if (!usable || mix.empty()) continue;
      af::Bytes body;
      for (float value : mix) af::appendFloat32(body, value, false);
      // Float samples keep sums beyond full scale, which integer PCM would have to clip.
      const af::Bytes wav = af::riffWave({af::waveFmt(af::kWaveFloat, 2, static_cast<std::uint32_t>(std::lround(rate)), 32),
                                          af::waveData(std::move(body))});
      const std::string* sampleName = attribute(*sample, "name");
      const fs::path out = scratch / (std::to_string(++written) + ".wav");
      std::ofstream file(out, std::ios::binary);
      file.write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
      // Unlike a bad sample this ends the import, because every later file would go into the same
      // folder.
      if (!file) {
        fs::remove_all(scratch, failed);
        plan.scratch.clear();
        error = "cannot write into the scratch folder";
        return false;
      }
      (void)sampleName;
      byPower.emplace_back(power, out);
    }
    if (byPower.empty()) {
      plan.notes.push_back(name + ": no sample could be read, skipped");
      continue;
    }
    // Powers become velocities: the strongest sample at 127, each layer up
    // to the midpoint of its neighbour's.
    std::stable_sort(byPower.begin(), byPower.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The lower bound prevents a division by zero when all powers are 0; every velocity then comes
    // out as 1.
    const double strongest = std::max(byPower.back().first, 1e-9);
    std::vector<int> velocity;
    for (const auto& [power, path] : byPower) {
      // Powers 0.25, 0.5 and 1.0 give 31.75, 63.5 and 127, rounded to 32, 64 and 127.
      velocity.push_back(std::clamp(static_cast<int>(std::lround(power / strongest * 127.0)), 1, 127));
    }
    Placed placed{name, noteOf.count(name) ? noteOf[name] : -1, {}};
    for (std::size_t i = 0; i < byPower.size(); ++i) {
      ImportLayer layer{byPower[i].second, 1, 127};
      // With velocities 32, 64 and 127 the layers become 1-48, 49-95 and 96-127: each starts one
      // above the midpoint where the one before ends, so there is neither gap nor overlap.
      if (i > 0) layer.low = (velocity[i - 1] + velocity[i]) / 2 + 1;
      if (i + 1 < byPower.size()) layer.high = (velocity[i] + velocity[i + 1]) / 2;
      if (!placed.layers.empty() && layer.low <= placed.layers.back().high) layer.low = placed.layers.back().high + 1;
      // With two samples at 127, the first reaches up to 127 and the second would start at 128, so
      // its range is empty.
      if (layer.low > layer.high) continue;  // two samples of one power: the first plays
      placed.layers.push_back(layer);
    }
    const std::size_t before = placed.layers.size();
    if (reduceLayers(placed.layers)) {
      plan.notes.push_back(name + ": " + std::to_string(before) + " samples reduced to 8 layers over the velocity range");
    }
    instruments.push_back(std::move(placed));
  }
  // Pads by midimap note, then in kit order.
  int slot[kNumPads];
  // slot[pad] is an index into `instruments`, -1 while the pad is free.
  std::fill(slot, slot + kNumPads, -1);
  std::vector<int> rest;
  for (int i = 0; i < static_cast<int>(instruments.size()); ++i) {
    const int note = instruments[i].note;
    // Notes 36 to 51 are pads 0 to 15, so note 38 asks for pad 2. An instrument without a note,
    // outside the range or late for a taken pad waits in `rest`.
    if (note >= 36 && note <= 51 && slot[note - 36] < 0) {
      slot[note - 36] = i;
    } else {
      rest.push_back(i);
    }
  }
  // Only moves forward, since a filled pad is never freed again.
  int next = 0;
  for (int i : rest) {
    while (next < kNumPads && slot[next] >= 0) ++next;
    if (next >= kNumPads) {
      plan.notes.push_back(instruments[i].name + ": no pad left (the kit has more than 16 instruments)");
      continue;
    }
    slot[next] = i;
  }
  for (int pad = 0; pad < kNumPads; ++pad) {
    if (slot[pad] < 0) continue;
    plan.pads[pad].name = instruments[slot[pad]].name;
    plan.pads[pad].layers = instruments[slot[pad]].layers;
  }
  if (instruments.empty()) {
    fs::remove_all(scratch, failed);
    plan.scratch.clear();
    error = utf8(source) + ": no instrument has a sample that can be read";
    return false;
  }
  return true;
}

}  // namespace quor::import
