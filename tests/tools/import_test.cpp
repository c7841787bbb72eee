// quor-kit import: Hydrogen kits (the ones Debian installs and small ones
// made here), the XML reader's refusals, file names that lead outside a kit
// or differ in letter case, and an import that fails writing nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/voice.h"
#include "import/kit_import.h"
#include "import/xml_reader.h"
#include "params/params.h"
#include "samples/decoder.h"
#include "samples/sample.h"
#include "support/audio_files.h"
#include "tools_fixture.h"

namespace {

namespace fs = std::filesystem;
namespace af = quor::audiofiles;
using quor::testing::quoted;
using quor::testing::runTool;
using quor::testing::tool;

const char* const kDebianKits = "/usr/share/hydrogen/data/drumkits";

std::vector<float> decodedFile(const fs::path& path, std::string& message) {
  const std::vector<std::uint8_t> bytes = quor::testing::readBytes(path.string());
  char text[quor::kDecoderMessageBytes] = {};
  quor::Sample* sample = quor::decodeAudioFile(bytes.data(), bytes.size(), text);
  message = text;
  if (!sample) return {};
  std::vector<float> frames(sample->frames, sample->frames + 2 * sample->frameCount);
  quor::freeSample(sample);
  return frames;
}

// The sample the pad's newest voice plays after a hit of this MIDI velocity.
const quor::Sample* hitSample(quor::Engine& engine, int pad, int velocity) {
  quor::resolveBlockSettings(engine);
  quor::triggerPad(engine, pad, static_cast<float>(velocity) / 127.0f, false, -1, -1, 0);
  const quor::Voice* newest = nullptr;
  for (int v = 0; v < quor::kVoicesPerPad; ++v) {
    const quor::Voice& voice = engine.voices[pad * quor::kVoicesPerPad + v];
    if (voice.active && (!newest || voice.serial > newest->serial)) newest = &voice;
  }
  return newest ? newest->sample : nullptr;
}

// The layer file a Hydrogen drumkit.xml gives an instrument for a velocity,
// read here on its own: the first layer, in file order, whose min..max holds v / 127.
std::string hydrogenLayerFor(const quor::import::XmlElement& instrument, int velocity) {
  using namespace quor::import;
  std::vector<const XmlElement*> layers;
  for (const XmlElement* component : children(instrument, "instrumentComponent")) {
    for (const XmlElement* l : children(*component, "layer")) layers.push_back(l);
  }
  for (const XmlElement* l : children(instrument, "layer")) layers.push_back(l);
  if (layers.empty()) return childText(instrument, "filename");
  const double value = velocity / 127.0;
  for (const XmlElement* l : layers) {
    const std::string min = childText(*l, "min"), max = childText(*l, "max");
    if (value >= (min.empty() ? 0.0 : std::strtod(min.c_str(), nullptr)) &&
        value <= (max.empty() ? 1.0 : std::strtod(max.c_str(), nullptr))) {
      return childText(*l, "filename");
    }
  }
  return {};
}

bool mentions(const quor::import::ImportPlan& plan, const std::string& name, const char* what) {
  for (const std::string& note : plan.notes) {
    if (note.rfind(name + ":", 0) == 0 && note.find(what) != std::string::npos) return true;
  }
  return false;
}

// Every kit Debian installs imports; every pad plays, at 20, 60, 100 and 127,
// the very frames of the layer the kit file assigns to that velocity.
TEST(HydrogenImport, DebianKitsPlayTheirLayersByVelocity) {
  std::error_code missing;
  if (!fs::is_directory(kDebianKits, missing)) GTEST_SKIP() << kDebianKits << " is not installed";
  std::vector<fs::path> kits;
  for (const auto& entry : fs::directory_iterator(kDebianKits)) kits.push_back(entry.path());
  std::sort(kits.begin(), kits.end());
  ASSERT_FALSE(kits.empty());
  int checkedHits = 0;
  std::vector<std::string> waiting;  // kits whose samples this build's decoder does not take yet
  for (const fs::path& kit : kits) {
    SCOPED_TRACE(kit.string());
    quor::import::ImportPlan plan;
    std::string error;
    ASSERT_TRUE(quor::import::readKit(kit, plan, error)) << error;
    quor::EnginePtr engine = quor::newEngine();
    const bool applied = quor::import::applyPlan(plan, *engine, error);
    bool unsupportedOnly = !applied;
    bool anyUnsupported = false;
    for (const std::string& note : plan.notes) {
      if (note.find("Unsupported file") != std::string::npos) anyUnsupported = true;
    }
    unsupportedOnly = unsupportedOnly && anyUnsupported;
    if (unsupportedOnly) {
      waiting.push_back(kit.filename().string());
      continue;
    }
    ASSERT_TRUE(applied) << error;

    std::string text;
    {
      std::ifstream in(kit / "drumkit.xml", std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string xmlError;
    const auto root = quor::import::parseXml(text, xmlError);
    ASSERT_NE(root, nullptr) << xmlError;
    const quor::import::XmlElement* list = quor::import::child(*root, "instrumentList");
    ASSERT_NE(list, nullptr);
    for (int pad = 0; pad < quor::kNumPads; ++pad) {
      const quor::import::ImportPad& p = plan.pads[pad];
      if (p.layers.empty()) {
        EXPECT_EQ(engine->sampleSlots[pad].load(), nullptr) << "pad " << pad + 1;
        continue;
      }
      // Where layers were dropped or reduced the kit's own rule no longer holds exactly.
      if (mentions(plan, p.name, "skipped") || mentions(plan, p.name, "reduced") || mentions(plan, p.name, "two velocity")) continue;
      const quor::import::XmlElement* instrument = nullptr;
      for (const auto* in : quor::import::children(*list, "instrument")) {
        if (quor::import::childText(*in, "name") == p.name) {
          instrument = in;
          break;
        }
      }
      ASSERT_NE(instrument, nullptr) << p.name;
      for (int velocity : {20, 60, 100, 127}) {
        SCOPED_TRACE("pad " + std::to_string(pad + 1) + " " + p.name + " velocity " + std::to_string(velocity));
        const std::string file = hydrogenLayerFor(*instrument, velocity);
        if (file.empty()) continue;  // the kit leaves this velocity to no layer: the nearest plays
        fs::path path;
        std::string reason;
        ASSERT_TRUE(quor::import::resolveKitFile(kit, file, path, reason)) << reason;
        std::string message;
        const std::vector<float> expected = decodedFile(path, message);
        ASSERT_FALSE(expected.empty()) << message;
        const quor::Sample* played = hitSample(*engine, pad, velocity);
        ASSERT_NE(played, nullptr);
        ASSERT_EQ(2u * played->frameCount, expected.size());
        EXPECT_EQ(std::memcmp(played->frames, expected.data(), expected.size() * sizeof(float)), 0);
        ++checkedHits;
      }
    }
  }
  EXPECT_GT(checkedHits, 0);
  std::printf("%d hits played the layer their kit file names\n", checkedHits);
  if (!waiting.empty()) {
    std::string names;
    for (const std::string& name : waiting) names += " " + name;
    std::printf("kits left until FLAC samples decode:%s\n", names.c_str());
  }
}

class ImportTool : public quor::testing::ToolsTest {
 protected:
  void writeWav(const std::string& name, std::int16_t level, int frames = 400) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames), level);
    quor::testing::writeBytes((dir_ / name).string(), af::makeWav16(1, 44100, samples));
  }
  void writeText(const std::string& name, const std::string& text) {
    std::ofstream out(dir_ / name, std::ios::binary);
    out << text;
  }
};

// A layered instrument on its note's pad, a one-file instrument in kit order,
// a mute group shared by two instruments as one choke group, volume, pan and
// pitch carried, a file named in other letter case found, a missing one listed.
TEST_F(ImportTool, SmallHydrogenKit) {
  fs::create_directories(dir_ / "kit" / "Samples");
  writeWav("kit/Samples/Soft.wav", 1000);
  writeWav("kit/Samples/Hard.wav", 20000);
  writeWav("kit/closed.wav", 3000);
  writeWav("kit/open.wav", 4000);
  writeText("kit/drumkit.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- a comment -->
<drumkit_info xmlns="http://www.hydrogen-music.org/drumkit">
 <name>Small &amp; Made</name>
 <instrumentList>
  <instrument><id>0</id><name>Snare</name><volume>0.5</volume><pan>-0.5</pan><pitchOffset>2</pitchOffset>
   <muteGroup>-1</muteGroup><midiOutNote>38</midiOutNote>
   <instrumentComponent><component_id>0</component_id><gain>1</gain>
    <layer><filename>Samples/Soft.wav</filename><min>0</min><max>0.5</max><gain>1</gain><pitch>0</pitch></layer>
    <layer><filename>samples/HARD.WAV</filename><min>0.5</min><max>1</max><gain>1</gain><pitch>0</pitch></layer>
   </instrumentComponent></instrument>
  <instrument><id>1</id><filename>closed.wav</filename><name>Closed HH</name><volume>1</volume><muteGroup>3</muteGroup></instrument>
  <instrument><id>2</id><filename>open.wav</filename><name>Open HH</name><volume>1</volume><muteGroup>3</muteGroup></instrument>
  <instrument><id>3</id><filename>gone.wav</filename><name>Gone</name></instrument>
 </instrumentList>
</drumkit_info>
)");
  const std::string out = (dir_ / "small.quorkit").string();
  const auto result = runTool(tool("quor-kit") + " import " + quoted((dir_ / "kit").string()) + " " + quoted(out));
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("Small & Made"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("Gone: layer gone.wav skipped: gone.wav is missing"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("group 1: pads 1, 2"), std::string::npos) << result.output;

  quor::import::ImportPlan plan;
  std::string error;
  ASSERT_TRUE(quor::import::readKit(dir_ / "kit", plan, error)) << error;
  quor::EnginePtr engine = quor::newEngine();
  ASSERT_TRUE(quor::import::applyPlan(plan, *engine, error)) << error;
  // Snare on pad 3 (note 38); the others fill pads 1 and 2 in kit order.
  EXPECT_EQ(plan.pads[2].name, "Snare");
  EXPECT_EQ(plan.pads[0].name, "Closed HH");
  EXPECT_EQ(plan.pads[1].name, "Open HH");
  const quor::Sample* snare = engine->sampleSlots[2].load();
  ASSERT_NE(snare, nullptr);
  ASSERT_EQ(quor::layerCountOf(*snare), 2);
  EXPECT_EQ(quor::layerLow(*snare, 0), 1);
  EXPECT_EQ(quor::layerHigh(*snare, 0), 63);  // 63 / 127 < 0.5 <= 64 / 127
  EXPECT_EQ(quor::layerLow(*snare, 1), 64);
  EXPECT_EQ(quor::layerHigh(*snare, 1), 127);
  EXPECT_EQ(hitSample(*engine, 2, 63), quor::layerSample(*snare, 0));
  EXPECT_EQ(hitSample(*engine, 2, 64), quor::layerSample(*snare, 1));
  const auto plain = [&](quor::ParamId id) { return quor::toPlain(id, quor::loadParam(*engine, id)); };
  const quor::ParamId volume = quor::padParamId(2, quor::kPadVolume);
  EXPECT_FLOAT_EQ(plain(volume), 0.5f * quor::toPlain(volume, quor::defaultNormalizedValue(volume)));
  EXPECT_FLOAT_EQ(plain(quor::padParamId(2, quor::kPadPan)), -0.5f);
  EXPECT_FLOAT_EQ(plain(quor::padParamId(2, quor::kPadPitch)), 2.0f);
  EXPECT_EQ(plain(quor::padChokeParamId(0)), 1.0f);
  EXPECT_EQ(plain(quor::padChokeParamId(1)), 1.0f);
  EXPECT_EQ(plain(quor::padChokeParamId(2)), 0.0f);
}

// The older Hydrogen form: layers directly in the instrument, pan as two
// side levels, more than 8 layers reduced to 8 over the whole range, and
// more instruments than pads listed.
TEST_F(ImportTool, OlderHydrogenFormAndTooMuch) {
  fs::create_directories(dir_ / "old");
  std::string layers;
  for (int i = 0; i < 12; ++i) {
    writeWav("old/l" + std::to_string(i) + ".wav", static_cast<std::int16_t>(100 * (i + 1)));
    layers += "<layer><filename>l" + std::to_string(i) + ".wav</filename><min>" + std::to_string(i / 12.0) + "</min><max>" +
              std::to_string((i + 1) / 12.0) + "</max></layer>";
  }
  std::string instruments = "<instrument><name>Many</name><pan_L>0.5</pan_L><pan_R>1</pan_R>" + layers + "</instrument>";
  for (int i = 0; i < 17; ++i) instruments += "<instrument><name>Extra " + std::to_string(i) + "</name><filename>l0.wav</filename></instrument>";
  writeText("old/drumkit.xml", "<drumkit_info><name>Old</name><instrumentList>" + instruments + "</instrumentList></drumkit_info>");
  quor::import::ImportPlan plan;
  std::string error;
  ASSERT_TRUE(quor::import::readKit(dir_ / "old", plan, error)) << error;
  quor::EnginePtr engine = quor::newEngine();
  ASSERT_TRUE(quor::import::applyPlan(plan, *engine, error)) << error;
  const quor::Sample* many = engine->sampleSlots[0].load();
  ASSERT_NE(many, nullptr);
  ASSERT_EQ(quor::layerCountOf(*many), 8);
  EXPECT_EQ(quor::layerLow(*many, 0), 1);
  EXPECT_EQ(quor::layerHigh(*many, 7), 127);
  EXPECT_STREQ(quor::layerSample(*many, 0)->name, "l0.wav");
  EXPECT_STREQ(quor::layerSample(*many, 7)->name, "l11.wav");
  EXPECT_FLOAT_EQ(quor::toPlain(quor::padParamId(0, quor::kPadPan), quor::loadParam(*engine, quor::padParamId(0, quor::kPadPan))), 0.5f);
  std::string notes;
  for (const std::string& note : plan.notes) notes += note + "\n";
  EXPECT_NE(notes.find("Many: 12 layers reduced to 8"), std::string::npos) << notes;
  EXPECT_NE(notes.find("Extra 15: no pad left"), std::string::npos) << notes;
  EXPECT_NE(notes.find("Extra 16: no pad left"), std::string::npos) << notes;
  EXPECT_EQ(notes.find("Extra 14: no pad left"), std::string::npos) << notes;
}

// Kits that cannot import: the tool fails with one line and writes nothing.
TEST_F(ImportTool, FailedImportWritesNothing) {
  fs::create_directories(dir_ / "empty");
  writeText("empty/drumkit.xml", "<drumkit_info><instrumentList><instrument><filename>/etc/passwd</filename>"
                                 "<name>Abs</name></instrument><instrument><filename>../../x.wav</filename>"
                                 "<name>Up</name></instrument></instrumentList></drumkit_info>");
  fs::create_directories(dir_ / "entity");
  writeText("entity/drumkit.xml", "<!DOCTYPE x [<!ENTITY a \"aaaa\">]><drumkit_info>&a;</drumkit_info>");
  fs::create_directories(dir_ / "noxml");
  fs::create_directories(dir_ / "deep");
  std::string deep = "<drumkit_info>";
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  writeText("deep/drumkit.xml", deep);
  fs::create_directories(dir_ / "dgout");
  writeText("instrument.xml", "<instrument><samples><sample power=\"1\"><audiofile channel=\"L\" file=\"k.wav\" "
                              "filechannel=\"1\"/></sample></samples></instrument>");
  writeWav("k.wav", 100);
  writeText("dgout/drumkit.xml", "<drumkit name=\"x\"><instruments><instrument name=\"K\" file=\"../instrument.xml\">"
                                 "<channelmap in=\"L\" out=\"L\" main=\"true\"/></instrument>"
                                 "<instrument name=\"M\" file=\"missing.xml\"/></instruments></drumkit>");
  for (const char* kit : {"empty", "entity", "noxml", "nothing-here", "deep", "dgout"}) {
    SCOPED_TRACE(kit);
    const std::string out = (dir_ / (std::string(kit) + ".quorkit")).string();
    const auto result = runTool(tool("quor-kit") + " import " + quoted((dir_ / kit).string()) + " " + quoted(out));
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(out + ".part"));
  }
}

// An SFZ kit: #define and #include, default_path, opcodes inherited from
// <global> and <group>, velocity layers, two round-robin regions of one
// range, an open hi-hat silenced by the closed one, volume, pan, tune and
// transpose, a release region skipped and unknown opcodes listed once.
TEST_F(ImportTool, SmallSfzKit) {
  fs::create_directories(dir_ / "sfz" / "Samples");
  for (const char* name : {"kick_soft.wav", "kick_hard_1.wav", "kick_hard_2.wav", "hh_closed.wav", "hh_open.wav", "tail.wav"}) {
    writeWav(std::string("sfz/Samples/") + name, static_cast<std::int16_t>(1000 + std::strlen(name)));
  }
  writeText("sfz/hats.sfzh", "<group> group=1 volume=-6\n<region> key=$CLOSED sample=hh_closed.wav\n"
                             "<group> group=2 off_by=1 pan=50\n<region> key=46 sample=hh_open.wav\n");
  writeText("sfz/kit.sfz", R"(// a made kit
#define $KICK 36
#define $CLOSED 42
<control> default_path=Samples\
<global> ampeg_release=0.25 loop_mode=one_shot
<group> key=$KICK tune=50 transpose=1
<region> sample=kick_soft.wav lovel=1 hivel=80 amp_velcurve_1=0.5 /* inline */
<region> sample=kick_hard_1.wav lovel=81 hivel=127 seq_length=2 seq_position=2
<region> sample=kick_hard_2.wav lovel=81 hivel=127 seq_length=2 seq_position=1
<region> sample=tail.wav trigger=release
#include "hats.sfzh"
)");
  const std::string out = (dir_ / "sfz.quorkit").string();
  const auto result = runTool(tool("quor-kit") + " import " + quoted((dir_ / "sfz" / "kit.sfz").string()) + " " + quoted(out));
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("opcodes not used: amp_velcurve_1, loop_mode\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("1 regions of trigger other than attack"), std::string::npos) << result.output;

  quor::import::ImportPlan plan;
  std::string error;
  ASSERT_TRUE(quor::import::readKit(dir_ / "sfz" / "kit.sfz", plan, error)) << error;
  quor::EnginePtr engine = quor::newEngine();
  ASSERT_TRUE(quor::import::applyPlan(plan, *engine, error)) << error;
  const quor::Sample* kick = engine->sampleSlots[0].load();
  ASSERT_NE(kick, nullptr);
  ASSERT_EQ(quor::layerCountOf(*kick), 3);
  const int ranges[3][2] = {{1, 80}, {81, 127}, {81, 127}};
  const char* names[3] = {"kick_soft.wav", "kick_hard_2.wav", "kick_hard_1.wav"};  // seq_position order
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(quor::layerLow(*kick, i), ranges[i][0]);
    EXPECT_EQ(quor::layerHigh(*kick, i), ranges[i][1]);
    EXPECT_STREQ(quor::layerSample(*kick, i)->name, names[i]);
  }
  // The two loud regions take turns.
  const quor::Sample* first = hitSample(*engine, 0, 100);
  const quor::Sample* second = hitSample(*engine, 0, 100);
  EXPECT_NE(first, second);
  EXPECT_EQ(hitSample(*engine, 0, 40), quor::layerSample(*kick, 0));
  const auto plain = [&](quor::ParamId id) { return quor::toPlain(id, quor::loadParam(*engine, id)); };
  EXPECT_FLOAT_EQ(plain(quor::padParamId(0, quor::kPadPitch)), 2.0f);  // 1 semitone and 50 cents, rounded
  EXPECT_NEAR(plain(quor::padParamId(0, quor::kPadRelease)), 250.0f, 0.01f);
  EXPECT_NE(engine->sampleSlots[6].load(), nullptr);   // key 42
  EXPECT_NE(engine->sampleSlots[10].load(), nullptr);  // key 46
  const quor::ParamId closedVolume = quor::padParamId(6, quor::kPadVolume);
  EXPECT_NEAR(plain(closedVolume), 0.501187f * quor::toPlain(closedVolume, quor::defaultNormalizedValue(closedVolume)), 1e-5f);
  EXPECT_FLOAT_EQ(plain(quor::padParamId(10, quor::kPadPan)), 0.5f);
  EXPECT_EQ(plain(quor::padChokeParamId(6)), 1.0f);
  EXPECT_EQ(plain(quor::padChokeParamId(10)), 1.0f);
  EXPECT_EQ(plain(quor::padChokeParamId(0)), 0.0f);
}

// SFZ files that cannot import: include loops, includes outside the kit,
// nothing to play; each one line, nothing written.
TEST_F(ImportTool, HostileSfzFiles) {
  writeText("loop.sfz", "#include \"loop2.sfzh\"\n");
  writeText("loop2.sfzh", "#include \"loop.sfz\"\n");
  writeText("up.sfz", "#include \"../x.sfz\"\n");
  writeText("abs.sfz", "<region> key=36 sample=/etc/hostname\n");
  writeText("bad.sfz", "<region key=36\n");
  // A chain of includes deeper than any kit needs, without a loop.
  writeText("chain.sfz", "#include \"c1.sfzh\"\n");
  for (int i = 1; i < 40; ++i) writeText("c" + std::to_string(i) + ".sfzh", "#include \"c" + std::to_string(i + 1) + ".sfzh\"\n");
  const struct {
    const char* file;
    const char* reason;
  } cases[] = {{"loop.sfz", "#include loop"}, {"up.sfz", "outside the kit"}, {"abs.sfz", "no region has a sample"},
               {"bad.sfz", "not closed"}, {"chain.sfz", "nested deeper than"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string out = (dir_ / (std::string(c.file) + ".quorkit")).string();
    const auto result = runTool(tool("quor-kit") + " import " + quoted((dir_ / c.file).string()) + " " + quoted(out));
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_NE(result.output.find(c.reason), std::string::npos) << result.output;
    EXPECT_FALSE(fs::exists(out));
  }
}

// A DrumGizmo kit as DrumGizmo's own tools lay it out: instrument files in
// a folder naming samples through "..", a midimap, samples graded by power,
// a stereo pair of files and three microphones (left, right, a middle one)
// mixed to stereo by the main channel map; a channel outside the main mix
// is left out.
TEST_F(ImportTool, SmallDrumGizmoKit) {
  fs::create_directories(dir_ / "dg" / "instr");
  fs::create_directories(dir_ / "dg" / "samples");
  for (int i = 1; i <= 3; ++i) writeWav("dg/samples/snare-" + std::to_string(i) + ".wav", static_cast<std::int16_t>(1000 * i));
  writeWav("dg/samples/amb-l.wav", 8000);
  writeWav("dg/samples/amb-r.wav", 4000);
  writeWav("dg/samples/kick.wav", 2000);
  writeWav("dg/samples/room.wav", 16000);
  writeText("dg/drumkit.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<drumkit version="2.0" name="made" samplerate="44100">
 <channels><channel name="AmbL"/><channel name="AmbR"/><channel name="Kick"/><channel name="Room"/><channel name="Floor"/></channels>
 <instruments>
  <instrument name="Snare" file="instr/snare.xml"><channelmap in="Mono" out="Floor" main="true"/></instrument>
  <instrument name="Kick" file="instr/kick.xml">
   <channelmap in="AmbL" out="AmbL" main="true"/><channelmap in="AmbR" out="AmbR" main="true"/>
   <channelmap in="Kick" out="Kick" main="true"/><channelmap in="Room" out="Room"/></instrument>
 </instruments>
</drumkit>
)");
  writeText("dg/instr/snare.xml", R"(<instrument version="2.0" name="Snare"><samples>
 <sample name="s3" power="0.9"><audiofile channel="Mono" file="../samples/snare-3.wav" filechannel="1"/></sample>
 <sample name="s1" power="0.1"><audiofile channel="Mono" file="../samples/snare-1.wav" filechannel="1"/></sample>
 <sample name="s2" power="0.5"><audiofile channel="Mono" file="../samples/snare-2.wav" filechannel="1"/></sample>
</samples></instrument>)");
  writeText("dg/instr/kick.xml", R"(<instrument version="2.0" name="Kick"><samples>
 <sample name="k1" power="1"><audiofile channel="AmbL" file="../samples/amb-l.wav" filechannel="1"/>
  <audiofile channel="AmbR" file="../samples/amb-r.wav" filechannel="1"/>
  <audiofile channel="Kick" file="../samples/kick.wav" filechannel="1"/>
  <audiofile channel="Room" file="../samples/room.wav" filechannel="1"/></sample>
</samples></instrument>)");
  writeText("dg/midimap.xml", R"(<midimap><map note="38" instr="Snare"/><map note="36" instr="Kick"/></midimap>)");
  const std::string out = (dir_ / "dg.quorkit").string();
  const auto result = runTool(tool("quor-kit") + " import " + quoted((dir_ / "dg").string()) + " " + quoted(out));
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("DrumGizmo kit \"made\""), std::string::npos) << result.output;

  quor::import::ImportPlan plan;
  std::string error;
  ASSERT_TRUE(quor::import::readKit(dir_ / "dg" / "drumkit.xml", plan, error)) << error;
  quor::EnginePtr engine = quor::newEngine();
  ASSERT_TRUE(quor::import::applyPlan(plan, *engine, error)) << error;
  const quor::Sample* snare = engine->sampleSlots[2].load();
  ASSERT_NE(snare, nullptr);
  ASSERT_EQ(quor::layerCountOf(*snare), 3);
  // Powers 0.1, 0.5, 0.9 of 0.9: velocities 14, 71, 127; layers meet halfway.
  const int ranges[3][2] = {{1, 42}, {43, 99}, {100, 127}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(quor::layerLow(*snare, i), ranges[i][0]);
    EXPECT_EQ(quor::layerHigh(*snare, i), ranges[i][1]);
    // A middle channel sits in both sides at -3 dB.
    EXPECT_FLOAT_EQ(quor::layerSample(*snare, i)->frames[0], 1000.0f * static_cast<float>(i + 1) / 32768.0f * 0.70710678f);
  }
  const quor::Sample* kick = engine->sampleSlots[0].load();
  ASSERT_NE(kick, nullptr);
  const float unit = 1.0f / 32768.0f;
  EXPECT_FLOAT_EQ(kick->frames[0], 8000.0f * unit + 2000.0f * unit * 0.70710678f);  // no Room: not in the main mix
  EXPECT_FLOAT_EQ(kick->frames[1], 4000.0f * unit + 2000.0f * unit * 0.70710678f);
}

// The layout of the side-by-side benchmark's kit: the built-in kit's pads
// extracted as stereo files, one instrument each with its L and R file
// channels mapped to the kit's L and R, notes 36.. in a midimap. The import
// gives back every pad's frames bit for bit.
TEST_F(ImportTool, BenchmarkDrumGizmoKitComesBackExactly) {
  const std::string kit = (dir_ / "kit.quorkit").string();
  ASSERT_EQ(runTool(tool("quor-kit") + " new " + quoted(kit)).status, 0);
  ASSERT_EQ(runTool(tool("quor-kit") + " extract " + quoted(kit) + " " + quoted((dir_ / "pads").string())).status, 0);
  std::vector<std::string> pads;
  for (const auto& entry : fs::directory_iterator(dir_ / "pads")) pads.push_back(entry.path().filename().string());
  std::sort(pads.begin(), pads.end());
  ASSERT_EQ(pads.size(), 16u);
  fs::create_directories(dir_ / "instr");
  std::string drumkit = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<drumkit version=\"2.0\" name=\"pads\" samplerate=\"48000\">"
                        "<channels><channel name=\"L\"/><channel name=\"R\"/></channels><instruments>";
  std::string midimap = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<midimap>";
  for (std::size_t i = 0; i < pads.size(); ++i) {
    char n[32];
    std::snprintf(n, sizeof n, "pad%02zu", i + 1);
    writeText(std::string("instr/") + n + ".xml",
              std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<instrument version=\"2.0\" name=\"") + n +
                  "\"><samples><sample name=\"" + n + "-1\" power=\"1\"><audiofile channel=\"L\" file=\"../pads/" + pads[i] +
                  "\" filechannel=\"1\"/><audiofile channel=\"R\" file=\"../pads/" + pads[i] +
                  "\" filechannel=\"2\"/></sample></samples></instrument>\n");
    drumkit += std::string("<instrument name=\"") + n + "\" file=\"instr/" + n +
               ".xml\"><channelmap in=\"L\" out=\"L\" main=\"true\"/><channelmap in=\"R\" out=\"R\" main=\"true\"/></instrument>";
    midimap += "<map note=\"" + std::to_string(36 + i) + "\" instr=\"" + n + "\"/>";
  }
  writeText("drumkit.xml", drumkit + "</instruments></drumkit>\n");
  writeText("midimap.xml", midimap + "</midimap>\n");

  quor::import::ImportPlan plan;
  std::string error;
  ASSERT_TRUE(quor::import::readKit(dir_, plan, error)) << error;
  quor::EnginePtr engine = quor::newEngine();
  ASSERT_TRUE(quor::import::applyPlan(plan, *engine, error)) << error;
  for (std::size_t i = 0; i < pads.size(); ++i) {
    SCOPED_TRACE(pads[i]);
    std::string message;
    const std::vector<float> expected = decodedFile(dir_ / "pads" / pads[i], message);
    ASSERT_FALSE(expected.empty()) << message;
    const quor::Sample* sample = engine->sampleSlots[i].load();
    ASSERT_NE(sample, nullptr);
    ASSERT_EQ(2u * sample->frameCount, expected.size());
    EXPECT_EQ(std::memcmp(sample->frames, expected.data(), expected.size() * sizeof(float)), 0);
  }
}

// A tar header of a plain file of `size` bytes, its checksum filled in.
std::vector<std::uint8_t> tarHeader(const std::string& name, std::uint64_t size, char type = '0') {
  std::vector<std::uint8_t> header(512, 0);
  std::memcpy(header.data(), name.data(), std::min<std::size_t>(name.size(), 99));
  std::snprintf(reinterpret_cast<char*>(header.data()) + 100, 8, "%07o", 0644);
  std::snprintf(reinterpret_cast<char*>(header.data()) + 124, 12, "%011llo", static_cast<unsigned long long>(size));
  header[156] = static_cast<std::uint8_t>(type);
  std::memcpy(header.data() + 257, "ustar", 6);
  std::memset(header.data() + 148, ' ', 8);
  unsigned sum = 0;
  for (std::uint8_t b : header) sum += b;
  std::snprintf(reinterpret_cast<char*>(header.data()) + 148, 8, "%06o", sum);
  return header;
}

// .h2drumkit archives: a kit packed by tar imports like its folder and leaves
// no scratch folder; links and names leading outside are skipped with a
// reason; a huge member, a damaged or cut archive refuse it, writing nothing.
TEST_F(ImportTool, HydrogenArchives) {
  fs::create_directories(dir_ / "pack" / "Drums");
  writeWav("pack/Drums/kick.wav", 5000);
  writeWav("pack/Drums/snare.wav", 6000);
  writeText("pack/Drums/drumkit.xml", "<drumkit_info><name>Packed</name><instrumentList>"
                                      "<instrument><name>Kick</name><filename>kick.wav</filename><midiOutNote>36</midiOutNote></instrument>"
                                      "<instrument><name>Snare</name><filename>snare.wav</filename><midiOutNote>38</midiOutNote></instrument>"
                                      "</instrumentList></drumkit_info>");
  fs::create_symlink("/etc/hostname", dir_ / "pack" / "Drums" / "link.wav");
  ASSERT_EQ(runTool("cd " + quoted((dir_ / "pack").string()) + " && tar czf ../kit.h2drumkit Drums && " +
                    "tar czPf ../outside.h2drumkit Drums/kick.wav Drums/drumkit.xml --transform 's,^Drums/kick.wav,../kick.wav,'")
                .status,
            0);
  std::vector<std::uint8_t> huge = tarHeader("Drums/big.wav", 300u << 20);
  quor::testing::writeBytes((dir_ / "huge.tar").string(), huge);
  std::vector<std::uint8_t> damaged = tarHeader("Drums/x.wav", 10);
  damaged[150] = '9';
  quor::testing::writeBytes((dir_ / "damaged.tar").string(), damaged);
  ASSERT_EQ(runTool("cd " + quoted(dir_.string()) + " && gzip -c huge.tar > huge.h2drumkit && gzip -c damaged.tar > damaged.h2drumkit && " +
                    "head -c 300 kit.h2drumkit > cut.h2drumkit")
                .status,
            0);

  const auto scratchFolders = [] {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path())) {
      count += entry.path().filename().string().rfind("quor-import-", 0) == 0;
    }
    return count;
  };
  const int before = scratchFolders();
  const struct {
    const char* archive;
    int status;
    const char* text;
  } cases[] = {
      {"kit.h2drumkit", 0, "Drums/link.wav: a link in the archive, skipped"},
      {"outside.h2drumkit", 1, "../kick.wav: a member name leading outside the kit, skipped"},
      {"huge.h2drumkit", 1, "larger than any kit member"},
      {"damaged.h2drumkit", 1, "damaged tar header"},
      {"cut.h2drumkit", 1, "cut short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    const std::string out = (dir_ / (std::string(c.archive) + ".quorkit")).string();
    const auto result = runTool(tool("quor-kit") + " import " + quoted((dir_ / c.archive).string()) + " " + quoted(out));
    EXPECT_EQ(result.status, c.status) << result.output;
    EXPECT_NE(result.output.find(c.text), std::string::npos) << result.output;
    EXPECT_EQ(fs::exists(out), c.status == 0);
    EXPECT_EQ(scratchFolders(), before);
  }
  quor::import::ImportPlan plan;
  std::string error;
  ASSERT_TRUE(quor::import::readKit(dir_ / "kit.h2drumkit", plan, error)) << error;
  quor::EnginePtr engine = quor::newEngine();
  ASSERT_TRUE(quor::import::applyPlan(plan, *engine, error)) << error;
  EXPECT_EQ(plan.kitName, "Packed");
  ASSERT_NE(engine->sampleSlots[0].load(), nullptr);
  ASSERT_NE(engine->sampleSlots[2].load(), nullptr);
  EXPECT_STREQ(engine->sampleSlots[2].load()->name, "snare.wav");
  EXPECT_EQ(scratchFolders(), before);
}

TEST(XmlReader, ReadsWhatKitFilesHoldAndRefusesTheRest) {
  std::string error;
  const auto root = quor::import::parseXml(
      "\xEF\xBB\xBF<?xml version=\"1.0\"?><a x='1' y=\"&lt;&#65;&#x42;\"><!-- c --><b>t&amp;&quot;&apos;&gt;</b>"
      "<ns:c/><b><![CDATA[<raw>]]></b></a>",
      error);
  ASSERT_NE(root, nullptr) << error;
  EXPECT_EQ(*quor::import::attribute(*root, "y"), "<AB");
  EXPECT_EQ(quor::import::childText(*root, "b"), "t&\"'>");
  EXPECT_EQ(quor::import::children(*root, "b")[1]->text, "<raw>");
  EXPECT_NE(quor::import::child(*root, "c"), nullptr);

  std::string deep;
  for (int i = 0; i < 100; ++i) deep += "<d>";
  for (int i = 0; i < 100; ++i) deep += "</d>";
  const struct {
    std::string text;
    const char* reason;
  } refused[] = {
      {"<!DOCTYPE a SYSTEM \"file:///etc/passwd\"><a/>", "DOCTYPE"},
      {"<a>&ent;</a>", "&ent;"},
      {"<a>&#0;</a>", "out of range"},
      {"<a>&#x110000;</a>", "out of range"},
      {"<a><b></a>", "closes"},
      {"<a>", "not closed"},
      {"<a x=1/>", "not quoted"},
      {"<a/><b/>", "after the root"},
      {"", "no root"},
      {deep, "deeper than"},
      {"<a><!ENTITY x \"y\"></a>", "declaration"},
  };
  for (const auto& c : refused) {
    error.clear();
    EXPECT_EQ(quor::import::parseXml(c.text, error), nullptr) << c.text;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << ": " << error;
  }
}

TEST_F(ImportTool, KitFileNamesStayInsideTheKit) {
  fs::create_directories(dir_ / "kit" / "Sub");
  writeWav("kit/Sub/Kick.wav", 100);
  writeWav("outside.wav", 100);
  fs::create_symlink(dir_ / "outside.wav", dir_ / "kit" / "link.wav");
  const struct {
    const char* name;
    const char* found;   // the file found inside the kit, or null
    const char* reason;  // part of the reason when refused
  } cases[] = {
      {"Sub/Kick.wav", "Sub/Kick.wav", nullptr},
      {"sub\\KICK.wav", "Sub/Kick.wav", nullptr},
      {"./Sub/./Kick.wav", "Sub/Kick.wav", nullptr},
      {"/etc/passwd", nullptr, "absolute"},
      {"C:\\x.wav", nullptr, "absolute"},
      {"../outside.wav", nullptr, "outside"},
      {"Sub/../../outside.wav", nullptr, "outside"},
      {"link.wav", nullptr, "outside"},
      {"Sub", nullptr, "not a file"},
      {"Sub/Snare.wav", nullptr, "missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path file;
    std::string reason;
    const bool found = quor::import::resolveKitFile(dir_ / "kit", c.name, file, reason);
    EXPECT_EQ(found, c.found != nullptr) << reason;
    if (c.found) {
      EXPECT_EQ(file, fs::weakly_canonical(dir_ / "kit" / c.found));
    }
    if (c.reason) {
      EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
  }
}

TEST(ReduceLayers, KeepsEightSpreadOverTheWholeRange) {
  std::vector<quor::import::ImportLayer> layers;
  for (int i = 0; i < 12; ++i) layers.push_back({std::to_string(i), 1 + i * 10, i == 11 ? 127 : 10 + i * 10});
  ASSERT_TRUE(quor::import::reduceLayers(layers));
  ASSERT_EQ(layers.size(), 8u);
  EXPECT_EQ(layers.front().file, "0");
  EXPECT_EQ(layers.back().file, "11");
  EXPECT_EQ(layers.front().low, 1);
  EXPECT_EQ(layers.back().high, 127);
  for (std::size_t i = 0; i + 1 < layers.size(); ++i) EXPECT_EQ(layers[i].high + 1, layers[i + 1].low);
  std::vector<quor::import::ImportLayer> few(8);
  EXPECT_FALSE(quor::import::reduceLayers(few));
}

}  // namespace
