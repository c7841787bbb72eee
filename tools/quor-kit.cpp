// quor-kit: makes, inspects and unpacks .quorkit kit files without a DAW.
// It runs the plug-in's own code for everything that decides what a kit
// is: the audio file decoder and its limits (loadSampleFile), the default
// kit, the demo groove, the parameter text parsing, and writeState and
// readState. A kit it writes therefore always loads, and a kit it refuses
// is refused by the plug-in for the reason it names.
#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "direct/memory_byte_stream.h"
#include "engine/default_kit.h"
#include "file_bytes.h"
#include "sample_file_name.h"
#include "engine/engine.h"
#include "host/tool_files.h"
#include "host/wav_writer.h"
#include "import/kit_import.h"
#include "params/params.h"
#include "platform/text.h"
#include "kit/sample_loading.h"
#include "kit/state_stream.h"
#include "kit/demo_pattern.h"
#include "sequencer/pattern.h"
#include "host/tool_main.h"

namespace {

using quor::Engine;

// The limits written out here (16 pads, 8 layers, velocities 1 to 127) repeat what parsePadNumber
// and commandNew enforce, so a change to either has to reach the other.
constexpr const char* kUsage =
    "usage:\n"
    "  quor-kit new OUT.quorkit [options] [FILE...]\n"
    "      Builds a kit. FILEs (WAV, AIFF or FLAC) fill pads 1, 2, 3 ... in order.\n"
    "      --pad N FILE       put FILE on pad N (1 to 16)\n"
    "      --layer N FILE[@LO-HI]\n"
    "                         add FILE as a further velocity layer of pad N (after its\n"
    "                         --pad file, if any; up to 8 layers), playing MIDI velocities\n"
    "                         LO to HI (1 to 127), e.g. --layer 3 soft.wav@1-63\n"
    "                         --layer 3 hard.wav@64-127; layers of one range take turns\n"
    "                         (round robin); without ranges 1-127 is split evenly\n"
    "      --empty            start from empty pads instead of the built-in kit\n"
    "      --demo             add the demo groove (and switch the internal sequencer on)\n"
    "      --set NAME=VALUE   set a parameter by its title, e.g. --set \"Pad 3 Pitch=-5\",\n"
    "                         --set \"Master Reverb=20\", --set \"Pad 12 Lowpass=2.5 kHz\";\n"
    "                         values are read as a host reads them (\"%\" settings in percent),\n"
    "                         also --set \"Pad 6 Choke group=1\", --set \"Pad 6 Round robin=random\",\n"
    "                         --set \"Master Swing=66.7\"\n"
    "  quor-kit info KIT.quorkit\n"
    "      Lists the pads with their layers and velocity ranges, the choke groups, the\n"
    "      parameters that differ from their defaults, and the steps.\n"
    "  quor-kit import SOURCE OUT.quorkit\n"
    "      Imports a Hydrogen drumkit (its folder, drumkit.xml or .h2drumkit archive), an\n"
    "      SFZ file or a DrumGizmo drumkit.xml into a kit: pads by the instruments' MIDI\n"
    "      notes (36 to 51) or in the kit's order, velocity layers (8 at most), volume,\n"
    "      pan, pitch, release and mute groups as choke groups; lists what it could not\n"
    "      carry. OUT is written only when the import succeeded.\n"
    "  quor-kit extract KIT.quorkit DIR [--force]\n"
    "      Writes every filled pad to DIR/NN-name.wav (32-bit float stereo), every layer\n"
    "      of a pad of several layers to DIR/NN-L-name.wav; files that exist are\n"
    "      replaced only with --force.\n"
    "  quor-kit --version\n";

// Returns the exit status 2 for a mistake in the command line, so a caller can write return
// usageError(...); failure does the same with 1 for a run that could not be completed.
int usageError(const std::string& message) {
  std::fprintf(stderr, "quor-kit: %s\n(quor-kit --help lists the commands)\n", message.c_str());
  return 2;
}

int failure(const std::string& message) {
  std::fprintf(stderr, "quor-kit: %s\n", message.c_str());
  return 1;
}

// Windows paths are wide, so the UTF-8 argument is converted there; elsewhere its bytes are used
// as they are. Callers that pass c_str() on must keep the returned string alive for as long as the
// pointer is used.
std::basic_string<quor::PathChar> toPath(const std::string& utf8) {
#if defined(_WIN32)
  return quor::utf8ToUtf16(utf8);
#else
  return utf8;
#endif
}

// The largest kit the reader accepts: the fixed part, every pad's records, 512 MiB of frames.
// Every pad of 8 layers: 8 records and ranges each, the extension and the layer counts.
constexpr std::uint64_t kLargestKit = 116548 + 16 * 8 * (140 + 2) + 4 + 4 * 49 + 16 * 4 + quor::kMaxStateAudioBytes;

// Reads a kit into a fresh engine; false with the reader's reason.
bool loadKit(const std::string& path, Engine& engine, std::string& error, std::uint64_t* size = nullptr) {
  std::vector<std::uint8_t> bytes;
  // The limit is handed to the file reader, so an oversized file is refused before readState sees
  // it.
  if (!quor::tools::readFileBytes(path, kLargestKit, "larger than any kit can be", bytes, error)) return false;
  // The size has to be taken here, because the next statement moves the bytes into the stream.
  if (size) *size = bytes.size();
  quor::direct::MemoryByteStream stream(std::move(bytes));
  char reason[160] = {};
  // The reader's reason gets the path put in front, as the reason alone would not say which file
  // it concerns. Callers give up on the engine when this returns false.
  if (!quor::readState(engine, &stream, reason, sizeof reason)) {
    error = path + ": " + reason;
    return false;
  }
  return true;
}

// Writes beside the final name, then renames, so a failure keeps any older
// file and leaves nothing of its own (tool_files.h).
bool writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes,
                quor::host::OutputFile::Replace replace, std::string& error) {
  quor::host::OutputFile out;
  // The three steps depend on each other, and && stops at the first that fails, so commit is
  // reached only after the whole buffer was written. The failing step leaves its reason in error.
  return out.begin(path, replace, error) && out.write(bytes.data(), bytes.size(), error) && out.commit(error);
}

std::string lower(std::string text) {
  // The cast to unsigned char is required: std::tolower is undefined for negative values, which
  // bytes of UTF-8 text are where char is signed.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A title in comparable form: lower case, single blanks, and the pad
// number written with two digits ("Pad 3 Pitch" and "pad 03  pitch" match).
std::string titleKey(const std::string& title) {
  std::string words;
  for (char c : lower(title)) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      // A run of blanks becomes one, and blanks before the first word are dropped because words is
      // still empty then.
      if (!words.empty() && words.back() != ' ') words += ' ';
    } else {
      words += c;
    }
  }
  while (!words.empty() && words.back() == ' ') words.pop_back();
  // Only titles that begin with "pad " are renumbered. For "pad 3 pitch" the digits end at index
  // 5, the number 3 becomes "pad 03", and the rest, " pitch", is appended again.
  if (words.rfind("pad ", 0) == 0) {
    std::size_t end = 4;
    while (end < words.size() && std::isdigit(static_cast<unsigned char>(words[end]))) ++end;
    // Without a digit after "pad " the text stays as it is, instead of being turned into pad 00.
    if (end > 4) {
      const int number = std::atoi(words.substr(4, end - 4).c_str());
      char padded[16];
      std::snprintf(padded, sizeof padded, "pad %02d", number);
      words = padded + words.substr(end);
    }
  }
  return words;
}

std::string paramTitle(quor::ParamId id) {
  char title[128];
  quor::formatParamTitle(id, title, sizeof title);
  return title;
}

// Turns a stored value, which runs from 0 to 1, into the text a user reads; applySetting,
// stepDetails and printKit all show values through it.
std::string valueText(quor::ParamId id, float normalized) {
  char text[64];
  quor::formatParamValue(id, normalized, text);
  return text;
}

// --set NAME=VALUE: the parameter by title, the value by the host's text rule.
bool applySetting(Engine& engine, const std::string& assignment, std::string& error) {
  // The first equals sign separates title and value, so a further one would belong to the value.
  // For "Pad 3 Pitch=-5" the title is "Pad 3 Pitch" and the value "-5".
  const std::size_t equals = assignment.find('=');
  if (equals == std::string::npos) {
    error = "--set wants NAME=VALUE, not \"" + assignment + "\"";
    return false;
  }
  const std::string name = assignment.substr(0, equals);
  std::string value = assignment.substr(equals + 1);
  while (!value.empty() && value.back() == ' ') value.pop_back();
  const std::string key = titleKey(name);
  for (quor::ParamId id = 0; id < static_cast<quor::ParamId>(quor::kNumParams); ++id) {
    // Both sides go through titleKey, so the user's spelling and the official title are compared
    // in the same form. The search walks the parameters in id order and stops at the first match.
    if (titleKey(paramTitle(id)) != key) continue;
    if (id == quor::kParamKitEditRevision) {
      error = "\"" + paramTitle(id) + "\" is read-only";
      return false;
    }
    double normalized = 0.0;
    if (quor::parseParamValue(id, value.c_str(), &normalized) != quor::ParseResult::kOk) {
      error = "cannot read \"" + value + "\" as a value of \"" + paramTitle(id) + "\"";
      return false;
    }
    // The engine stores parameters as 0 to 1, so the parsed number is held to that range before it
    // is narrowed to float.
    quor::storeParam(engine, id, static_cast<float>(std::clamp(normalized, 0.0, 1.0)));
    // Prints the value loaded back from the engine and not the text typed, so the user sees what
    // actually took effect after parsing and clamping.
    std::printf("  set %s = %s\n", paramTitle(id).c_str(), valueText(id, quor::loadParam(engine, id)).c_str());
    return true;
  }
  error = "no parameter is called \"" + name + "\" (titles look like \"Pad 01 Volume\" or \"Master Output\")";
  return false;
}

bool parsePadNumber(const char* text, int& pad) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // The whole text must be a number: end == text means no digits were found, and a remaining
  // character refuses "3x". A number too large for long is returned as the largest long and fails
  // the upper bound.
  if (end == text || *end != '\0' || value < 1 || value > quor::kNumPads) return false;
  // Users count pads from 1 and the code from 0, so "16" gives 15. On failure pad keeps its old
  // value.
  pad = static_cast<int>(value) - 1;
  return true;
}

// One layer file of `--pad` or `--layer`, with its range when given.
struct LayerFile {
  // low and high mean something only while ranged is true; otherwise they stay 0.
  std::string path;
  bool ranged = false;
  int low = 0;
  int high = 0;
};

// "FILE@LO-HI" splits into the file and its range; any other text is a file.
LayerFile parseLayerFile(const std::string& text) {
  LayerFile file{text};
  // The last @ is the one looked at, so a file name may contain others before it.
  const std::size_t at = text.rfind('@');
  if (at == std::string::npos) return file;
  int low = 0, high = 0;
  char rest = 0;
  // The trailing %c detects leftovers. For "a.wav@1-63" two fields are read and the range is
  // taken; for "a@1-63.wav" the dot fills a third, the result is 3, and the text stays a plain
  // file name. The bounds are not checked here but in commandNew.
  if (std::sscanf(text.c_str() + at + 1, "%d-%d%c", &low, &high, &rest) == 2) {
    file.path = text.substr(0, at);
    file.ranged = true;
    file.low = low;
    file.high = high;
  }
  return file;
}

// Works in stages: read the arguments, look at the files, build the kit in an engine, serialise it
// to memory, read that back, and only then touch the output file. An error in an earlier stage
// therefore leaves an existing output as it was.
int commandNew(int argc, char** argv) {
  if (argc < 3) return usageError("new wants an output file");
  const std::string output = argv[2];
  // Catches an option given before the output, as in "new --demo OUT", which would otherwise
  // create a file called --demo.
  if (output.rfind("-", 0) == 0) return usageError("new wants the output file first, not " + output);
  bool empty = false;
  bool demo = false;
  std::vector<std::string> settings;
  // An empty string means that the pad has no file; indexes are zero-based.
  std::string files[quor::kNumPads];
  std::vector<LayerFile> layers[quor::kNumPads];
  int nextPositional = 0;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--empty") {
      empty = true;
    } else if (arg == "--demo") {
      demo = true;
    } else if (arg == "--set") {
      if (i + 1 >= argc) return usageError("--set needs NAME=VALUE");
      settings.push_back(argv[++i]);
    } else if (arg == "--pad") {
      int pad = 0;
      if (i + 2 >= argc) return usageError("--pad needs a pad number and a file");
      if (!parsePadNumber(argv[i + 1], pad)) return usageError(std::string("no pad ") + argv[i + 1] + " (pads are 1 to 16)");
      // The order of arguments matters here. With "--pad 1 a.wav b.wav" the plain file moves on to
      // pad 2, but with "b.wav --pad 1 a.wav" pad 1 is already taken and the run is refused.
      if (!files[pad].empty()) return usageError("two files for pad " + std::to_string(pad + 1));
      files[pad] = argv[i + 2];
      i += 2;
    } else if (arg == "--layer") {
      int pad = 0;
      if (i + 2 >= argc) return usageError("--layer needs a pad number and a file");
      if (!parsePadNumber(argv[i + 1], pad)) return usageError(std::string("no pad ") + argv[i + 1] + " (pads are 1 to 16)");
      const LayerFile layer = parseLayerFile(argv[i + 2]);
      // Zero is outside the range because a MIDI note-on of velocity 0 counts as a note-off.
      if (layer.ranged && (layer.low < 1 || layer.high > 127 || layer.low > layer.high)) {
        return usageError(std::string("the velocities of ") + argv[i + 2] + " are not LO-HI within 1 to 127");
      }
      layers[pad].push_back(layer);
      i += 2;
    } else if (arg.rfind("--", 0) == 0) {
      // Only a double dash marks an option at this point; a name with a single dash, such as
      // -x.wav, falls through and is taken as a file.
      return usageError("unknown option " + arg);
    } else {
      while (nextPositional < quor::kNumPads && !files[nextPositional].empty()) ++nextPositional;
      if (nextPositional >= quor::kNumPads) return usageError("more than sixteen files");
      // The loop above has moved past pads that --pad already filled, so plain files take the free
      // pads in ascending order.
      files[nextPositional++] = arg;
    }
  }

  // Every input is looked at before anything is built or said: a named pipe
  // or a folder is refused, and the output may be none of them.
  for (int pad = 0; pad < quor::kNumPads; ++pad) {
    std::string error;
    if (!files[pad].empty() && !quor::host::checkInputFile(files[pad], error)) {
      return failure(error + " (pad " + std::to_string(pad + 1) + ")");
    }
  }
  {
    quor::host::FileKind kind = quor::host::FileKind::kMissing;
    quor::host::FileIdentity identity;
    std::string error;
    // The output is recognised by its file identity and not by its path text, so a different
    // spelling of the same path is noticed too. An output that does not exist yet is the normal
    // case and passes.
    if (quor::host::inspectPath(output, kind, identity, error) && kind == quor::host::FileKind::kRegular &&
        quor::host::isInputFile(identity)) {
      return failure("cannot write " + output + ": it is also an input of this run (write to another file)");
    }
  }

  quor::EnginePtr engine = quor::newEngine();
  // The built-in kit goes in first, so pads named on the command line replace its sounds and the
  // others keep them.
  if (!empty) quor::loadDefaultKit(*engine);
  std::printf("building %s from %s\n", output.c_str(), empty ? "empty pads" : "the built-in kit");
  for (int pad = 0; pad < quor::kNumPads; ++pad) {
    if (!layers[pad].empty()) {
      std::vector<LayerFile> all = layers[pad];
      // The --pad file is put in front, whatever the order on the command line, and so becomes the
      // first layer.
      if (!files[pad].empty()) all.insert(all.begin(), parseLayerFile(files[pad]));
      if (all.size() > static_cast<std::size_t>(quor::kMaxLayers)) {
        return usageError("pad " + std::to_string(pad + 1) + " has more than 8 layers");
      }
      // The first layer decides for the pad: either each layer has a range or none has, since a
      // mixture would leave no rule for the layers without one.
      const bool ranged = all.front().ranged;
      for (const LayerFile& l : all) {
        if (l.ranged != ranged) {
          return usageError("give every layer of pad " + std::to_string(pad + 1) + " a range, or none");
        }
      }
      std::vector<std::basic_string<quor::PathChar>> paths;
      std::vector<const quor::PathChar*> pointers;
      int ranges[quor::kMaxLayers][2] = {};
      for (std::size_t i = 0; i < all.size(); ++i) {
        paths.push_back(toPath(all[i].path));
        ranges[i][0] = all[i].low;
        ranges[i][1] = all[i].high;
      }
      // The pointers are collected in a loop of their own, once paths has stopped growing. Growth
      // moves the strings, and a short string keeps its characters inside the object, so a pointer
      // taken earlier could dangle.
      for (const auto& path : paths) pointers.push_back(path.c_str());
      char status[quor::kStatusTextBytes] = {};
      // A null range table stands for layers without ranges, for which 1 to 127 is split evenly;
      // the zeros in ranges must not be passed in that case.
      if (!quor::loadLayerFiles(*engine, pad, pointers.data(), static_cast<int>(pointers.size()), ranged ? ranges : nullptr,
                                status)) {
        return failure("pad " + std::to_string(pad + 1) + ": " + status);
      }
      std::printf("  %s\n", status);
      continue;
    }
    if (files[pad].empty()) continue;
    char status[quor::kStatusTextBytes] = {};
    // The temporary path lives until the end of the full expression, which covers the call.
    // Without further layers the text is used whole, so an @ in it is part of the file name.
    if (!quor::loadSampleFile(*engine, pad, toPath(files[pad]).c_str(), status)) {
      return failure(files[pad] + " (pad " + std::to_string(pad + 1) + "): " + status);
    }
    std::printf("  %s\n", status);
  }
  if (demo) {
    quor::writeDemoGroove(*engine);
    std::printf("  demo groove on pads 1, 3, 5 and 12, internal sequencer on\n");
  }
  // Settings are applied last and in the order given, so they override what the kit or the demo
  // groove set, and the later of two settings for one parameter wins.
  for (const std::string& assignment : settings) {
    std::string error;
    if (!applySetting(*engine, assignment, error)) return failure(error);
  }

  quor::direct::MemoryByteStream stream;
  if (!quor::writeState(*engine, &stream)) return failure("the kit could not be written");
  // The plug-in's reader must take what was written.
  {
    // A second, fresh engine is used, so nothing from the engine that was written can hide
    // something lacking in the stream.
    quor::EnginePtr check = quor::newEngine();
    quor::direct::MemoryByteStream readBack(stream.bytes());
    char reason[160] = {};
    if (!quor::readState(*check, &readBack, reason, sizeof reason)) {
      return failure(std::string("the written kit does not read back: ") + reason);
    }
  }
  std::string error;
  // The bytes written are the same ones that were just read back. Replacing an older output is
  // allowed without an option, unlike in commandExtract.
  if (!writeBytes(output, stream.bytes(), quor::host::OutputFile::Replace::kAllowed, error)) return failure(error);
  std::printf("wrote %s: %zu bytes\n", output.c_str(), stream.bytes().size());
  return 0;
}

float samplePeak(const quor::Sample& sample) {
  float peak = 0.0f;
  // Frames hold two interleaved values, so the loop covers both channels and the result is the
  // larger of the two peaks. A sample without frames gives 0, which printKit shows as silent.
  for (std::size_t i = 0; i < 2u * sample.frameCount; ++i) peak = std::max(peak, std::fabs(sample.frames[i]));
  return peak;
}

std::string stepDetails(const quor::StepCell& cell, int pad) {
  std::vector<std::string> parts;
  const float chance = cell.chance.load(quor::kRelaxed);
  // A negative chance means that the step has none of its own; zero is a real setting and is shown
  // as 0%.
  if (chance >= 0.0f) {
    char text[32];
    std::snprintf(text, sizeof text, "chance %.0f%%", static_cast<double>(chance) * 100.0);
    parts.push_back(text);
  }
  const int ratchets = cell.ratchets.load(quor::kRelaxed);
  if (ratchets > 0) parts.push_back("x" + std::to_string(ratchets));
  // The acquire load keeps the relaxed reads of lockValues below from moving ahead of it. A value
  // is read only if its bit is set, as bit k says whether lockable parameter k is locked on this
  // step.
  const std::uint32_t mask = cell.lockMask.load(std::memory_order_acquire);
  for (int k = 0; k < quor::kNumLockableParams; ++k) {
    if ((mask & (1u << k)) == 0) continue;
    const quor::ParamId id = quor::padParamId(pad, k);
    parts.push_back(std::string(quor::paramShortName(id)) + " " + valueText(id, cell.lockValues[k].load(quor::kRelaxed)));
  }
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

// Declared ahead because commandInfo uses it before its definition.
void printKit(Engine& engine);

int commandInfo(int argc, char** argv) {
  if (argc != 3) return usageError("info wants one kit file");
  const std::string path = argv[2];
  quor::EnginePtr engine = quor::newEngine();
  std::string error;
  std::uint64_t size = 0;
  if (!loadKit(path, *engine, error, &size)) return failure(error);
  std::printf("kit %s: %ju bytes\n\n", path.c_str(), static_cast<std::uintmax_t>(size));
  printKit(*engine);
  return 0;
}

// The pads, choke groups, changed parameters and steps, as info lists them.
void printKit(Engine& engineRef) {
  Engine* engine = &engineRef;
  // The column widths here have to match those of the row format further down, or the headings no
  // longer stand above their values.
  std::printf("pad  %-28s %8s %10s %9s %12s\n", "name", "rate", "frames", "seconds", "peak");
  for (int pad = 0; pad < quor::kNumPads; ++pad) {
    const quor::Sample* sample = engine->sampleSlots[pad].load();
    if (!sample) {
      std::printf("%3d  (empty)\n", pad + 1);
      continue;
    }
    const int layerCount = quor::layerCountOf(*sample);
    for (int layer = 0; layer < layerCount; ++layer) {
      const quor::Sample& s = *quor::layerSample(*sample, layer);
      const float peak = samplePeak(s);
      char peakText[32];
      if (peak > 0.0f) {
        // Converts the peak to decibels relative to full scale: 0.5 gives -6.02 dBFS and 1.0 gives
        // 0. Zero has to be kept out, since its logarithm is minus infinity.
        std::snprintf(peakText, sizeof peakText, "%.2f dBFS", 20.0 * std::log10(static_cast<double>(peak)));
      } else {
        std::snprintf(peakText, sizeof peakText, "silent");
      }
      char label[16];
      // The pad number appears on the first layer only; further layers get three blanks, which
      // keeps the columns aligned and shows that they belong together.
      if (layer == 0) {
        std::snprintf(label, sizeof label, "%3d", pad + 1);
      } else {
        std::snprintf(label, sizeof label, "   ");
      }
      std::string layerText;
      if (layerCount > 1) {
        char text[48];
        std::snprintf(text, sizeof text, "  layer %d, velocity %d-%d", layer + 1, quor::layerLow(*sample, layer),
                      quor::layerHigh(*sample, layer));
        layerText = text;
      }
      // The precision in %-28.28s cuts long names, while the width pads short ones, so the
      // following columns stay in place.
      std::printf("%s  %-28.28s %8.0f %10" PRIu32 " %9.3f %12s%s\n", label, s.name[0] ? s.name : "(unnamed)", s.sampleRate,
                  s.frameCount, s.frameCount / s.sampleRate, peakText, layerText.c_str());
    }
  }
  std::printf("\nchoke groups:");
  bool anyGroup = false;
  // Pads are gathered by group, so all pads are scanned once for each number. A pad whose plain
  // value is 0 matches none of them and is not listed.
  for (int group = 1; group <= 8; ++group) {
    std::string pads;
    for (int pad = 0; pad < quor::kNumPads; ++pad) {
      const quor::ParamId id = quor::padChokeParamId(pad);
      if (static_cast<int>(quor::toPlain(id, quor::loadParam(*engine, id))) == group) {
        pads += (pads.empty() ? "" : ", ") + std::to_string(pad + 1);
      }
    }
    if (pads.empty()) continue;
    anyGroup = true;
    std::printf("\n  group %d: pads %s", group, pads.c_str());
  }
  // The heading was printed without a line break: with groups this only ends the last line, and
  // without them it completes "choke groups: none".
  std::printf("%s\n", anyGroup ? "" : " none");

  std::vector<std::string> changed;
  for (quor::ParamId id = 0; id < static_cast<quor::ParamId>(quor::kNumParams); ++id) {
    const float value = quor::loadParam(*engine, id);
    // The comparison is exact, so even the smallest deviation from the default counts as changed.
    if (value == quor::defaultNormalizedValue(id)) continue;
    char line[200];
    std::snprintf(line, sizeof line, "  %-28s %s", paramTitle(id).c_str(), valueText(id, value).c_str());
    changed.push_back(line);
  }
  // The lines were collected first because the count is printed above them.
  std::printf("\nparameters that differ from their defaults: %zu\n", changed.size());
  for (const std::string& line : changed) std::printf("%s\n", line.c_str());

  std::printf("\nsteps that are on:\n");
  int padsWithSteps = 0;
  for (int pad = 0; pad < quor::kNumPads; ++pad) {
    std::string steps;
    int count = 0;
    for (int step = 0; step < quor::kStepsPerPad; ++step) {
      const quor::StepCell& cell = engine->pattern.cells[pad][step];
      // Steps that are off are passed over along with any chance, ratchets or locks they hold.
      if (cell.on.load(quor::kRelaxed) == 0) continue;
      ++count;
      const std::string details = stepDetails(cell, pad);
      // Steps are numbered from 1, so the cells 0, 4 and 8 read as "1 5 9", and with two ratchets
      // on the second as "1 5 [x2] 9".
      steps += (steps.empty() ? "" : " ") + std::to_string(step + 1) + (details.empty() ? "" : " [" + details + "]");
    }
    if (count == 0) continue;
    ++padsWithSteps;
    std::printf("  pad %2d (%2d on): %s\n", pad + 1, count, steps.c_str());
  }
  if (padsWithSteps == 0) std::printf("  none\n");
}

// import: another program's kit read into empty pads, written only when it imported.
int commandImport(int argc, char** argv) {
  if (argc != 4) return usageError("import wants a kit (folder or file) and an output file");
  const std::string source = argv[2];
  const std::string output = argv[3];
  quor::import::ImportPlan plan;
  std::string error;
  // Captures the plan by reference, so each call prints the notes gathered up to then, including
  // those of an import that fails.
  const auto printNotes = [&plan] {
    if (plan.notes.empty()) return;
    std::printf("\nnot carried or approximated:\n");
    for (const std::string& note : plan.notes) std::printf("  %s\n", note.c_str());
  };
  if (!quor::import::readKit(std::filesystem::u8path(source), plan, error)) {
    printNotes();
    return failure(error);
  }
  quor::EnginePtr engine = quor::newEngine();
  // The result is kept instead of acted on at once, so the kit's name and the notes are still
  // printed before a failure is reported.
  const bool applied = quor::import::applyPlan(plan, *engine, error);
  std::printf("%s kit \"%s\" from %s\n", plan.format.c_str(), plan.kitName.c_str(), source.c_str());
  printNotes();
  if (!applied) return failure(source + ": " + error + "; nothing written");
  quor::direct::MemoryByteStream stream;
  if (!quor::writeState(*engine, &stream)) return failure("the kit could not be written");
  std::error_code same;
  // Compares the files themselves and not the path text, so a link to the source is caught. If the
  // output does not exist yet, the call reports that through same or returns false, and the import
  // goes on.
  if (std::filesystem::equivalent(std::filesystem::u8path(source), std::filesystem::u8path(output), same)) {
    return failure("cannot write " + output + ": it is also the kit being imported");
  }
  if (!writeBytes(output, stream.bytes(), quor::host::OutputFile::Replace::kAllowed, error)) return failure(error);
  std::printf("\nwrote %s: %zu bytes\n\n", output.c_str(), stream.bytes().size());
  for (int pad = 0; pad < quor::kNumPads; ++pad) {
    if (!plan.pads[pad].layers.empty()) std::printf("pad %2d  %s\n", pad + 1, plan.pads[pad].name.c_str());
  }
  std::printf("\n");
  printKit(*engine);
  return 0;
}

// The folder separator of the platform's own paths (both are taken on Windows).
#if defined(_WIN32)
constexpr const char* kSeparator = "\\";
// Used to test whether the folder name already ends in a separator; Windows takes both kinds
// there, while kSeparator is the one that gets added.
constexpr const char* kSeparators = "\\/";
#else
constexpr const char* kSeparator = "/";
constexpr const char* kSeparators = "/";
#endif

// Works in two passes: the first collects a target for each layer and refuses the run on any
// conflict, and the second encodes and writes. --force may stand anywhere among the operands.
int commandExtract(int argc, char** argv) {
  std::vector<std::string> operands;
  bool force = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--force") {
      force = true;
    } else if (arg.rfind("--", 0) == 0) {
      return usageError("unknown option " + arg);
    } else {
      operands.push_back(arg);
    }
  }
  if (operands.size() != 2) return usageError("extract wants a kit file and a folder");
  const std::string& path = operands[0];
  const std::string& folderName = operands[1];
  quor::EnginePtr engine = quor::newEngine();
  std::string error;
  if (!loadKit(path, *engine, error)) return failure(error);
  const std::filesystem::path folder = std::filesystem::u8path(folderName);
  // A folder that already exists is not an error here; made is set only when the folder could not
  // be provided.
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (made) return failure("cannot create " + folderName + ": " + made.message());
  // Every name is looked at before the first file is written, so a refusal
  // writes nothing. A pad of several layers writes a file per layer.
  struct Target {
    int pad;
    // Points into the kit held by the engine and owns nothing, so the engine has to outlive the
    // list of targets.
    const quor::Sample* sample;
    std::string file;
  };
  std::vector<Target> targets;
  for (int pad = 0; pad < quor::kNumPads; ++pad) {
    const quor::Sample* record = engine->sampleSlots[pad].load();
    if (!record) continue;
    const int layerCount = quor::layerCountOf(*record);
    for (int layer = 0; layer < layerCount; ++layer) {
      const quor::Sample* sample = quor::layerSample(*record, layer);
      // The separator is added only where the folder name lacks one. A layer of -1 asks for a name
      // without a layer number, which is used for pads with a single layer.
      const std::string file = folderName +
                               (folderName.empty() || std::strchr(kSeparators, folderName.back()) ? "" : kSeparator) +
                               quor::tools::sampleFileName(pad, layerCount > 1 ? layer : -1, sample->name);
      quor::host::FileKind kind = quor::host::FileKind::kMissing;
      quor::host::FileIdentity identity;
      if (!quor::host::inspectPath(file, kind, identity, error)) return failure("cannot write " + file + ": " + error);
      // Anything that exists and is not a regular file, such as a folder, is refused even with
      // --force, which extends to ordinary files only.
      if (kind != quor::host::FileKind::kMissing && kind != quor::host::FileKind::kRegular) {
        return failure("cannot write " + file + ": it is " + quor::host::fileKindText(kind));
      }
      if (kind == quor::host::FileKind::kRegular && !force) {
        return failure(file + " exists (extract --force replaces existing files)");
      }
      targets.push_back({pad, sample, file});
    }
  }
  int written = 0;
  int lastPad = -1;
  for (const Target& target : targets) {
    const quor::Sample& sample = *target.sample;
    // A WAV header holds the rate as a whole number, so a fractional rate is rounded: 44099.6
    // becomes 44100.
    const auto rate = static_cast<std::uint32_t>(std::llround(sample.sampleRate));
    const std::vector<std::uint8_t> image = quor::host::encodeWavFloatStereo(sample.frames, sample.frameCount, rate);
    // An empty image is the encoder's way to refuse, as the size fields of a WAV file have only 32
    // bits.
    if (image.empty()) return failure("cannot write " + target.file + ": the audio would not fit a WAV file");
    // Without --force replacement is refused here as well, so a file that appeared after the first
    // pass is not overwritten.
    const auto replace = force ? quor::host::OutputFile::Replace::kAllowed : quor::host::OutputFile::Replace::kRefused;
    if (!writeBytes(target.file, image, replace, error)) {
      return failure(error + (written ? " (" + std::to_string(written) + " pads before it were written)" : ""));
    }
    std::printf("pad %2d -> %s (%" PRIu32 " frames, %" PRIu32 " Hz)\n", target.pad + 1, target.file.c_str(),
                sample.frameCount, rate);
    // Counts pads, not files. Targets are in pad order, so a comparison with the previous one is
    // enough: three layers on pad 1 and one on pad 2 count as 2. lastPad starts at -1, which no
    // pad has.
    if (target.pad != lastPad) ++written;
    lastPad = target.pad;
  }
  std::printf("%d pad%s written\n", written, written == 1 ? "" : "s");
  return 0;
}

}  // namespace

static int toolMain(int argc, char** argv) {
  if (argc < 2) return usageError("no command");
  const std::string command = argv[1];
  if (command == "-h" || command == "--help" || command == "help") {
    // The usage text contains percent signs, so it must be passed as an argument and never as the
    // format itself.
    std::printf("%s", kUsage);
    return 0;
  }
  // Commands receive the complete argument list, so their own operands begin at index 2, and what
  // they return becomes the result of toolMain.
  if (command == "new") return commandNew(argc, argv);
  if (command == "info") return commandInfo(argc, argv);
  if (command == "extract") return commandExtract(argc, argv);
  if (command == "import") return commandImport(argc, argv);
  return usageError("unknown command " + command);
}

QUOR_TOOL_MAIN("quor-kit", toolMain)
