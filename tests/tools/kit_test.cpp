// quor-kit: new / info / extract round trips with generated WAV and AIFF
// files, the decoder's limits, and kits passing between quor-kit and the
// plug-in in both directions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "direct/memory_byte_stream.h"
#include "host/midi_file.h"
#include "host/plugin_session.h"
#include "kit/state_stream.h"
#include "samples/decoder.h"
#include "samples/sample.h"
#include "support/audio_files.h"
#include "tools_fixture.h"
#include "vst3/interfaces.h"

namespace {

using quor::testing::decodedFrames;
using quor::testing::quoted;
using quor::testing::runTool;
using quor::testing::tool;
namespace af = quor::audiofiles;

// Frames are interleaved stereo, so `frameCount` frames hold twice as many floats and the loop
// covers both channels. The result is the largest absolute value, and 0 for a sample with no
// frames.
float samplePeakOf(const quor::Sample& sample) {
  float peak = 0.0f;
  for (std::uint32_t i = 0; i < 2 * sample.frameCount; ++i) peak = std::max(peak, std::fabs(sample.frames[i]));
  return peak;
}

class Kit : public quor::testing::ToolsTest {};

// Audio is compared after decoding, not byte for byte: pads are extracted as WAV even when the
// source was AIFF, so the files differ while the frames must not.
TEST_F(Kit, NewInfoExtractRoundTrip) {
  std::vector<std::int16_t> stereo;
  // The two channels get different slopes, so swapped or mixed-down channels would show. The
  // largest values are 4409 * 7 = 30863 and -4409 * 3 = -13227, both within 16 bits. 4410 frames
  // at 44100 Hz give the 0.100 seconds expected from info.
  for (int i = 0; i < 4410; ++i) {
    stereo.push_back(static_cast<std::int16_t>(i * 7));
    stereo.push_back(static_cast<std::int16_t>(-i * 3));
  }
  af::Bytes samples24;
  // The ramp runs from -1000 * 3001 = -3001000 to 1204 * 3001 = 3613204, which fits 24 bits and
  // uses far more than 16, so a reader that dropped the low byte would fail the comparison.
  for (int i = 0; i < 2205; ++i) af::appendInt(samples24, (i - 1000) * 3001, 3, true);
  const af::Bytes wav = af::makeWav16(2, 44100, stereo);
  const af::Bytes aiff = af::aiffForm(false, {af::aiffComm(1, 2205, 24, 22050.0), af::aiffSsnd(samples24)});
  quor::testing::writeBytes(path("hit.wav"), wav);
  quor::testing::writeBytes(path("tone.aiff"), aiff);

  // The file given without an option lands on pad 1, as the extracted name 01-hit.wav shows below.
  // 'pad 5 pitch' must match "Pad 05 Pitch", so neither letter case nor the leading zero matters
  // in a parameter name. The three settings account for the count of 3 that info reports.
  const auto made = runTool(tool("quor-kit") + " new " + quoted(path("mine.quorkit")) + " --empty " +
                            quoted(path("hit.wav")) + " --pad 5 " + quoted(path("tone.aiff")) +
                            " --set 'pad 5 pitch=-3' --set 'Master Reverb=20' --set 'Pad 01 Lowpass=2.5 kHz'");
  ASSERT_EQ(made.status, 0) << made.output;

  const auto info = runTool(tool("quor-kit") + " info " + quoted(path("mine.quorkit")));
  ASSERT_EQ(info.status, 0) << info.output;
  // The runs of spaces are part of the expected text: a change to the column width of info breaks
  // these strings.
  for (const char* expected : {"hit.wav", "44100", "4410", "0.100", "tone.aiff", "22050", "2205", "(empty)",
                               "Pad 05 Pitch                 -3 st", "Master Reverb                20%",
                               "Pad 01 Lowpass               2.5 kHz", "parameters that differ from their defaults: 3"}) {
    EXPECT_NE(info.output.find(expected), std::string::npos) << expected << "\n" << info.output;
  }

  const auto extracted = runTool(tool("quor-kit") + " extract " + quoted(path("mine.quorkit")) + " " + quoted(path("pads")));
  ASSERT_EQ(extracted.status, 0) << extracted.output;
  EXPECT_NE(extracted.output.find("2 pads written"), std::string::npos) << extracted.output;
  EXPECT_EQ(decodedFrames(quor::testing::readBytes(path("pads/01-hit.wav"))), decodedFrames(wav));
  EXPECT_EQ(decodedFrames(quor::testing::readBytes(path("pads/05-tone.wav"))), decodedFrames(aiff));
}

// A layered pad and the new settings through new, info and extract; bad
// layer options are refused before anything is written.
TEST_F(Kit, LayeredPadsAndChokeGroups) {
  // Each step gives a different ramp, so a layer stored in the wrong place cannot pass for
  // another. The steepest, 479 * 40 = 19160, stays within 16 bits.
  auto tone = [](int step) {
    std::vector<std::int16_t> frames;
    for (int i = 0; i < 480; ++i) {
      frames.push_back(static_cast<std::int16_t>(i * step));
      frames.push_back(static_cast<std::int16_t>(-i * step));
    }
    return af::makeWav16(2, 48000, frames);
  };
  const af::Bytes soft = tone(3), hardA = tone(20), hardB = tone(40);
  quor::testing::writeBytes(path("soft.wav"), soft);
  quor::testing::writeBytes(path("hard-a.wav"), hardA);
  quor::testing::writeBytes(path("hard-b.wav"), hardB);
  // Repeating --layer for a pad adds layers in the order given. The velocity range is a suffix
  // inside the quoted argument, after the file name. Layers 2 and 3 of pad 3 share 64-127, so
  // equal ranges must be accepted, and pad 4 covers layers given without ranges.
  const auto made = runTool(tool("quor-kit") + " new " + quoted(path("layers.quorkit")) + " --empty --layer 3 " +
                            quoted(path("soft.wav") + "@1-63") + " --layer 3 " + quoted(path("hard-a.wav") + "@64-127") +
                            " --layer 3 " + quoted(path("hard-b.wav") + "@64-127") + " --layer 4 " + quoted(path("soft.wav")) +
                            " --layer 4 " + quoted(path("hard-a.wav")) + " --set 'Pad 6 Choke group=1' --set 'Pad 7 Choke group=1'" +
                            " --set 'Pad 3 Round robin=random' --set 'Master Swing=66.7'");
  ASSERT_EQ(made.status, 0) << made.output;
  const auto info = runTool(tool("quor-kit") + " info " + quoted(path("layers.quorkit")));
  ASSERT_EQ(info.status, 0) << info.output;
  for (const char* expected : {"layer 1, velocity 1-63", "layer 2, velocity 64-127", "layer 3, velocity 64-127", "hard-b.wav",
                               "layer 2, velocity 64-127", "group 1: pads 6, 7", "Pad 03 Round robin           random",
                               "Master Swing                 66.7%"}) {
    EXPECT_NE(info.output.find(expected), std::string::npos) << expected << "\n" << info.output;
  }
  const auto extracted = runTool(tool("quor-kit") + " extract " + quoted(path("layers.quorkit")) + " " + quoted(path("out")));
  ASSERT_EQ(extracted.status, 0) << extracted.output;
  // A layered pad's files are named pad-layer-stem, whereas the pads with one sample in the test
  // above have no layer number.
  EXPECT_EQ(decodedFrames(quor::testing::readBytes(path("out/03-1-soft.wav"))), decodedFrames(soft));
  EXPECT_EQ(decodedFrames(quor::testing::readBytes(path("out/03-3-hard-b.wav"))), decodedFrames(hardB));
  EXPECT_EQ(decodedFrames(quor::testing::readBytes(path("out/04-2-hard-a.wav"))), decodedFrames(hardA));

  // In the last case the first layer's file exists and the second's does not, so a failure after
  // one good layer must still leave no kit behind.
  const struct {
    const char* what;
    std::string arguments;
    const char* message;
  } cases[] = {
      {"range out of bounds", "--layer 2 " + quoted(path("soft.wav") + "@0-64"), "are not LO-HI within 1 to 127"},
      {"ranges on some layers only", "--layer 2 " + quoted(path("soft.wav") + "@1-64") + " --layer 2 " + quoted(path("soft.wav")),
       "a range, or none"},
      {"missing layer file", "--layer 2 " + quoted(path("soft.wav")) + " --layer 2 " + quoted(path("none.wav")), "none.wav"},
  };
  for (const auto& c : cases) {
    const auto run = runTool(tool("quor-kit") + " new " + quoted(path("bad.quorkit")) + " --empty " + c.arguments);
    EXPECT_NE(run.status, 0) << c.what;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.what << ": " << run.output;
    // The cases share one output path, so a kit left by one case would also fail those after it.
    EXPECT_FALSE(std::filesystem::exists(path("bad.quorkit"))) << c.what;
  }
}

TEST_F(Kit, RefusesWhatThePluginWouldRefuseAndNamesTheReason) {
  // 61 seconds of 8-bit mono at 8 kHz: over the 60-second limit.
  af::Bytes data(61 * 8000, 0x80);
  // 8-bit WAV samples are unsigned, so 0x80 is silence. At one byte per frame the file is just
  // 488000 bytes, yet it is too long in time.
  quor::testing::writeBytes(path("long.wav"), af::riffWave({af::waveFmt(af::kWavePcm, 1, 8000, 8), af::waveData(data)}));
  // Six bytes make one frame of three 16-bit channels. That is also below the two-frame minimum,
  // but the message expected below is the one about the format.
  quor::testing::writeBytes(path("three.wav"), af::riffWave({af::waveFmt(af::kWavePcm, 3, 8000, 16), af::waveData({0, 0, 0, 0, 0, 0})}));
  const auto demo = runTool(tool("quor-kit") + " new " + quoted(path("demo.quorkit")) + " --demo");
  ASSERT_EQ(demo.status, 0) << demo.output;
  std::vector<std::uint8_t> cut = quor::testing::readBytes(path("demo.quorkit"));
  // Inside the last pad's frames: past the extension and the layer section.
  cut.resize(cut.size() - 1000);
  quor::testing::writeBytes(path("cut.quorkit"), cut);
  std::vector<std::uint8_t> wrongParam = quor::testing::readBytes(path("demo.quorkit"));
  const float two = 2.0f;
  // The parameter values are 4-byte floats starting at byte 12, so parameter 7 is at byte 12 + 28
  // = 40. Normalized values end at 1, which puts 2 out of range. A change to the layout before the
  // parameters must be followed here.
  std::memcpy(&wrongParam[12 + 4 * 7], &two, 4);
  quor::testing::writeBytes(path("param.quorkit"), wrongParam);

  struct Case {
    const char* what;
    std::string arguments;
    const char* message;
  };
  const std::string out = quoted(path("out.quorkit"));
  // The pad 17 case also names a file that does not exist, and the complaint must be about the
  // pad. The info and extract cases work on the damaged or foreign files written above.
  const Case cases[] = {
      {"sample over 60 s", "new " + out + " " + quoted(path("long.wav")), "Samples must be between 2 frames and 60 seconds"},
      {"three channels", "new " + out + " --pad 2 " + quoted(path("three.wav")), "Unsupported file"},
      {"missing file", "new " + out + " " + quoted(path("none.wav")), "none.wav: No such file or directory (pad 1)"},
      {"unknown parameter", "new " + out + " --set 'Pad 3 Loudness=4'", "no parameter is called"},
      {"unreadable value", "new " + out + " --set 'Pad 3 Pitch=high'", "cannot read \"high\""},
      {"read-only", "new " + out + " --set 'Kit edit revision=0.5'", "read-only"},
      {"pad 17", "new " + out + " --pad 17 " + quoted(path("none.wav")), "no pad 17"},
      {"cut kit", "info " + quoted(path("cut.quorkit")), "the audio of pad 16 is cut short"},
      {"value out of range", "info " + quoted(path("param.quorkit")), "parameter 7 has the value 2"},
      {"not a kit", "extract " + quoted(path("long.wav")) + " " + quoted(path("x")), "not a Quor Sampler 16 kit"},
  };
  for (const Case& c : cases) {
    const auto run = runTool(tool("quor-kit") + " " + c.arguments);
    EXPECT_NE(run.status, 0) << c.what;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.what << ": " << run.output;
    EXPECT_FALSE(std::filesystem::exists(path("out.quorkit"))) << c.what;
  }
}

// Six samples of the longest kind (60 s at 192 kHz) are more audio than a kit
// may hold (512 MiB of frames): the sixth is refused, so the kit stays loadable.
TEST_F(Kit, RefusesASampleThatWouldTakeTheKitPastItsAudioLimit) {
  // This is 11520000 frames. Held as stereo floats they take 8 bytes each, 92160000 bytes per pad:
  // five pads make 460800000, below the limit of 536870912, and six make 552960000, above it.
  af::Bytes data(60 * 192000, 0x80);
  quor::testing::writeBytes(path("long.wav"), af::riffWave({af::waveFmt(af::kWavePcm, 1, 192000, 8), af::waveData(data)}));
  std::string command = tool("quor-kit") + " new " + quoted(path("big.quorkit")) + " --empty";
  // The same file goes on all six pads, so each use has to count towards the limit even though the
  // audio is identical.
  for (int pad = 1; pad <= 6; ++pad) command += " --pad " + std::to_string(pad) + " " + quoted(path("long.wav"));
  const auto run = runTool(command);
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("(pad 6): The kit's embedded audio would exceed 512 MB."), std::string::npos) << run.output;
  // Pad 5 must have loaded, which shows the refusal comes at the sixth pad and not earlier.
  EXPECT_NE(run.output.find("Loaded pad 05"), std::string::npos) << run.output;
  EXPECT_FALSE(std::filesystem::exists(path("big.quorkit")));
}

TEST_F(Kit, KitsPassBetweenQuorKitAndThePlugin) {
  const auto made = runTool(tool("quor-kit") + " new " + quoted(path("demo.quorkit")) + " --demo --set 'Pad 2 Volume=120'");
  ASSERT_EQ(made.status, 0) << made.output;
  const std::vector<std::uint8_t> written = quor::testing::readBytes(path("demo.quorkit"));

  quor::host::PluginSession session;
  ASSERT_TRUE(session.open(QUOR_MODULE_PATH) && session.createInstance()) << session.error();
  ASSERT_TRUE(session.restoreState(written)) << session.error();
  // The plug-in holds exactly what quor-kit wrote: its own state is the same bytes.
  std::vector<std::uint8_t> state;
  ASSERT_TRUE(session.saveState(state));
  // This must be compared before any parameter is changed below. It also requires both writers to
  // order and encode everything identically.
  EXPECT_EQ(state, written);
  // Each pad has 28 parameters, so pad 2 starts at 28 and the master parameters at 16 * 28 = 448.
  // Volume reaches 150%, so 120% is 1.2 / 1.5 = 0.8 normalized.
  EXPECT_NEAR(session.controller()->getParamNormalized(28 + 0), 1.2 / 1.5, 1e-6);  // "Pad 02 Volume"

  // A state the plug-in wrote after a host change is read by quor-kit.
  session.controller()->setParamNormalized(448 + 9, 0.5);  // "Master Reverb"
  ASSERT_TRUE(session.saveState(state));
  session.close();
  quor::testing::writeBytes(path("host.quorkit"), state);
  const auto info = runTool(tool("quor-kit") + " info " + quoted(path("host.quorkit")));
  ASSERT_EQ(info.status, 0) << info.output;
  EXPECT_NE(info.output.find("Master Reverb                50%"), std::string::npos) << info.output;
  // The volume set by quor-kit must survive next to the reverb changed in the plug-in.
  EXPECT_NE(info.output.find("Pad 02 Volume                120%"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("pad  1 (16 on)"), std::string::npos) << info.output;
}

// The fuzz targets' seeds are what each reader accepts: every MIDI seed
// parses and plays pads, every state seed restores (some with real pad
// audio), every audio seed (WAV, AIFF, FLAC) decodes.
TEST_F(Kit, FuzzSeedsAreAcceptedByTheirReaders) {
  // Both seeders write into the same folder, so the walk below sees their seeds together.
  for (const char* seeder : {"quor-fuzz-seeds", "quor-state-seeds"}) {
    const auto run = runTool(tool(seeder) + " " + quoted(path("seeds")));
    ASSERT_EQ(run.status, 0) << seeder << ": " << run.output;
  }
  std::map<std::string, int> seen;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path("seeds"))) {
    if (!entry.is_regular_file()) continue;
    // The name of the folder holding a seed selects the reader it is tried with.
    const std::string target = entry.path().parent_path().filename().string();
    const std::vector<std::uint8_t> bytes = quor::testing::readBytes(entry.path().string());
    SCOPED_TRACE(entry.path().string());
    ++seen[target];
    // Pitches 36 to 51 are 16 notes, one for each pad; a seed needs at least one note-on among
    // them.
    if (target == "fuzz_midi_file") {
      quor::host::MidiSong song;
      std::string error;
      ASSERT_TRUE(quor::host::parseMidiFile(bytes.data(), bytes.size(), song, error)) << error;
      EXPECT_TRUE(std::any_of(song.notes.begin(), song.notes.end(),
                              [](const quor::host::MidiNote& n) { return n.on && n.pitch >= 36 && n.pitch <= 51; }));
    } else if (target == "fuzz_read_state") {
      quor::direct::MemoryByteStream stream(bytes);
      // A new engine for each seed keeps samples restored from an earlier one from satisfying the
      // checks.
      const quor::EnginePtr engine = quor::newEngine();
      char reason[160] = {};
      EXPECT_TRUE(quor::readState(*engine, &stream, reason, sizeof reason)) << reason;
      if (entry.path().filename().string().rfind("real-", 0) == 0) {
        // The pointer is used only while `engine` is alive in this block.
        const quor::Sample* kick = engine->sampleSlots[0].load();
        ASSERT_NE(kick, nullptr);
        EXPECT_GE(kick->frameCount, 256u);
        EXPECT_GT(samplePeakOf(*kick), 0.1f);
      }
    } else {
      // Seeds in any other folder fail here, so a new fuzz target needs its own branch or a place
      // in this condition.
      EXPECT_TRUE(target == "fuzz_decoder" || target == "fuzz_flac_decoder") << target;
      EXPECT_FALSE(decodedFrames(bytes).empty());
    }
  }
  // Without these minimums a seeder that wrote nothing would pass, because the loop would have
  // nothing to check. A target that was not seen reads as 0 from the map and fails.
  EXPECT_GE(seen["fuzz_flac_decoder"], 10);
  EXPECT_GE(seen["fuzz_midi_file"], 5);
  EXPECT_GE(seen["fuzz_read_state"], 5);
  EXPECT_GE(seen["fuzz_decoder"], 20);
}

}  // namespace
