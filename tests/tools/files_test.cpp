// The tools with files that are not what they seem: names of every kind,
// named pipes, folders and devices as inputs and outputs, an output that is
// an input, two runs writing one file, a full disk, an interrupted run and
// the temporary files that a killed save leaves behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/time.h>

#include "host/midi_file.h"
#include "name_cases.h"
#include "support/audio_files.h"
#include "tools_fixture.h"

namespace {

namespace fs = std::filesystem;
using quor::testing::quoted;
using quor::testing::runTool;
using quor::testing::tool;

const std::string kModule = QUOR_MODULE_PATH;

// A shell command line of a tool and UTF-8 arguments.
std::string toolLine(const std::vector<std::string>& arguments) {
  std::string line = tool(arguments[0].c_str());
  for (std::size_t i = 1; i < arguments.size(); ++i) line += " " + quoted(arguments[i]);
  return line;
}

// The same, for at most 60 s, so that a tool that blocks fails the test
// instead of hanging it.
std::string commandLine(const std::vector<std::string>& arguments) { return "timeout 60 " + toolLine(arguments); }

// The same with a file size limit of `blocks` x 512 bytes.
std::string withFileLimit(int blocks, const std::vector<std::string>& arguments) {
  return "sh -c 'ulimit -f " + std::to_string(blocks) + "; exec \"$0\" \"$@\"' " + toolLine(arguments);
}

quor::testing::RunResult run(const std::vector<std::string>& arguments) { return runTool(commandLine(arguments)); }

int lines(const std::string& text) {
  int count = 0;
  for (char c : text) count += c == '\n';
  return count;
}

class Files : public quor::testing::ToolsTest {
 protected:
  void SetUp() override {
    ToolsTest::SetUp();
    const auto made = run({"quor-kit", "new", path("demo.quorkit"), "--demo"});
    ASSERT_EQ(made.status, 0) << made.output;
    quor::testing::writeBytes(path("song.mid"), quor::host::encodeMidiFile(0, 96, {{quor::host::midiNoteOn(0, 0, 36, 100)}}));
    std::vector<float> burst(200, 0.5f);
    quor::testing::writeBytes(path("hit.wav"), quor::audiofiles::makeWavFloat(1, 48000, burst));
  }
  std::vector<std::string> render(const std::string& out) const {
    return {"quor-render", "-q", "-m", kModule, "-k", path("demo.quorkit"), "--bars", "1", "-o", out};
  }
};

TEST_F(Files, EveryKindOfNameWorksAsGiven) {
  quor::testing::checkToolsWithNames(dir_, kModule, run);
}

// A named pipe, a folder and a device are refused at once as inputs, with
// what they are; nothing is written.
TEST_F(Files, InputsThatAreNoRegularFilesAreRefusedAtOnce) {
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0644), 0);
  fs::create_directory(path("folder"));
  struct Special {
    std::string path;
    const char* says;
  };
  const Special specials[] = {
      {path("pipe"), "is a named pipe, not a regular file"},
      {path("folder"), "is a folder, not a file"},
      {"/dev/zero", "is a device, not a regular file"},
  };
  for (const Special& special : specials) {
    const std::vector<std::string> commands[] = {
        {"quor-kit", "info", special.path},
        {"quor-kit", "new", path("out.quorkit"), "--pad", "1", special.path},
        {"quor-kit", "new", path("out.quorkit"), special.path},
        {"quor-kit", "extract", special.path, path("pads")},
        {"quor-render", "-q", "-m", kModule, "-k", special.path, "-o", path("out.wav")},
        {"quor-render", "-q", "-m", kModule, "--midi", special.path, "-o", path("out.wav")},
    };
    for (const auto& command : commands) {
      const auto result = run(command);
      SCOPED_TRACE(commandLine(command));
      EXPECT_EQ(result.status, 1) << result.output;
      EXPECT_NE(result.output.find(special.path + " " + special.says), std::string::npos) << result.output;
      EXPECT_EQ(lines(result.output), 1) << result.output;
      EXPECT_FALSE(fs::exists(path("out.wav")));
      EXPECT_FALSE(fs::exists(path("out.quorkit")));
      EXPECT_FALSE(fs::exists(path("pads")));
    }
  }
}

// A named pipe, a folder or a device where the output should go stays what
// it is; the tool says why it wrote nothing.
TEST_F(Files, OutputsThatAreNoRegularFilesAreRefusedAndStay) {
  ASSERT_EQ(::mkfifo(path("pipe.wav").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo(path("pipe.quorkit").c_str(), 0644), 0);
  fs::create_directory(path("folder.wav"));
  fs::create_symlink("/dev/null", path("null.wav"));
  fs::create_symlink(path("nothing.wav"), path("gone.wav"));
  fs::create_directories(path("pads"));
  ASSERT_EQ(::mkfifo(path("pads/01-Quor Deep Kick.wav").c_str(), 0644), 0);
  struct Case {
    std::vector<std::string> command;
    std::string target;
    fs::file_type type;
    const char* says;
  };
  const Case cases[] = {
      {render(path("pipe.wav")), path("pipe.wav"), fs::file_type::fifo, "it is a named pipe"},
      {render(path("folder.wav")), path("folder.wav"), fs::file_type::directory, "it is a folder"},
      {render(path("null.wav")), "/dev/null", fs::file_type::character, "it is a device"},
      {render(path("gone.wav")), path("gone.wav"), fs::file_type::not_found, "it is a symbolic link to nothing"},
      {{"quor-kit", "new", path("pipe.quorkit")}, path("pipe.quorkit"), fs::file_type::fifo, "it is a named pipe"},
      {{"quor-kit", "extract", path("demo.quorkit"), path("pads")}, path("pads/01-Quor Deep Kick.wav"),
       fs::file_type::fifo, "it is a named pipe"},
  };
  for (const Case& c : cases) {
    const auto result = run(c.command);
    SCOPED_TRACE(commandLine(c.command));
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_NE(result.output.find("cannot write " + (c.target == "/dev/null" ? path("null.wav") : c.target) + ": " + c.says),
              std::string::npos)
        << result.output;
    EXPECT_EQ(fs::status(c.target).type(), c.type);
    EXPECT_FALSE(fs::exists(path("nothing.wav")));
    EXPECT_TRUE(quor::testing::noTemporaries(dir_));
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(path("pads")), fs::directory_iterator()), 1)
      << "extract wrote a pad before it refused";
}

// An output that is one of the inputs (by another name too) is refused and
// the input stays as it was.
TEST_F(Files, AnOutputThatIsAnInputIsRefused) {
  const std::vector<std::uint8_t> kit = quor::testing::readBytes(path("demo.quorkit"));
  const std::vector<std::uint8_t> hit = quor::testing::readBytes(path("hit.wav"));
  fs::create_hard_link(path("demo.quorkit"), path("kit-link.wav"));
  fs::create_symlink(path("song.mid"), path("song-link.wav"));
  fs::copy_file(path("hit.wav"), path("hit.quorkit"));
  struct Case {
    std::vector<std::string> command;
    std::string target;
  };
  const Case cases[] = {
      {{"quor-render", "-q", "-m", kModule, "-k", path("demo.quorkit"), "-o", path("kit-link.wav")}, path("kit-link.wav")},
      {{"quor-render", "-q", "-m", kModule, "--midi", path("song.mid"), "-o", path("song-link.wav")}, path("song-link.wav")},
      {{"quor-kit", "new", path("hit.wav"), "--pad", "1", path("hit.wav")}, path("hit.wav")},
      {{"quor-kit", "new", path("hit.quorkit"), path("hit.quorkit")}, path("hit.quorkit")},
  };
  for (const Case& c : cases) {
    const auto result = run(c.command);
    SCOPED_TRACE(commandLine(c.command));
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_NE(result.output.find("cannot write " + c.target + ": it is also an input of this run"), std::string::npos)
        << result.output;
  }
  EXPECT_EQ(quor::testing::readBytes(path("demo.quorkit")), kit);
  EXPECT_EQ(quor::testing::readBytes(path("hit.wav")), hit);
  EXPECT_EQ(quor::testing::readBytes(path("hit.quorkit")), hit);
  EXPECT_TRUE(quor::testing::noTemporaries(dir_));
}

// Two renders started together into one file, new or existing: the first to
// finish takes the name whole, the other finds the file created or replaced
// since it started, says so and leaves it; nothing is mixed.
TEST_F(Files, TwoRendersIntoOneFileDoNotMix) {
  // One process call per frame makes each render take most of a second.
  const auto longer = [&](const char* bars, const std::string& out) {
    return commandLine({"quor-render", "-q", "-m", kModule, "-k", path("demo.quorkit"), "--bars", bars, "--block", "1",
                        "-b", "16", "-o", out});
  };
  ASSERT_EQ(runTool(longer("12", path("short.wav"))).status, 0);
  ASSERT_EQ(runTool(longer("24", path("long.wav"))).status, 0);
  const struct {
    bool existing;
    const char* says;
  } cases[] = {{false, " was created by another program while this one wrote it"},
               {true, " was replaced by another program while this one wrote it"}};
  for (const auto& c : cases) {
    const char* says = c.says;
    if (c.existing) quor::testing::writeBytes(path("out.wav"), {'e', 'a', 'r', 'l', 'i', 'e', 'r'});
    const auto both = runTool("{ (" + longer("12", path("out.wav")) + "; echo short=$?) & (" +
                              longer("24", path("out.wav")) + "; echo long=$?) & wait; }");
    SCOPED_TRACE(both.output);
    EXPECT_NE(both.output.find("short=0"), std::string::npos);
    EXPECT_NE(both.output.find("long=1"), std::string::npos);
    EXPECT_NE(both.output.find(path("out.wav") + says), std::string::npos);
    EXPECT_EQ(quor::testing::readBytes(path("out.wav")), quor::testing::readBytes(path("short.wav")));
    EXPECT_TRUE(quor::testing::noTemporaries(dir_));
  }
}

// Past the file size limit (as on a full disk) every write fails with the
// system's reason; the file being written is removed, an earlier file of
// that name stays, and pads extracted before the failure are complete.
TEST_F(Files, AFullDiskLeavesNoPartialFile) {
  const std::vector<std::uint8_t> earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
  quor::testing::writeBytes(path("out.wav"), earlier);
  // 256000 bytes: the first five pads (192058 bytes each) fit, the sixth
  // (384058 bytes) does not; the render (768058 bytes) does not either.
  const auto rendered = runTool(withFileLimit(500, render(path("out.wav"))));
  EXPECT_EQ(rendered.status, 1) << rendered.output;
  EXPECT_NE(rendered.output.find("cannot write " + path("out.wav") + ": File too large"), std::string::npos) << rendered.output;
  EXPECT_EQ(quor::testing::readBytes(path("out.wav")), earlier);

  const auto extracted = runTool(withFileLimit(500, {"quor-kit", "extract", path("demo.quorkit"), path("pads")}));
  EXPECT_EQ(extracted.status, 1) << extracted.output;
  EXPECT_NE(extracted.output.find(": File too large"), std::string::npos) << extracted.output;
  EXPECT_NE(extracted.output.find("cannot write " + path("pads/06-Open Hat.wav") + ": File too large (5 pads before it were written)"),
            std::string::npos)
      << extracted.output;
  int complete = 0;
  for (const auto& entry : fs::directory_iterator(path("pads"))) {
    // Each file that is there is whole: its RIFF size matches its length.
    const std::vector<std::uint8_t> bytes = quor::testing::readBytes(entry.path().string());
    ASSERT_GE(bytes.size(), 8u) << entry.path();
    const std::uint32_t riff = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<std::uint32_t>(bytes[7]) << 24;
    EXPECT_EQ(riff + 8u, bytes.size()) << entry.path();
    ++complete;
  }
  EXPECT_EQ(complete, 5);
  EXPECT_TRUE(quor::testing::noTemporaries(dir_));
  EXPECT_TRUE(quor::testing::noTemporaries(path("pads")));

  const auto full = runTool("{ " + commandLine(render("-")) + " >/dev/full; }");
  EXPECT_EQ(full.status, 1) << full.output;
  EXPECT_NE(full.output.find("cannot write to standard output: No space left on device"), std::string::npos) << full.output;
}

// A render stopped by SIGTERM or SIGINT removes its temporary file and
// keeps the earlier output.
TEST_F(Files, AnInterruptedRenderLeavesNothing) {
  const std::vector<std::uint8_t> earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
  for (const char* signal : {"TERM", "INT"}) {
    quor::testing::writeBytes(path("out.wav"), earlier);
    const std::string line = commandLine({"quor-render", "-q", "-m", kModule, "-k", path("demo.quorkit"), "--bars", "400",
                                          "--block", "1", "-o", path("out.wav")});
    // Stopped once its temporary file exists.
    const auto result = runTool(line + " & pid=$!; for i in $(seq 200); do ls -a " + quoted(dir_.string()) +
                                " | grep -q quor-save && break; sleep 0.05; done; kill -" + signal +
                                " $pid; wait $pid; echo status=$?");
    SCOPED_TRACE(result.output);
    EXPECT_NE(result.output.find(std::string("status=") + (signal[0] == 'T' ? "143" : "130")), std::string::npos);
    EXPECT_EQ(quor::testing::readBytes(path("out.wav")), earlier);
    EXPECT_TRUE(quor::testing::noTemporaries(dir_));
  }
}

// Temporary files of the kit save's pattern that are more than a day old
// were left by a killed save: the next save in that folder removes them,
// and nothing else.
TEST_F(Files, StaleSaveTemporariesAreRemoved) {
  const char* names[] = {".quor-save-4242-0.tmp", ".quor-save-4242-1.tmp", ".quor-save-notes.tmp", "other-4242-0.tmp"};
  for (const char* name : names) quor::testing::writeBytes(path(name), {'x'});
  const struct timeval twoDaysAgo[2] = {{::time(nullptr) - 2 * 86400, 0}, {::time(nullptr) - 2 * 86400, 0}};
  for (const char* name : {".quor-save-4242-0.tmp", ".quor-save-notes.tmp", "other-4242-0.tmp"}) {
    ASSERT_EQ(::utimes(path(name).c_str(), twoDaysAgo), 0);
  }
  const auto made = run({"quor-kit", "new", path("again.quorkit")});
  ASSERT_EQ(made.status, 0) << made.output;
  EXPECT_FALSE(fs::exists(path(".quor-save-4242-0.tmp")));
  EXPECT_TRUE(fs::exists(path(".quor-save-4242-1.tmp"))) << "less than a day old";
  EXPECT_TRUE(fs::exists(path(".quor-save-notes.tmp"))) << "not the pattern";
  EXPECT_TRUE(fs::exists(path("other-4242-0.tmp")));
}

}  // namespace
