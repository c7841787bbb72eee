// quor-demo: opens an installed Quor Sampler 16 bundle the way a DAW does
// (module file, exported factory, interface tables only) and prints what the
// DAW would list about it.
//
//   quor-demo [--params] [bundle-folder]     default: ~/.vst3/QuorSampler16.vst3
//
// The parameter table (478 rows) goes to out/parameters.txt, and with
// --params to the terminal as well. After the listing it plays the
// instance: one hit of each of the sixteen default sounds
// (out/default-kit.wav), four bars of the demo groove with the transport
// running (out/demo-groove.wav), and a kit file round trip
// (out/roundtrip.quorkit read back into a second instance, which must
// render the same four bars sample for sample).
//
// The work is a list of steps run in order on one Session; the first step
// that fails stops the run, and the instance is always closed afterwards.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <vector>

#include "demo_state.h"
#include "host/memory_stream.h"
#include "host/plugin_session.h"
#include "host/module_loader.h"
#include "host/offline_render.h"
#include "host/text.h"
#include "host/wav_writer.h"
#include "platform/files.h"
#include "kit/state_stream.h"
#include "kit/demo_pattern.h"
#include "shell/file_stream.h"
#include "vst3/ids.h"
#include "vst3/interfaces.h"
#include "host/tool_main.h"

namespace {

using namespace vst3;
using quor::host::fieldText;
using quor::host::toUtf8;
using quor::host::utf16ToUtf8;

// Loads a plug-in module, inspects it through its interfaces, renders audio with it and checks
// that its saved state reproduces the same sound. toolMain reads the arguments and runs the
// functions in kSteps on one Session, where each step leaves the pointers, class id or render that
// later steps use. A step reports failure by returning false, which ends the loop. closeInstance
// then gives back whatever the Session holds, however far the run came.
struct Session {
  std::string bundle;
  std::string binary;
  // Holds the code behind the interface pointers below, so it is unloaded only after they have
  // been released.
  quor::host::LoadedModule module;
  IPluginFactory* factory = nullptr;
  // The two newer factory interfaces are optional: null means the factory did not offer them, and
  // the listing does without.
  IPluginFactory2* factory2 = nullptr;
  IPluginFactory3* factory3 = nullptr;
  // Filled by printClasses and used by createInstance and kitRoundTrip; meaningful only once
  // printClasses has returned true.
  TUID classId{};
  IComponent* component = nullptr;
  // True only between a successful initialize and terminate; it tells closeInstance whether
  // terminate is due.
  bool initialized = false;
  IEditController* controller = nullptr;
  IAudioProcessor* processor = nullptr;
  IProcessContextRequirements* requirements = nullptr;
  // Interleaved stereo from renderDemoGroove, kept as the reference that kitRoundTrip compares
  // with.
  std::vector<float> grooveRender;
  bool printParams = false;  // the parameter table to stdout too
};

// One entry of the run. A false result stops the steps that follow, and the name appears only in
// the failure message.
struct Step {
  const char* name;
  bool (*run)(Session&);
};

const char* iidBytes(const Uid& id) { return reinterpret_cast<const char*>(id.bytes); }

// Asks an object for another of its interfaces. On success the caller holds a reference that it
// must release; on failure out is null, so it can be tested or passed to releaseAndClear either
// way. Interface must be the type that iid names, because the answer arrives as a void pointer and
// the cast cannot check it.
template <typename Interface>
bool query(FUnknown* object, const Uid& iid, Interface*& out) {
  void* answer = nullptr;
  const bool ok = object->queryInterface(iidBytes(iid), &answer) == kResultOk && answer != nullptr;
  out = ok ? static_cast<Interface*>(answer) : nullptr;
  return ok;
}

// Gives back a reference obtained by query or createInstance. Null is accepted and the pointer is
// cleared, so a second call does nothing.
template <typename Interface>
void releaseAndClear(Interface*& pointer) {
  if (pointer) pointer->release();
  pointer = nullptr;
}

struct FlagName {
  std::uint32_t bit;
  const char* name;
};

// Names of the set bits, "|"-separated, with any unnamed rest in hex.
template <std::size_t N>
std::string flagNames(std::uint32_t flags, const FlagName (&names)[N]) {
  // Each named bit is removed from the local copy of flags, which leaves the unnamed ones for the
  // end. With kClassFlagNames, 5 gives "kDistributable|0x4", and 0 gives "none".
  std::string text;
  for (const FlagName& f : names) {
    if ((flags & f.bit) == 0) continue;
    if (!text.empty()) text += '|';
    text += f.name;
    flags &= ~f.bit;
  }
  if (flags != 0) {
    // Room for "0x", eight digits and the terminator.
    char rest[16];
    std::snprintf(rest, sizeof rest, "0x%" PRIX32, flags);
    if (!text.empty()) text += '|';
    text += rest;
  }
  return text.empty() ? "none" : text;
}

// The order of entries in these tables is the order of the names in the output. A bit without an
// entry still shows up, in hex.
constexpr FlagName kFactoryFlagNames[] = {
    {1, "kClassesDiscardable"}, {2, "kLicenseCheck"}, {8, "kComponentNonDiscardable"}, {16, "kUnicode"}};

constexpr FlagName kClassFlagNames[] = {{1, "kDistributable"}, {2, "kSimpleModeSupported"}};

constexpr FlagName kBusFlagNames[] = {{1, "kDefaultActive"}, {2, "kIsControlVoltage"}};

constexpr FlagName kParameterFlagNames[] = {
    {1, "automate"}, {2, "read-only"}, {4, "wrap-around"}, {8, "list"}, {16, "hidden"},
    {0x8000, "program-change"}, {0x10000, "bypass"}};

constexpr FlagName kContextRequirementNames[] = {
    {0x001, "kNeedSystemTime"},         {0x002, "kNeedContinousTimeSamples"}, {0x004, "kNeedProjectTimeMusic"},
    {0x008, "kNeedBarPositionMusic"},   {0x010, "kNeedCycleMusic"},           {0x020, "kNeedSamplesToNextClock"},
    {0x040, "kNeedTempo"},              {0x080, "kNeedTimeSignature"},        {0x100, "kNeedChord"},
    {0x200, "kNeedFrameRate"},          {0x400, "kNeedTransportState"}};

// Any value other than kManyInstances is reported as limited.
const char* cardinalityText(int32 cardinality) {
  return cardinality == kManyInstances ? "kManyInstances" : "limited";
}

bool openModule(Session& s) {
  s.binary = quor::host::bundleBinaryPath(s.bundle);
  std::printf("Module  %s\n", s.binary.c_str());
  if (!s.module.load(s.binary)) {
    std::fprintf(stderr, "quor-demo: cannot load %s: %s\n", s.binary.c_str(), s.module.error().c_str());
    return false;
  }
  s.factory = s.module.factory();
  if (!s.factory) {
    std::fprintf(stderr, "quor-demo: GetPluginFactory returned no factory\n");
    return false;
  }
  // The results are ignored on purpose: a factory without these interfaces is still usable, and
  // the pointers are then null.
  query(s.factory, kIPluginFactory2Iid, s.factory2);
  query(s.factory, kIPluginFactory3Iid, s.factory3);
  return true;
}

bool printFactory(Session& s) {
  PFactoryInfo info{};
  if (s.factory->getFactoryInfo(&info) != kResultOk) {
    std::fprintf(stderr, "quor-demo: getFactoryInfo failed\n");
    return false;
  }
  std::printf("\nFactory\n");
  std::printf("  vendor          %s\n", fieldText(info.vendor, sizeof info.vendor).c_str());
  std::printf("  url             %s\n", fieldText(info.url, sizeof info.url).c_str());
  std::printf("  email           %s\n", fieldText(info.email, sizeof info.email).c_str());
  // Printed signed as the field is declared, but converted to unsigned for the bit tests in
  // flagNames.
  std::printf("  flags           %" PRId32 " (%s)\n", info.flags,
              flagNames(static_cast<std::uint32_t>(info.flags), kFactoryFlagNames).c_str());
  std::printf("  interfaces      IPluginFactory%s%s\n", s.factory2 ? ", IPluginFactory2" : "",
              s.factory3 ? ", IPluginFactory3" : "");
  return true;
}

void printClassInfo2(const PClassInfo2& info) {
  std::printf("  cid             %s\n", quor::host::uidToHex(info.cid).c_str());
  std::printf("  category        %s\n", fieldText(info.category, sizeof info.category).c_str());
  std::printf("  name            %s\n", fieldText(info.name, sizeof info.name).c_str());
  std::printf("  cardinality     0x%" PRIX32 " (%s)\n", static_cast<std::uint32_t>(info.cardinality),
              cardinalityText(info.cardinality));
  std::printf("  class flags     %" PRIu32 " (%s)\n", info.classFlags, flagNames(info.classFlags, kClassFlagNames).c_str());
  std::printf("  sub-categories  %s\n", fieldText(info.subCategories, sizeof info.subCategories).c_str());
  std::printf("  vendor          %s\n", fieldText(info.vendor, sizeof info.vendor).c_str());
  std::printf("  version         %s\n", fieldText(info.version, sizeof info.version).c_str());
  std::printf("  SDK version     %s\n", fieldText(info.sdkVersion, sizeof info.sdkVersion).c_str());
}

// Printed in addition to the plain record of the same class, so that the two can be compared. The
// names here are UTF-16 and are converted for the terminal.
void printClassInfoUnicode(const PClassInfoW& info) {
  std::printf("  (unicode) cid   %s\n", quor::host::uidToHex(info.cid).c_str());
  std::printf("  (unicode) name  %s\n", utf16ToUtf8(info.name, 64).c_str());
  std::printf("  (unicode) cardinality 0x%" PRIX32 ", category %s, class flags %" PRIu32 "\n",
              static_cast<std::uint32_t>(info.cardinality), fieldText(info.category, sizeof info.category).c_str(),
              info.classFlags);
  std::printf("  (unicode) sub-categories %s\n", fieldText(info.subCategories, sizeof info.subCategories).c_str());
  std::printf("  (unicode) vendor %s, version %s, SDK version %s\n", utf16ToUtf8(info.vendor, 64).c_str(),
              utf16ToUtf8(info.version, 64).c_str(), utf16ToUtf8(info.sdkVersion, 64).c_str());
}

// Lists every class and remembers the first audio module class to create.
bool printClasses(Session& s) {
  const int32 count = s.factory->countClasses();
  std::printf("\nClasses: %" PRId32 "\n", count);
  bool found = false;
  for (int32 index = 0; index < count; ++index) {
    std::printf("Class %" PRId32 "\n", index);
    std::string category;
    PClassInfo2 info2{};
    // The fuller record is preferred. Without IPluginFactory2, or when it refuses this index, the
    // basic record below supplies the category and the id, and only a failure there ends the step.
    if (s.factory2 && s.factory2->getClassInfo2(index, &info2) == kResultOk) {
      printClassInfo2(info2);
      category = fieldText(info2.category, sizeof info2.category);
      // Copied before the category has been tested, so classId changes with each class until the
      // loop stops at the right one.
      std::memcpy(s.classId, info2.cid, sizeof s.classId);
    } else {
      PClassInfo info{};
      if (s.factory->getClassInfo(index, &info) != kResultOk) {
        std::fprintf(stderr, "quor-demo: getClassInfo(%" PRId32 ") failed\n", index);
        return false;
      }
      std::printf("  cid             %s\n", quor::host::uidToHex(info.cid).c_str());
      std::printf("  name            %s\n", fieldText(info.name, sizeof info.name).c_str());
      category = fieldText(info.category, sizeof info.category);
      std::memcpy(s.classId, info.cid, sizeof s.classId);
    }
    // Optional extra output: a missing interface or a refusal here does not fail the step.
    PClassInfoW infoW{};
    if (s.factory3 && s.factory3->getClassInfoUnicode(index, &infoW) == kResultOk) printClassInfoUnicode(infoW);
    // Leaving the loop here keeps this class's id in classId; going on would overwrite it. Classes
    // after this one are not printed.
    if (category == "Audio Module Class") {
      found = true;
      break;
    }
  }
  if (!found) std::fprintf(stderr, "quor-demo: the module offers no audio module class\n");
  return found;
}

// Creates the component, initializes it and collects its other interfaces. On a failed return the
// pointers obtained so far stay in the Session, and closeInstance releases them.
bool createInstance(Session& s) {
  void* answer = nullptr;
  const tresult created = s.factory->createInstance(s.classId, iidBytes(kIComponentIid), &answer);
  if (created != kResultOk || !answer) {
    std::fprintf(stderr, "quor-demo: createInstance failed with 0x%" PRIX32 "\n", static_cast<std::uint32_t>(created));
    return false;
  }
  s.component = static_cast<IComponent*>(answer);
  const tresult initialized = s.component->initialize(nullptr);
  if (initialized != kResultOk) {
    std::fprintf(stderr, "quor-demo: initialize failed with 0x%" PRIX32 "\n", static_cast<std::uint32_t>(initialized));
    return false;
  }
  // Set only now, so that after a failed initialize the component is released but not terminated.
  s.initialized = true;
  // A single-component plug-in: the controller is the component itself.
  TUID controllerClass{};
  // Only printed: even when a separate controller class is named, the steps that follow need the
  // component itself to answer for IEditController.
  const bool separateController = s.component->getControllerClassId(controllerClass) == kResultOk;
  const bool hasController = query(s.component, kIEditControllerIid, s.controller);
  const bool hasProcessor = query(s.component, kIAudioProcessorIid, s.processor);
  // Optional; printProcessing leaves out the context line when this is null.
  query(s.component, kIProcessContextRequirementsIid, s.requirements);
  std::printf("\nInstance\n");
  std::printf("  IComponent      yes, initialized with no host context\n");
  std::printf("  IEditController %s\n", hasController ? "yes (same object)" : "no");
  std::printf("  IAudioProcessor %s\n", hasProcessor ? "yes" : "no");
  std::printf("  IProcessContextRequirements %s\n", s.requirements ? "yes" : "no");
  std::printf("  controller class %s\n",
              separateController ? quor::host::uidToHex(controllerClass).c_str() : "none (single component)");
  if (!hasController || !hasProcessor) {
    std::fprintf(stderr, "quor-demo: the instance lacks IEditController or IAudioProcessor\n");
    return false;
  }
  return true;
}

// Goes through the four pairs of media type and direction. A bus that is counted but cannot be
// described fails the step, while a pair without buses is printed as "none".
bool printBuses(Session& s) {
  struct Kind {
    MediaType type;
    BusDirection dir;
    const char* name;
  };
  constexpr Kind kinds[] = {{kAudio, kInput, "audio input"},
                            {kAudio, kOutput, "audio output"},
                            {kEvent, kInput, "event input"},
                            {kEvent, kOutput, "event output"}};
  std::printf("\nBuses\n");
  for (const Kind& kind : kinds) {
    const int32 count = s.component->getBusCount(kind.type, kind.dir);
    if (count == 0) std::printf("  %-13s none\n", kind.name);
    for (int32 index = 0; index < count; ++index) {
      BusInfo info{};
      if (s.component->getBusInfo(kind.type, kind.dir, index, info) != kResultOk) {
        std::fprintf(stderr, "quor-demo: getBusInfo(%s %" PRId32 ") failed\n", kind.name, index);
        return false;
      }
      std::printf("  %-13s %" PRId32 ": \"%s\", %" PRId32 " channels, %s, flags %s\n", kind.name, index,
                  toUtf8(info.name).c_str(), info.channelCount, info.busType == kMain ? "main" : "aux",
                  flagNames(info.flags, kBusFlagNames).c_str());
    }
  }
  // Asks about the first output bus only. A refusal just leaves the line out.
  SpeakerArrangement arrangement = 0;
  if (s.processor->getBusArrangement(kOutput, 0, arrangement) == kResultOk) {
    std::printf("  output arrangement 0x%" PRIX64 "%s\n", arrangement, arrangement == kStereo ? " (stereo)" : "");
  }
  return true;
}

bool printProcessing(Session& s) {
  std::printf("\nProcessing\n");
  std::printf("  32-bit samples  %s\n", s.processor->canProcessSampleSize(kSample32) == kResultTrue ? "yes" : "no");
  std::printf("  64-bit samples  %s\n", s.processor->canProcessSampleSize(kSample64) == kResultTrue ? "yes" : "no");
  std::printf("  latency         %" PRIu32 " samples\n", s.processor->getLatencySamples());
  std::printf("  tail            %" PRIu32 " samples\n", s.processor->getTailSamples());
  if (s.requirements) {
    // What the plug-in says it reads from the host's process context, as a bit mask.
    const uint32 needs = s.requirements->getProcessContextRequirements();
    std::printf("  context needs   0x%" PRIX32 " (%s)\n", needs, flagNames(needs, kContextRequirementNames).c_str());
  }
  return true;
}

// The parameter table as a host lists it, one row per parameter.
bool writeParameterTable(Session& s, std::FILE* out) {
  // Used for the file and for the terminal, so both show the same table. The column widths in the
  // heading and in the row format must be changed together.
  const int32 count = s.controller->getParameterCount();
  std::fprintf(out, "Parameters: %" PRId32 "\n", count);
  std::fprintf(out, "  %4s  %-28s %-18s %-6s %5s  %-9s %-14s %s\n", "id", "title", "short", "units", "steps", "default",
               "default text", "flags");
  for (int32 index = 0; index < count; ++index) {
    ParameterInfo info{};
    if (s.controller->getParameterInfo(index, info) != kResultOk) {
      std::fprintf(stderr, "quor-demo: getParameterInfo(%" PRId32 ") failed\n", index);
      return false;
    }
    String128 text{};
    // Stays "?" when the plug-in cannot turn its default value into text; the row is still
    // written.
    std::string defaultText = "?";
    if (s.controller->getParamStringByValue(info.id, info.defaultNormalizedValue, text) == kResultOk) {
      defaultText = toUtf8(text);
    }
    // The default is the normalized value, and the text beside it is the plug-in's own wording of
    // that value.
    std::fprintf(out, "  %4" PRIu32 "  %-28s %-18s %-6s %5" PRId32 "  %-9.6f %-14s %s\n", info.id,
                 toUtf8(info.title).c_str(), toUtf8(info.shortTitle).c_str(), toUtf8(info.units).c_str(),
                 info.stepCount, info.defaultNormalizedValue, defaultText.c_str(),
                 flagNames(static_cast<std::uint32_t>(info.flags), kParameterFlagNames).c_str());
  }
  return true;
}

// Relies on toolMain having created the output folder. With --params the table is produced a
// second time from the controller, not copied from the file.
bool printParameters(Session& s) {
  const char* path = "out/parameters.txt";
  std::FILE* file = std::fopen(path, "w");
  if (!file) {
    std::fprintf(stderr, "quor-demo: cannot write %s\n", path);
    return false;
  }
  const bool written = writeParameterTable(s, file);
  // fclose stands first in the condition so that the file is closed even when the table failed,
  // and a write error that shows up only on closing fails the step as well.
  if (std::fclose(file) != 0 || !written) return false;
  std::printf("\nParameters: %" PRId32 ", listed in %s%s\n", s.controller->getParameterCount(), path,
              s.printParams ? "" : " (quor-demo --params prints them)");
  if (s.printParams) {
    std::printf("\n");
    return writeParameterTable(s, stdout);
  }
  return true;
}

// Samples per second for both instances. It is a whole number, so the casts to integer types below
// lose nothing.
constexpr double kRate = 48000.0;
// Handed to startProcessing for both instances, so the two groove renders are set up alike.
constexpr std::int32_t kBlock = 512;
constexpr const char* kOutDir = "out";

std::basic_string<quor::PathChar> toPath(const std::string& utf8) {
  std::basic_string<quor::PathChar> path;
  // The unsigned loop variable keeps a byte above 127 from turning negative before it is widened.
  for (unsigned char c : utf8) path.push_back(static_cast<quor::PathChar>(c));  // the demo's paths are ASCII
  return path;
}

// Takes interleaved stereo, hence the division by 2 wherever frames or seconds are meant.
bool writeRender(const char* name, const std::vector<float>& frames) {
  const std::string path = std::string(kOutDir) + "/" + name;
  if (!quor::host::writeWavFloatStereo(path, frames.data(), frames.size() / 2, static_cast<std::uint32_t>(kRate))) {
    std::fprintf(stderr, "quor-demo: cannot write %s\n", path.c_str());
    return false;
  }
  // The floor of 1e-9 keeps the logarithm finite for silence, which prints as -180 dBFS; a peak of
  // 0.5 prints as -6.02.
  std::printf("  wrote %s: %.3f s, peak %.4f (%.2f dBFS)\n", path.c_str(), static_cast<double>(frames.size()) / 2 / kRate,
              static_cast<double>(quor::host::peakOf(frames)),
              20.0 * std::log10(std::max(1e-9, static_cast<double>(quor::host::peakOf(frames)))));
  return true;
}

// Starts the processing that stays on through loadDemoGroove; renderDemoGroove stops it before its
// own start.
bool renderDefaultKit(Session& s) {
  std::printf("\nDefault kit: one hit of each pad, MIDI notes 36 to 51, one second apart\n");
  if (!quor::host::startProcessing(*s.component, *s.processor, kRate, kBlock)) return false;
  std::vector<quor::host::Hit> hits;
  // Positions are in sample frames: pad 0 is hit at 0, pad 1 at 48000 and pad 15 at 720000.
  for (int pad = 0; pad < 16; ++pad) hits.push_back({pad * static_cast<std::int64_t>(kRate), 36 + pad, 1.0f});
  std::vector<float> frames;
  // The last hit falls at 15 seconds, so 18 seconds leave it three to ring out.
  if (!quor::host::renderOffline(*s.processor, 18 * static_cast<std::int64_t>(kRate), hits, {}, frames)) return false;
  for (int pad = 0; pad < 16; ++pad) {
    // One second per pad, two values per frame: pad 15 covers values 1440000 to 1536000 of
    // 1728000. Sound still ringing from an earlier pad counts towards the peak.
    const auto begin = frames.begin() + 2 * pad * static_cast<std::ptrdiff_t>(kRate);
    const std::vector<float> hit(begin, begin + 2 * static_cast<std::ptrdiff_t>(kRate));
    std::printf("  pad %2d (note %d) peak %.4f\n", pad + 1, 36 + pad, static_cast<double>(quor::host::peakOf(hit)));
  }
  return writeRender("default-kit.wav", frames);
}

// The pattern cannot be reached through the host interfaces, so the groove
// travels the way a project does: the instance's state is read into a local
// engine, the groove is written into it, and the state goes back with setState.
bool loadDemoGroove(Session& s) {
  std::printf("\nDemo groove: written into the instance's state and restored with setState\n");
  std::size_t bytes = 0;
  // Replaces the instance's state, so the default kit has to be rendered before this step.
  if (!quor::restoreWithDemoGroove(*s.component, &bytes)) return false;
  // Read back through the controller after the restore, so the line shows what the instance itself
  // now reports. The switch is a normalized value, and above 0.5 means on.
  std::printf("  state of %zu bytes restored; internal sequencer %s\n", bytes,
              s.controller->getParamNormalized(quor::kParamInternalSequencer) > 0.5 ? "on" : "off");
  return true;
}

// Renders the groove for the first instance and for the one in kitRoundTrip, so that both get the
// same length and options. It uses nothing of the Session but the processor.
bool renderGroove(Session& s, std::vector<float>& frames) {
  quor::host::RenderOptions options;
  options.transportRunning = true;
  // Four bars of four beats: at 120 BPM, 16 beats last 8 seconds, or 384000 frames.
  const auto fourBars = static_cast<std::int64_t>(16 * 60.0 / options.tempo * kRate);
  return quor::host::renderOffline(*s.processor, fourBars, {}, options, frames);
}

bool renderDemoGroove(Session& s) {
  std::printf("\nFour bars of the demo groove at 120 BPM, transport running from 0\n");
  // Ends the run begun by renderDefaultKit, so that the groove is rendered from a new start, as
  // the second instance renders it.
  quor::host::stopProcessing(*s.component, *s.processor);
  if (!quor::host::startProcessing(*s.component, *s.processor, kRate, kBlock)) return false;
  if (!renderGroove(s, s.grooveRender)) return false;
  return writeRender("demo-groove.wav", s.grooveRender);
}

// Saves the state to disk, loads it into a second instance and renders the groove there. It needs
// grooveRender to be filled, and the first instance's state must not change between that render
// and the save.
bool kitRoundTrip(Session& s) {
  const std::string path = std::string(kOutDir) + "/roundtrip.quorkit";
  std::printf("\nKit file: %s\n", path.c_str());
  quor::FileHandle file = quor::createFileForWriting(toPath(path).c_str());
  if (file == quor::kNullFile) return false;
  quor::FileStream out(file);
  const bool saved = s.component->getState(&out) == kResultOk;
  vst3::int64 size = 0;
  // The position after writing is the size of the saved state; it has to be read before the file
  // is closed.
  out.tell(&size);
  // Closed before the result is tested, so the handle is given back on failure too.
  quor::closeFile(file);
  if (!saved) return false;
  std::printf("  saved %lld bytes\n", static_cast<long long>(size));

  void* answer = nullptr;
  if (s.factory->createInstance(s.classId, iidBytes(kIComponentIid), &answer) != kResultOk) return false;
  auto* second = static_cast<IComponent*>(answer);
  IAudioProcessor* processor = nullptr;
  // The processor is asked for only after a successful initialize; otherwise it stays null, and
  // the steps below are skipped.
  bool ok = second->initialize(nullptr) == kResultOk && query(second, kIAudioProcessorIid, processor);
  // A failed setup takes the same path as a file that does not open: both leave a null handle and
  // end in the else branch.
  file = ok ? quor::openFileForReading(toPath(path).c_str()) : quor::kNullFile;
  if (file != quor::kNullFile) {
    quor::FileStream in(file);
    ok = second->setState(&in) == kResultOk;
    quor::closeFile(file);
  } else {
    ok = false;
  }
  std::vector<float> frames;
  // A bare Session that only carries the processor into renderGroove. It borrows the pointer:
  // Session does not release its interfaces by itself, so the one release is the explicit call
  // below.
  Session other;
  other.processor = processor;
  // The state is already loaded when processing starts, and each step runs only if the ones before
  // it succeeded.
  ok = ok && quor::host::startProcessing(*second, *processor, kRate, kBlock) && renderGroove(other, frames);
  // Done whether or not the render succeeded, so that a failure leaves no reference behind; the
  // result is looked at only afterwards.
  if (processor) {
    quor::host::stopProcessing(*second, *processor);
    processor->release();
  }
  second->terminate();
  second->release();
  if (!ok) return false;
  // Compares the length and each float without tolerance, so a setting lost in the file shows as
  // soon as it alters one sample.
  const bool same = frames == s.grooveRender;
  std::printf("  read back into a second instance: %zu frames, %s the first instance's render\n", frames.size() / 2,
              same ? "identical to" : "DIFFERENT from");
  return same;
}

// Always runs, whatever step failed: terminate, then drop every reference.
void closeInstance(Session& s) {
  // A failure here is reported but does not stop the clean-up or change the exit code.
  if (s.initialized && s.component->terminate() != kResultOk) {
    std::fprintf(stderr, "quor-demo: terminate failed\n");
  }
  s.initialized = false;
  // The component's other interfaces go before the component, and the factories after it. Pointers
  // that were never obtained are null and are skipped, which is why this works after any step.
  releaseAndClear(s.requirements);
  releaseAndClear(s.processor);
  releaseAndClear(s.controller);
  releaseAndClear(s.component);
  releaseAndClear(s.factory3);
  releaseAndClear(s.factory2);
  releaseAndClear(s.factory);
  // Must come last: the release calls above run code that lives in the module.
  s.module.unload();
}

// The order matters. The factory is needed for the class id, the class id for the instance, and
// the instance for everything below it. The default kit is rendered before the groove replaces the
// state, and the round trip needs the finished groove render.
constexpr Step kSteps[] = {
    {"open the module", openModule},
    {"factory information", printFactory},
    {"class information", printClasses},
    {"create and initialize an instance", createInstance},
    {"buses", printBuses},
    {"processing", printProcessing},
    {"parameters", printParameters},
    {"render the default kit", renderDefaultKit},
    {"load the demo groove", loadDemoGroove},
    {"render the demo groove", renderDemoGroove},
    {"kit file round trip", kitRoundTrip},
};

}  // namespace

// Returns 0 when all steps succeeded, 1 when one failed and 2 for a usage message. Nothing has
// been loaded or created yet when the usage is printed.
static int toolMain(int argc, char** argv) {
  Session session;
  std::string bundle;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--params") {
      session.printParams = true;
    } else if (arg == "-h" || arg == "--help" || !bundle.empty() || arg.rfind("-", 0) == 0) {
      // Reached for a help option, an unknown option starting with a dash, or a second bundle
      // folder.
      std::fprintf(stderr, "usage: quor-demo [--params] [bundle-folder]   (default %s)\n", quor::host::installedBundlePath().c_str());
      return 2;
    } else {
      bundle = arg;
    }
  }
  std::error_code ignored;
  // An error is not reported here and does not throw; if the folder cannot be made,
  // printParameters fails when it opens its file.
  std::filesystem::create_directories(kOutDir, ignored);
  session.bundle = bundle.empty() ? quor::host::installedBundlePath() : bundle;
  bool ok = true;
  for (const Step& step : kSteps) {
    if (!step.run(session)) {
      std::fprintf(stderr, "quor-demo: step \"%s\" failed\n", step.name);
      ok = false;
      break;
    }
  }
  // Runs after a completed loop and after a break alike, before the Session and its module go out
  // of scope.
  closeInstance(session);
  std::printf(ok ? "\nquor-demo: done\n" : "\nquor-demo: stopped\n");
  return ok ? 0 : 1;
}

QUOR_TOOL_MAIN("quor-demo", toolMain)
