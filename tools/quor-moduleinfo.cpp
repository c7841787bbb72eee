// quor-moduleinfo: writes a bundle's Contents/Resources/moduleinfo.json from
// what the module's factory reports once loaded, so the description can
// never disagree with the module.
//
//   quor-moduleinfo MODULE-OR-BUNDLE [OUT.json] [--snapshots DIR]
//   quor-moduleinfo MODULE-OR-BUNDLE --cid     prints the first class id
//
// With --snapshots, every "<CID>_snapshot.png" (scale 1) and
// "<CID>_snapshot_<S>x.png" (scale S) found in DIR is listed for its class.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/plugin_session.h"
#include "host/text.h"
#include "host/tool_files.h"
#include "vst3/interfaces.h"
#include "host/tool_main.h"

namespace {

using namespace vst3;

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      // The escape is six characters and a terminator, so seven of the eight bytes are used.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// file is the bare name; toolMain puts "Snapshots/" before it when it writes the path.
struct Snapshot {
  std::string file;
  double scale;
};

// Snapshots of one class in DIR, scale 1 first.
std::vector<Snapshot> findSnapshots(const std::string& dir, const std::string& cid) {
  std::vector<Snapshot> found;
  if (dir.empty()) return found;
  // With the error code, a folder that cannot be opened gives an empty iteration instead of an
  // exception, so the class is simply listed without snapshots.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(dir), error)) {
    const std::string name = entry.path().filename().string();
    const std::string prefix = cid + "_snapshot";
    // The length test also protects the substr below: without it a name shorter than prefix and
    // ending together would make its length wrap around.
    if (name.rfind(prefix, 0) != 0 || name.size() < prefix.size() + 4 || name.compare(name.size() - 4, 4, ".png") != 0) {
      continue;
    }
    // What stands between prefix and ending decides the scale: nothing means 1, and "_2.0x" gives
    // the number text "2.0" and the scale 2.
    const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    double scale = 1.0;
    if (!middle.empty()) {
      // "_2.0x"
      if (middle.size() < 3 || middle[0] != '_' || middle.back() != 'x') continue;
      char* end = nullptr;
      const std::string number = middle.substr(1, middle.size() - 2);
      scale = std::strtod(number.c_str(), &end);
      // The whole text must be a number, so "_2ax" is skipped. The negated comparison turns away
      // NaN as well as zero and negative scales.
      if (end != number.c_str() + number.size() || !(scale > 0.0)) continue;
    }
    found.push_back({name, scale});
  }
  // A directory is iterated in no particular order, so the sort is what makes the order of
  // differing scales repeatable.
  std::sort(found.begin(), found.end(), [](const Snapshot& a, const Snapshot& b) { return a.scale < b.scale; });
  return found;
}

std::string moduleName(const std::string& path) {
  std::string name = std::filesystem::u8path(path).filename().string();
  // The suffixes are tried in this order, each at most once: "A.so.vst3" loses both and becomes
  // "A", while "A.vst3.so" loses only ".so". A name that is nothing but a suffix is kept, so
  // stripping never leaves an empty name.
  for (const char* suffix : {".vst3", ".so"}) {
    const std::size_t n = std::strlen(suffix);
    if (name.size() > n && name.compare(name.size() - n, n, suffix) == 0) name.resize(name.size() - n);
  }
  return name;
}

}  // namespace

// Exits with 2 for a wrong command line and 1 when the module or the output fails. The JSON is
// built completely in memory first, so a class that cannot be described leaves no partial output.
static int toolMain(int argc, char** argv) {
  std::string input, output, snapshots;
  bool printCid = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::printf("usage: quor-moduleinfo MODULE-OR-BUNDLE [OUT.json] [--snapshots DIR]\n");
      return 0;
    }
    if (arg == "--cid") {
      printCid = true;
    } else if (arg == "--snapshots" && i + 1 < argc) {
      snapshots = argv[++i];
    } else if (input.empty()) {
      input = arg;
    } else if (output.empty()) {
      output = arg;
    } else {
      std::fprintf(stderr, "quor-moduleinfo: unexpected argument %s\n", arg.c_str());
      return 2;
    }
  }
  if (input.empty()) {
    std::fprintf(stderr, "usage: quor-moduleinfo MODULE-OR-BUNDLE [OUT.json] [--snapshots DIR]\n");
    return 2;
  }
  const std::string modulePath = quor::host::resolveModulePath(input);
  quor::host::PluginSession session;
  if (!session.open(modulePath)) {
    std::fprintf(stderr, "quor-moduleinfo: %s\n", session.error().c_str());
    return 1;
  }
  // This needs only the opened session, so it comes before the factory calls that could fail.
  if (printCid) {
    std::printf("%s\n", quor::host::classIdText(session.classId()).c_str());
    return 0;
  }
  IPluginFactory& factory = *session.factory();
  PFactoryInfo info{};
  if (factory.getFactoryInfo(&info) != kResultOk) {
    std::fprintf(stderr, "quor-moduleinfo: getFactoryInfo failed\n");
    return 1;
  }
  using quor::host::fieldText;
  std::string classes;
  std::string version;
  const int32 count = factory.countClasses();
  for (int32 index = 0; index < count; ++index) {
    PClassInfo2 c{};
    // The extended class info is required: vendor, version and subcategories are read from it, and
    // there is no fallback to the shorter class info.
    if (!session.factory2() || session.factory2()->getClassInfo2(index, &c) != kResultOk) {
      std::fprintf(stderr, "quor-moduleinfo: getClassInfo2(%d) failed\n", static_cast<int>(index));
      return 1;
    }
    const std::string cid = quor::host::classIdText(c.cid);
    std::string vendor = fieldText(c.vendor, sizeof c.vendor);
    // A class that names no vendor takes the factory's.
    if (vendor.empty()) vendor = fieldText(info.vendor, sizeof info.vendor);
    // The first class with a version that is not empty also gives the version at the top of the
    // JSON.
    if (version.empty()) version = fieldText(c.version, sizeof c.version);
    std::string subs;
    const std::string subText = fieldText(c.subCategories, sizeof c.subCategories);
    // Splits at the bars: "Instrument|Sampler" gives 0 to 10, then 11 to 18, and from becomes 19,
    // past the size of 18, which ends the loop. Empty text gives an empty list, and a trailing bar
    // gives an empty last entry.
    for (std::size_t from = 0; from <= subText.size() && !subText.empty();) {
      const std::size_t bar = std::min(subText.find('|', from), subText.size());
      subs += (subs.empty() ? "" : ", ") + jsonString(subText.substr(from, bar - from));
      from = bar + 1;
    }
    std::string shots;
    for (const Snapshot& s : findSnapshots(snapshots, cid)) {
      char scale[32];
      std::snprintf(scale, sizeof scale, "%.1f", s.scale);
      shots += std::string(shots.empty() ? "" : ",\n") + "        { \"Path\": " + jsonString("Snapshots/" + s.file) +
               ", \"Scale Factor\": " + scale + " }";
    }
    char numbers[128];
    // The longest values, ten digits and eleven characters with a sign, make about 70 characters,
    // well within the buffer.
    std::snprintf(numbers, sizeof numbers, "      \"Class Flags\": %" PRIu32 ",\n      \"Cardinality\": %" PRId32 ",\n",
                  c.classFlags, c.cardinality);
    // The separator goes before each entry but the first, since JSON allows no comma after the
    // last one.
    classes += std::string(classes.empty() ? "" : ",\n") + "    {\n" +
               "      \"CID\": " + jsonString(cid) + ",\n" +
               "      \"Category\": " + jsonString(fieldText(c.category, sizeof c.category)) + ",\n" +
               "      \"Name\": " + jsonString(fieldText(c.name, sizeof c.name)) + ",\n" +
               "      \"Vendor\": " + jsonString(vendor) + ",\n" +
               "      \"Version\": " + jsonString(fieldText(c.version, sizeof c.version)) + ",\n" +
               "      \"SDKVersion\": " + jsonString(fieldText(c.sdkVersion, sizeof c.sdkVersion)) + ",\n" +
               "      \"Sub Categories\": [" + subs + "],\n" + numbers +
               "      \"Snapshots\": [" + (shots.empty() ? "" : "\n" + shots + "\n      ") + "]\n" + "    }";
  }
  const auto flag = [&](int32 bit) { return (info.flags & bit) ? "true" : "false"; };
  std::string json = "{\n";
  json += "  \"Name\": " + jsonString(moduleName(modulePath)) + ",\n";
  json += "  \"Version\": " + jsonString(version) + ",\n";
  json += "  \"Factory Info\": {\n";
  json += "    \"Vendor\": " + jsonString(fieldText(info.vendor, sizeof info.vendor)) + ",\n";
  json += "    \"URL\": " + jsonString(fieldText(info.url, sizeof info.url)) + ",\n";
  json += "    \"E-Mail\": " + jsonString(fieldText(info.email, sizeof info.email)) + ",\n";
  json += std::string("    \"Flags\": { \"Unicode\": ") + flag(16) + ", \"Classes Discardable\": " + flag(1) +
          ", \"Component Non Discardable\": " + flag(8) + " }\n";
  json += "  },\n";
  json += "  \"Classes\": [\n" + classes + "\n  ]\n}\n";
  // By now json holds copies of everything the factory reported, so the module can go before the
  // output is written.
  session.close();

  if (output.empty()) {
    std::fputs(json.c_str(), stdout);
    return 0;
  }
  quor::host::OutputFile out;
  std::string error;
  // The chain stops at the first step that fails, and that step has filled in error. Only commit()
  // completes the file.
  if (!out.begin(output, quor::host::OutputFile::Replace::kAllowed, error) || !out.write(json.data(), json.size(), error) ||
      !out.commit(error)) {
    std::fprintf(stderr, "quor-moduleinfo: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

QUOR_TOOL_MAIN("quor-moduleinfo", toolMain)
