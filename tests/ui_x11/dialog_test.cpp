// File dialogs and message boxes of the X11 editor through a desktop
// helper replaced by scripts: the answer arrives through the run loop, the
// window takes no presses meanwhile, and without any helper the status
// line says so and nothing else changes.
#include "x11_fixture.h"

#include <signal.h>

#include <fstream>
#include <sstream>

#include "fake_helper.h"
#include "host/wav_writer.h"
#include "ui/linux/x11_window.h"
#include "samples/sample.h"
#include "xdnd_source.h"

namespace quor::testing {
namespace {

std::string slotName(Engine& engine, int pad) {
  Sample* sample = engine.sampleSlots[pad].load();
  return sample ? std::string(sample->name) : std::string("(empty)");
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int stepsOn(Engine& engine) {
  int count = 0;
  for (auto& row : engine.pattern.cells) {
    for (auto& cell : row) count += cell.on.load() != 0;
  }
  return count;
}

double centreX(ButtonId id) { return (buttonLayout(id).rect.left + buttonLayout(id).rect.right) / 2; }
double centreY(ButtonId id) { return (buttonLayout(id).rect.top + buttonLayout(id).rect.bottom) / 2; }

class X11DialogTest : public X11EditorTest {
 protected:
  void SetUp() override {
    X11EditorTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    attach();
  }
  // A zenity that records its arguments, waits a little, prints `answer`
  // and exits with `status`.
  void fakeZenity(const std::string& answer, int status, const char* delay = "0.3") {
    helpers.addScript("zenity", "printf '%s\\n' \"$@\" > '" + (helpers.folder() / "args").string() + "'\n/bin/sleep " +
                                    delay + "\nprintf '%s\\n' '" + answer + "'\nexit " + std::to_string(status));
  }
  std::string arguments() { return readFile(helpers.folder() / "args"); }
  bool waitFor(const std::function<bool()>& done) { return loop.runUntil(done, 5s); }

  test::FakeHelperPath helpers;  // PATH is this folder only
};

TEST_F(X11DialogTest, ADoublePressOnAPadLoadsThePathTheHelperPrints) {
  const auto wav = helpers.folder() / "chosen snare.wav";
  std::vector<float> frames(2 * 4800, 0.25f);
  ASSERT_TRUE(host::writeWavFloatStereo(wav.string(), frames.data(), 4800, 48000));
  fakeZenity(wav.string(), 0);
  const Rect pad4 = padTileRect(3);
  pointerTo(pad4.left + 5, pad4.top + 30);
  button(Button1, true);
  button(Button1, false);
  button(Button1, true);
  button(Button1, false);
  settle(100ms);
  EXPECT_EQ(view->selectedPad, 3);
  ASSERT_NE(view->window, nullptr);
  EXPECT_EQ(view->window->pending, PlatformWindow::Pending::kFile) << view->statusText;
  // The dialog is open: presses elsewhere do nothing meanwhile.
  click(padTileRect(9).left + 5, padTileRect(9).top + 30);
  EXPECT_EQ(view->selectedPad, 3);
  ASSERT_TRUE(waitFor([&] { return slotName(*engine, 3) == "chosen snare.wav"; })) << view->statusText;
  EXPECT_EQ(view->selectedPad, 3);
  EXPECT_EQ(std::string(view->statusText).rfind("Loaded pad 04: chosen snare.wav", 0), 0u) << view->statusText;
  const std::string args = arguments();
  EXPECT_NE(args.find("--file-selection\n"), std::string::npos) << args;
  EXPECT_NE(args.find("--title=Load a sample into the selected pad\n"), std::string::npos) << args;
  EXPECT_NE(args.find("--file-filter=Audio samples (*.wav;*.aif;*.aiff;*.aifc) | *.wav *.aif *.aiff *.aifc\n"),
            std::string::npos)
      << args;
  // Afterwards the window takes presses again.
  click(padTileRect(9).left + 5, padTileRect(9).top + 30);
  EXPECT_EQ(view->selectedPad, 9);
}

TEST_F(X11DialogTest, ACancelledDialogChangesNothing) {
  fakeZenity("", 1, "0");
  const std::string before = slotName(*engine, 0);
  const std::string status = view->statusText;
  click(centreX(ButtonId::kLoad), centreY(ButtonId::kLoad));
  settle(300ms);
  EXPECT_EQ(slotName(*engine, 0), before);
  EXPECT_EQ(view->statusText, status);
}

TEST_F(X11DialogTest, SaveKitAddsTheDefaultExtensionAndWritesTheKit) {
  const auto target = helpers.folder() / "my kit";
  fakeZenity(target.string(), 0, "0");
  click(centreX(ButtonId::kSaveKit), centreY(ButtonId::kSaveKit));
  ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(target.string() + ".quorkit"); })) << view->statusText;
  EXPECT_STREQ(view->statusText, "Kit saved, including all samples, settings, patterns and locks.");
  const std::string args = arguments();
  EXPECT_NE(args.find("--save\n--confirm-overwrite\n"), std::string::npos) << args;
  EXPECT_NE(args.find("--title=Save self-contained Quor kit\n"), std::string::npos) << args;
}

TEST_F(X11DialogTest, TheDemoQuestionIsAnsweredByTheHelpersExitStatus) {
  fakeZenity("", 1, "0");  // No
  const int before = stepsOn(*engine);
  click(centreX(ButtonId::kDemoPattern), centreY(ButtonId::kDemoPattern));
  settle(300ms);
  EXPECT_EQ(stepsOn(*engine), before);
  EXPECT_NE(arguments().find("--question\n"), std::string::npos);

  fakeZenity("", 0, "0");  // Yes
  pressElsewhere();
  click(centreX(ButtonId::kDemoPattern), centreY(ButtonId::kDemoPattern));
  ASSERT_TRUE(waitFor([&] { return stepsOn(*engine) > before; }));
  EXPECT_NE(arguments().find("--text=Replace the current patterns and step locks with the demo?\n"), std::string::npos)
      << arguments();
}

TEST_F(X11DialogTest, WithoutAnyHelperTheStatusLineSaysSo) {
  // PATH holds no zenity and no kdialog.
  const std::string before = slotName(*engine, 0);
  const int stepsBefore = stepsOn(*engine);
  click(centreX(ButtonId::kLoad), centreY(ButtonId::kLoad));
  EXPECT_STREQ(view->statusText, x11::kNoFileDialogText);
  EXPECT_EQ(slotName(*engine, 0), before);
  pressElsewhere();
  click(centreX(ButtonId::kDemoPattern), centreY(ButtonId::kDemoPattern));
  EXPECT_STREQ(view->statusText, x11::kNoMessageBoxText);
  EXPECT_EQ(stepsOn(*engine), stepsBefore);
  // The window is not left waiting for anything.
  click(padTileRect(5).left + 5, padTileRect(5).top + 30);
  EXPECT_EQ(view->selectedPad, 5);
}

TEST_F(X11DialogTest, RemovingTheViewEndsARunningHelper) {
  helpers.addScript("zenity", "echo $$ > '" + (helpers.folder() / "pid").string() + "'\nexec /bin/sleep 30");
  click(centreX(ButtonId::kLoadKit), centreY(ButtonId::kLoadKit));
  ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(helpers.folder() / "pid") &&
                                   !readFile(helpers.folder() / "pid").empty(); }));
  const int pid = std::stoi(readFile(helpers.folder() / "pid"));
  const auto before = std::chrono::steady_clock::now();
  host.detach(plugView);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
  EXPECT_NE(::kill(pid, 0), 0);  // gone, and reaped
  EXPECT_EQ(loop.eventHandlerCount(), 0u);
}

}  // namespace
}  // namespace quor::testing

namespace quor::testing {
namespace {

TEST_F(X11DialogTest, WhileADialogIsOpenDropsAreRefused) {
  helpers.addScript("zenity", "exec /bin/sleep 30");
  click(centreX(ButtonId::kLoadKit), centreY(ButtonId::kLoadKit));
  ASSERT_EQ(view->window->pending, PlatformWindow::Pending::kFile);
  const std::string before = slotName(*engine, 0);
  XdndSource source(host.display());
  const auto outcome = source.drop(child(), pixelX(40), pixelY(130), "file:///tmp/x.wav\r\n", [this] { settle(20ms); });
  EXPECT_TRUE(outcome.status);
  EXPECT_FALSE(outcome.accepted);
  EXPECT_EQ(slotName(*engine, 0), before);
}

}  // namespace
}  // namespace quor::testing

namespace quor::testing {
namespace {

TEST_F(X11DialogTest, EitherHelperAnswersTheLoadButton) {
  const auto wav = helpers.folder() / "tom.wav";
  std::vector<float> frames(2 * 4800, 0.25f);
  ASSERT_TRUE(host::writeWavFloatStereo(wav.string(), frames.data(), 4800, 48000));
  struct Case {
    const char* program;
    const char* expectedWord;  // one argument the program must have been given
    int pad;
  } cases[] = {{"kdialog", "--getopenfilename", 5}, {"zenity", "--file-selection", 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    helpers.addScript(c.program, "printf '%s\\n' \"$@\" > '" + (helpers.folder() / "args").string() +
                                     "'\nprintf '%s\\n' '" + wav.string() + "'");
    view->selectedPad = c.pad;
    pressElsewhere();
    click(centreX(ButtonId::kLoad), centreY(ButtonId::kLoad));
    ASSERT_TRUE(waitFor([&] { return slotName(*engine, c.pad) == "tom.wav"; })) << view->statusText;
    EXPECT_NE(arguments().find(std::string(c.expectedWord) + "\n"), std::string::npos) << arguments();
  }
}

TEST_F(X11DialogTest, HelpIsShownAndTheWindowWaitsUntilItIsClosed) {
  helpers.addScript("zenity", "printf '%s\\n' \"$@\" > '" + (helpers.folder() / "args").string() +
                                  "'\n/bin/sleep 0.4");
  click(centreX(ButtonId::kHelp), centreY(ButtonId::kHelp));
  ASSERT_EQ(view->window->pending, PlatformWindow::Pending::kInformation);
  click(padTileRect(12).left + 5, padTileRect(12).top + 30);
  EXPECT_EQ(view->selectedPad, 0);  // the help box is modal
  ASSERT_TRUE(waitFor([&] { return view->window->pending == PlatformWindow::Pending::kNone; }));
  const std::string args = arguments();
  EXPECT_NE(args.find("--info\n--title=Quor Sampler 16 - Help\n--no-markup\n--text="), std::string::npos) << args;
  click(padTileRect(12).left + 5, padTileRect(12).top + 30);
  EXPECT_EQ(view->selectedPad, 12);
}

}  // namespace
}  // namespace quor::testing
