// quor-render through the real module: deterministic renders, the sequencer's
// and a MIDI file's hits at their frames, and every refused input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include "host/midi_file.h"
#include "samples/decoder.h"
#include "samples/sample.h"
#include "support/audio_files.h"
#include "tools_fixture.h"

namespace {

using quor::testing::decodedFrames;
using quor::testing::quoted;
using quor::testing::runTool;
using quor::testing::tool;

// Runs quor-kit and quor-render as a user would on the command line, then judges the exit status,
// the printed text and the WAV files written. For timing, clickKit builds a kit of short bursts,
// render turns it into a WAV, and leftChannel and onsets reduce that to the frame numbers where
// hits begin. Comparing frame numbers lets the tests state exactly where a sequencer step or a
// MIDI note must sound.
const std::string kModule = QUOR_MODULE_PATH;

// Left-channel floats of a 32-bit float WAV written by quor-render.
std::vector<float> leftChannel(const std::string& path) {
  const std::vector<std::uint8_t> bytes = quor::testing::readBytes(path);
  std::vector<float> left;
  // Audio is read from byte 58, so this relies on the header length that quor-render writes. Each
  // frame is two 4-byte floats; the first is the left channel, and an incomplete last frame is
  // dropped.
  for (std::size_t at = 58; at + 8 <= bytes.size(); at += 8) {
    float value;
    std::memcpy(&value, &bytes[at], 4);
    left.push_back(value);
  }
  return left;
}

// Frames where a burst starts: a rise of more than 0.015 from the frame
// before (a burst at full scale rises by about 0.03 a frame through the
// fastest attack; its end falls, and the master highpass leaves only slow
// tails), with no rise in the 64 frames before. Silence precedes frame 0.
std::vector<std::int64_t> onsets(const std::vector<float>& x) {
  std::vector<std::int64_t> found;
  // Far enough back for a rise at frame 0 to count as an onset: 0 + 1000 is more than 64.
  std::int64_t lastRise = -1000;
  float previous = 0.0f;
  for (std::size_t n = 0; n < x.size(); ++n) {
    const bool rise = x[n] - previous > 0.015f;
    previous = x[n];
    if (!rise) continue;
    if (static_cast<std::int64_t>(n) - lastRise > 64) found.push_back(static_cast<std::int64_t>(n));
    // Updated on every rise, not only on reported ones, so one long attack stays a single onset.
    // Rises at frames 100 to 130 report 100 alone, and a rise at 12000 is then reported again.
    lastRise = static_cast<std::int64_t>(n);
  }
  return found;
}

class Render : public quor::testing::ToolsTest {
 protected:
  // A kit of one short burst at the fastest attack on the given pads, no
  // reverb, so that every hit shows as an onset.
  std::string clickKit(const std::vector<int>& pads, bool demo) {
    const std::string click = path("click.wav");
    std::vector<float> burst(200, 0.9f);
    // 200 loud samples followed by 200 silent ones, 400 in all, which is about 8 ms at 48 kHz.
    burst.resize(400, 0.0f);
    quor::testing::writeBytes(click, quor::audiofiles::makeWavFloat(1, 48000, burst));
    std::string command = tool("quor-kit") + " new " + quoted(path("click.quorkit")) + " --empty --set 'Master Reverb=0'";
    for (int pad : pads) {
      command += " --pad " + std::to_string(pad) + " " + quoted(click);
      command += " --set 'Pad " + std::to_string(pad) + " Attack=0.2'";
    }
    if (demo) command += " --demo";
    const auto made = runTool(command);
    // EXPECT is used because the fatal ASSERT macros need a function that returns void.
    EXPECT_EQ(made.status, 0) << made.output;
    return path("click.quorkit");
  }

  quor::testing::RunResult render(const std::string& options, const std::string& out) {
    return runTool(tool("quor-render") + " -q -m " + quoted(kModule) + " " + options + " -o " + quoted(out));
  }
};

TEST_F(Render, DemoKitRendersTheSameTwiceAndTriggersAlikeAtEveryBlockSize) {
  const auto kit = runTool(tool("quor-kit") + " new " + quoted(path("demo.quorkit")) + " --demo");
  ASSERT_EQ(kit.status, 0) << kit.output;
  for (const char* name : {"a.wav", "b.wav"}) {
    const auto run = render("-k " + quoted(path("demo.quorkit")) + " --bars 2", path(name));
    ASSERT_EQ(run.status, 0) << run.output;
  }
  EXPECT_EQ(quor::testing::readBytes(path("a.wav")), quor::testing::readBytes(path("b.wav")));
  // Every block size gives the same bits as the default 512: the steps and
  // every gate edge of the groove's gators land on the same samples.
  for (const char* block : {"1", "32", "333", "4096"}) {
    SCOPED_TRACE(block);
    const std::string out = path(std::string("demo-") + block + ".wav");
    const auto run = render("-k " + quoted(path("demo.quorkit")) + " --bars 2 --block " + block, out);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(quor::testing::readBytes(out) == quor::testing::readBytes(path("a.wav")));
  }

  const std::string clicks = clickKit({1, 3, 5, 12}, true);
  std::vector<std::int64_t> positions[2];
  int i = 0;
  for (const char* block : {"32", "4096"}) {
    const std::string out = path(std::string("click-") + block + ".wav");
    const auto run = render("-k " + quoted(clicks) + " --bars 2 --block " + block, out);
    ASSERT_EQ(run.status, 0) << run.output;
    positions[i++] = onsets(leftChannel(out));
  }
  EXPECT_EQ(positions[0], positions[1]);
  SCOPED_TRACE(::testing::PrintToString(positions[0]));
  // The kick plays every quarter note from frame 0: 24000 frames apart at 120 BPM and 48 kHz.
  for (std::int64_t quarter = 0; quarter < 8; ++quarter) {
    const std::int64_t frame = quarter * 24000;
    EXPECT_NE(std::find(positions[0].begin(), positions[0].end(), frame), positions[0].end()) << frame;
  }
}

// --stems: a file per pad that sounded, each holding that pad's hits only,
// and main.wav with what the master bus makes of the rest (here, with no
// reverb, silence); no partial file stays behind.
TEST_F(Render, StemsWriteAFilePerPadThatSounded) {
  const std::string clicks = clickKit({1, 3, 5, 12}, true);
  const std::string dir = path("stems");
  const auto run = runTool(tool("quor-render") + " -q -m " + quoted(kModule) + " -k " + quoted(clicks) + " --bars 2 --stems " +
                           quoted(dir));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("stems 4 of 16 pads sounded"), std::string::npos) << run.output;
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"01-click.wav", "03-click.wav", "05-click.wav", "12-click.wav", "main.wav"}));
  const std::vector<float> main = leftChannel(dir + "/main.wav");
  ASSERT_EQ(main.size(), 2u * 4 * 24000);
  EXPECT_TRUE(std::all_of(main.begin(), main.end(), [](float v) { return v == 0.0f; }));
  // The kick's stem: one onset per quarter note, nothing else.
  std::vector<std::int64_t> quarters;
  for (std::int64_t q = 0; q < 8; ++q) quarters.push_back(q * 24000);
  EXPECT_EQ(onsets(leftChannel(dir + "/01-click.wav")), quarters);
  // The pads' stems together hold every onset of the ordinary render.
  const auto mixed = render("-k " + quoted(clicks) + " --bars 2", path("mixed.wav"));
  ASSERT_EQ(mixed.status, 0) << mixed.output;
  std::vector<std::int64_t> stemOnsets;
  for (const char* name : {"01-click.wav", "03-click.wav", "05-click.wav", "12-click.wav"}) {
    const std::vector<std::int64_t> found = onsets(leftChannel(dir + "/" + name));
    EXPECT_FALSE(found.empty()) << name;
    stemOnsets.insert(stemOnsets.end(), found.begin(), found.end());
  }
  for (std::int64_t frame : onsets(leftChannel(path("mixed.wav")))) {
    EXPECT_NE(std::find(stemOnsets.begin(), stemOnsets.end(), frame), stemOnsets.end()) << frame;
  }
  const auto both = runTool(tool("quor-render") + " -q -m " + quoted(kModule) + " --stems " + quoted(dir) + " -o " +
                            quoted(path("x.wav")));
  EXPECT_EQ(both.status, 2);
  EXPECT_NE(both.output.find("no -o with it"), std::string::npos) << both.output;
}

// The same notes as a format 0 and as a format 1 file, across a tempo change.
TEST_F(Render, MidiNotesSoundAtTheirFramesInBothFormats) {
  const std::string clicks = clickKit({1, 16}, false);
  using quor::host::midiNoteOff;
  using quor::host::midiNoteOn;
  using quor::host::midiTempo;
  // 96 ticks per quarter; 120 BPM, then 90 BPM (666667 us) from tick 192 = 1 s.
  const std::vector<quor::host::MidiWriteEvent> tempo = {midiTempo(0, 120.0), midiTempo(192, 90.0)};
  // The notes use channels 0, 5, 9 and 15, so a hit must sound whatever its channel. Notes 36 and
  // 51 play the two loaded pads, 1 and 16; note 60 lies outside the pad range and is the one
  // reported as ignored.
  const std::vector<quor::host::MidiWriteEvent> notes = {
      midiNoteOn(0, 0, 36, 100),   midiNoteOff(10, 0, 36),     midiNoteOn(48, 5, 51, 100), midiNoteOff(60, 5, 51),
      midiNoteOn(192, 9, 36, 90),  midiNoteOn(200, 9, 60, 90), midiNoteOn(288, 15, 51, 127)};
  // At 120 BPM a quarter of 96 ticks lasts 24000 frames, so tick 48 falls on 12000 and tick 192 on
  // 48000. The next 96 ticks run at 90 BPM and last 32000 frames, which puts tick 288 on 80000.
  const std::int64_t expected[] = {0, 12000, 48000, 80000};  // 1 s + 96 x 666667 us = 1.666667 s
  std::vector<quor::host::MidiWriteEvent> merged = tempo;
  merged.insert(merged.end(), notes.begin(), notes.end());
  quor::testing::writeBytes(path("format0.mid"), quor::host::encodeMidiFile(0, 96, {merged}));
  quor::testing::writeBytes(path("format1.mid"), quor::host::encodeMidiFile(1, 96, {tempo, notes}, false));
  for (const char* name : {"format0", "format1"}) {
    const std::string out = path(std::string(name) + ".wav");
    const auto run = render("-k " + quoted(clicks) + " --midi " + quoted(path(std::string(name) + ".mid")) +
                                " --sequencer off --tail 0.5 --block 1024",
                            out);
    ASSERT_EQ(run.status, 0) << name << ": " << run.output;
    EXPECT_NE(run.output.find("1 notes outside 36 to 51 ignored"), std::string::npos) << run.output;
    const std::vector<std::int64_t> found = onsets(leftChannel(out));
    // Has to be fatal, since the loop below indexes four entries.
    ASSERT_EQ(found.size(), 4u) << name << ": " << ::testing::PrintToString(found);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(found[k], expected[k]) << name << " note " << k;
  }
}

std::uint32_t field(const std::vector<std::uint8_t>& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes.at(at + static_cast<std::size_t>(i));
  return value;
}

// -b/--bits (and the older --format) choose the sample format; the length
// is the default eight bars, so -b is no bar count.
TEST_F(Render, BitsChooseTheSampleFormat) {
  struct Case {
    std::string options;
    std::uint32_t tag, bits, rate;
  };
  const Case cases[] = {
      {"-b 16", 1, 16, 48000},          {"--bits 24", 1, 24, 48000}, {"-b 24 -r 44100", 1, 24, 44100},
      {"-b 32", 3, 32, 48000},          {"--format 24", 1, 24, 48000}, {"--format float", 3, 32, 48000},
      {"--bars 8 --bits 16", 1, 16, 48000},
  };
  for (const Case& c : cases) {
    const auto run = render(c.options, path("out.wav"));
    ASSERT_EQ(run.status, 0) << c.options << ": " << run.output;
    const std::vector<std::uint8_t> wav = quor::testing::readBytes(path("out.wav"));
    ASSERT_GE(wav.size(), 58u) << c.options;
    EXPECT_EQ(field(wav, 20, 2), c.tag) << c.options;
    EXPECT_EQ(field(wav, 34, 2), c.bits) << c.options;
    EXPECT_EQ(field(wav, 24, 4), c.rate) << c.options;
    // Eight bars at 120 BPM: 16 seconds.
    EXPECT_EQ(field(wav, 54, 4), 16 * c.rate * 2 * c.bits / 8) << c.options;
    EXPECT_EQ(wav.size(), 58u + field(wav, 54, 4)) << c.options;
  }
}

// "-o -" writes the same WAV as a file to standard output, also when the
// length is known only at the end (a MIDI file's tail) and the output is a
// pipe; the report goes to standard error. sox reads the stream as the file.
TEST_F(Render, StandardOutputCarriesTheSameWavAsAFile) {
  const std::string kit = clickKit({1, 3}, true);
  quor::testing::writeBytes(path("song.mid"),
                            quor::host::encodeMidiFile(0, 96, {{quor::host::midiNoteOn(0, 0, 36, 100),
                                                                quor::host::midiNoteOff(96, 0, 36)}}));
  const std::string base = tool("quor-render") + " -q -m " + quoted(kModule) + " -k " + quoted(kit);
  for (const std::string& options : {std::string(" --bars 2 -b 24"), " --midi " + quoted(path("song.mid")) + " --tail 2"}) {
    SCOPED_TRACE(options);
    ASSERT_EQ(runTool(base + options + " -o " + quoted(path("file.wav"))).status, 0);
    const auto piped = runTool("{ " + base + options + " -o - | cat > " + quoted(path("stream.wav")) + "; }");
    EXPECT_EQ(piped.status, 0) << piped.output;
    EXPECT_NE(piped.output.find("wrote standard output: "), std::string::npos) << piped.output;
    EXPECT_EQ(quor::testing::readBytes(path("stream.wav")), quor::testing::readBytes(path("file.wav")));
    const auto redirected = runTool("{ " + base + options + " -o - > " + quoted(path("redirected.wav")) + "; }");
    EXPECT_EQ(redirected.status, 0) << redirected.output;
    EXPECT_EQ(quor::testing::readBytes(path("redirected.wav")), quor::testing::readBytes(path("file.wav")));
    const auto sox = runTool("{ " + base + options + " -o - | sox -t wav - -t raw " + quoted(path("stream.raw")) + " && sox " +
                             quoted(path("file.wav")) + " -t raw " + quoted(path("file.raw")) + "; }");
    EXPECT_EQ(sox.status, 0) << sox.output;
    const std::vector<std::uint8_t> raw = quor::testing::readBytes(path("file.raw"));
    EXPECT_GT(raw.size(), 48000u);
    EXPECT_EQ(quor::testing::readBytes(path("stream.raw")), raw);
  }
  // Audio is not sent to a terminal (script gives the program one).
  const auto terminal = runTool("script -qec " + quoted(base + " --bars 1 -o -") + " /dev/null");
  EXPECT_EQ(terminal.status, 1) << terminal.output;
  EXPECT_NE(terminal.output.find("standard output is a terminal"), std::string::npos) << terminal.output;
}

// The output's type comes from its name: a type this program does not write
// is refused before anything is done.
TEST_F(Render, OutputTypesItDoesNotWriteAreRefused) {
  struct Case {
    const char* name;
    const char* says;
  };
  const Case cases[] = {
      {"out.flac", "FLAC output is not written yet"},
      {"out.FLAC", "FLAC output is not written yet"},
      {"out.mp3", "the output's type comes from its name, which must end in .wav, .aif or .aiff"},
      {"out", "the output's type comes from its name, which must end in .wav, .aif or .aiff"},
  };
  for (const Case& c : cases) {
    const auto run = runTool(tool("quor-render") + " -q -m " + quoted(path("no-module")) + " -o " + quoted(path(c.name)));
    EXPECT_EQ(run.status, 2) << c.name << ": " << run.output;
    EXPECT_NE(run.output.find(path(c.name) + ": " + c.says), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(path(c.name)));
  }
  const auto upper = render("--bars 1", path("OUT.WAV"));
  EXPECT_EQ(upper.status, 0) << upper.output;
}

// An AIFF render (AIFF-C for float) holds the same audio as the WAV of the
// same options, for the plug-in's own decoder and for sox; its sizes are
// patched when a tail ends early.
TEST_F(Render, AiffHoldsTheSameAudioAsWav) {
  const std::string kit = clickKit({1, 3}, true);
  quor::testing::writeBytes(path("song.mid"),
                            quor::host::encodeMidiFile(0, 96, {{quor::host::midiNoteOn(0, 0, 36, 100)}}));
  const std::string cases[] = {"-b 16", "-b 24 -r 44100", "-b 32 -r 96000", "--bits 24 --midi " + quoted(path("song.mid"))};
  for (const std::string& options : cases) {
    SCOPED_TRACE(options);
    const auto wav = render("-k " + quoted(kit) + " --bars 1 " + options, path("out.wav"));
    ASSERT_EQ(wav.status, 0) << wav.output;
    for (const char* name : {"out.aiff", "out.AIF"}) {
      const auto aiff = render("-k " + quoted(kit) + " --bars 1 " + options, path(name));
      ASSERT_EQ(aiff.status, 0) << aiff.output;
      const std::vector<float> fromAiff = decodedFrames(quor::testing::readBytes(path(name)));
      ASSERT_GT(fromAiff.size(), 40000u);
      EXPECT_EQ(fromAiff, decodedFrames(quor::testing::readBytes(path("out.wav"))));
    }
    const auto sox = runTool("{ sox " + quoted(path("out.aiff")) + " -t f32 " + quoted(path("aiff.f32")) + " && sox " +
                             quoted(path("out.wav")) + " -t f32 " + quoted(path("wav.f32")) + "; }");
    ASSERT_EQ(sox.status, 0) << sox.output;
    EXPECT_EQ(quor::testing::readBytes(path("aiff.f32")), quor::testing::readBytes(path("wav.f32")));
  }
}

// Every tool says its version, the project's.
TEST_F(Render, EveryToolSaysItsVersion) {
  int tools = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QUOR_TOOLS_DIR)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("quor-", 0) != 0 || !entry.is_regular_file()) continue;
    ++tools;
    const auto run = runTool(quoted(entry.path().string()) + " --version");
    EXPECT_EQ(run.status, 0) << name << ": " << run.output;
    EXPECT_EQ(run.output, name + " " + QUOR_VERSION + " (Quor Sampler 16)\n");
  }
  EXPECT_GE(tools, 2);
  const auto late = runTool(tool("quor-render") + " -q --version");
  EXPECT_EQ(late.output, std::string("quor-render ") + QUOR_VERSION + " (Quor Sampler 16)\n");
}

TEST_F(Render, RefusedInputsExitWithTheirReason) {
  quor::testing::writeBytes(path("text.so"), {'h', 'e', 'l', 'l', 'o'});
  quor::testing::writeBytes(path("bad.quorkit"), {'Q', 'U', 'O', 'R', 'S', '0', '3', 0, 2, 0, 0, 0});
  quor::testing::writeBytes(path("empty.quorkit"), {});
  quor::testing::writeBytes(path("bad.mid"), {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 9});
  quor::testing::writeBytes(path("empty.mid"), quor::host::encodeMidiFile(0, 96, {{}}));
  quor::testing::writeBytes(path("other.mid"), quor::host::encodeMidiFile(0, 96, {{quor::host::midiNoteOn(0, 0, 60, 100)}}));
  struct Case {
    const char* what;
    std::string arguments;
    int status;
    const char* message;
  };
  const std::string m = " -m " + quoted(kModule);
  const Case cases[] = {
      {"missing module", " -m " + quoted(path("nothing.vst3")), 1, "no module file"},
      {"not a module", " -m " + quoted(path("text.so")), 1, "cannot load"},
      {"bad kit", m + " -k " + quoted(path("bad.quorkit")), 1, "refused the kit"},
      {"missing kit", m + " -k " + quoted(path("none.quorkit")), 1, "cannot open"},
      {"empty kit", m + " -k " + quoted(path("empty.quorkit")), 1, "refused the kit"},
      {"bad MIDI file", m + " --midi " + quoted(path("bad.mid")), 1, "runs past the end"},
      {"empty MIDI file", m + " --midi " + quoted(path("empty.mid")), 1, "no notes 36 to 51"},
      {"no pad notes", m + " --midi " + quoted(path("other.mid")), 1, "1 notes outside that range"},
      {"unwritable output", m + " -o " + quoted(path("no/such/folder/out.wav")), 1, "cannot write"},
      {"rate", m + " --rate 22050", 2, "--rate wants"},
      {"block", m + " --block 0", 2, "--block wants"},
      {"format", m + " --format 8", 2, "--format wants"},
      {"bits", m + " -b 8", 2, "-b wants 16, 24 or 32 (float), not 8"},
      {"bits before the output", m + " --bits 20 -o " + quoted(path("out.flac")), 2, "--bits wants"},
      {"bars as -b", m + " -b 4", 2, "-b wants 16, 24 or 32"},
      {"tempo with MIDI", m + " --tempo 100 --midi " + quoted(path("other.mid")), 2, "--tempo and --midi"},
      {"unknown option", m + " --loud", 2, "unknown option"},
  };
  for (const Case& c : cases) {
    std::string line = tool("quor-render") + " -q" + c.arguments;
    if (c.arguments.find(" -o ") == std::string::npos) line += " -o " + quoted(path("out.wav"));
    const auto run = runTool(line);
    EXPECT_EQ(run.status, c.status) << c.what << ": " << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.what << ": " << run.output;
    EXPECT_FALSE(std::filesystem::exists(path("out.wav"))) << c.what;
  }
  EXPECT_EQ(runTool(tool("quor-render") + " -o").status, 2);
  EXPECT_EQ(runTool(tool("quor-render")).status, 2);
}

}  // namespace
