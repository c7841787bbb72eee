// File dialogs and message boxes of the X11 editor through a desktop
// helper replaced by scripts: the answer arrives through the run loop and
// goes to the command that asked, whatever the host resized meanwhile; the
// window takes no presses meanwhile; a window removed before the answer
// drops it; and without any helper the status line says so and nothing
// else changes.
#include "x11_fixture.h"

#include <signal.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "fake_helper.h"
#include "host/wav_writer.h"
#include "ui/linux/x11_window.h"
#include "samples/sample.h"
#include "sequencer/pattern_edit.h"
#include "xdnd_source.h"

namespace quor::testing {
namespace {

// An empty slot holds a null pointer. It gets a text of its own so that comparisons before and
// after also work for pads without a sample.
std::string slotName(Engine& engine, int pad) {
  Sample* sample = engine.sampleSlots[pad].load();
  return sample ? std::string(sample->name) : std::string("(empty)");
}

// A file that does not exist gives an empty string, so a helper that never ran shows up as a
// failed search in the text.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Counts the cells switched on over the whole pattern, so a change in any row shows in the total.
int stepsOn(Engine& engine) {
  int count = 0;
  for (auto& row : engine.pattern.cells) {
    for (auto& cell : row) count += cell.on.load() != 0;
  }
  return count;
}

// Centres are in the layout's own coordinates, the same ones the pad rectangles use for clicks.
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
  // A zenity that records its arguments and waits until the test answers
  // (answer): then prints the path and exits 0, or, for an empty answer,
  // exits 1 (cancelled). It marks the folder with "done" as it exits.
  void heldZenity() {
    const std::string folder = helpers.folder().string();
    helpers.addScript("zenity", "printf '%s\\n' \"$@\" > '" + folder + "/args'\n" +
                                    "while [ ! -e '" + folder + "/answer' ]; do /bin/sleep 0.02; done\n" +
                                    "path=$(/bin/cat '" + folder + "/answer')\n" +
                                    "[ -n \"$path\" ] && printf '%s\\n' \"$path\"\n" +
                                    ": > '" + folder + "/done'\n" +
                                    "[ -n \"$path\" ]");
  }
  void answer(const std::string& path) {
    const auto temporary = helpers.folder() / "answer.part";
    std::ofstream(temporary) << path;
    std::filesystem::rename(temporary, helpers.folder() / "answer");
  }
  // Waits, without running the loop, until the held helper has exited.
  void waitForHelperExit() {
    for (int i = 0; i < 250 && !std::filesystem::exists(helpers.folder() / "done"); ++i) {
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(std::filesystem::exists(helpers.folder() / "done"));
    std::this_thread::sleep_for(100ms);
  }
  bool dialogOpen() const { return view->window && view->window->pending != PlatformWindow::Pending::kNone; }
  std::string arguments() { return readFile(helpers.folder() / "args"); }
  bool waitFor(const std::function<bool()>& done) { return loop.runUntil(done, 5s); }

  // As a fixture member it exists before SetUp runs, so PATH is already replaced when the view is
  // attached.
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
  EXPECT_NE(args.find("--file-filter=Audio samples (*.wav;*.aif;*.aiff;*.aifc;*.flac) | *.wav *.aif *.aiff *.aifc *.flac\n"),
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

  // Also when the host resized the view while the dialog was open.
  heldZenity();
  pressElsewhere();
  click(centreX(ButtonId::kLoad), centreY(ButtonId::kLoad));
  ASSERT_TRUE(dialogOpen());
  host.userResize(plugView, 1350, 950);
  answer("");
  ASSERT_TRUE(waitFor([&] { return !dialogOpen(); }));
  settle(100ms);
  EXPECT_EQ(slotName(*engine, 0), before);
  EXPECT_EQ(view->statusText, status);
  EXPECT_EQ(view->selectedPad, 0);
}

// The answer belongs to the command that asked, not to a pointer position:
// pixel (250, 270) is pad 16 at 100 % but pad 11 at 125 %, and the LOAD KIT
// button's pixels lie beyond the canvas at 60 %.
TEST_F(X11DialogTest, APadsSampleLoadsIntoThatPadThoughTheHostResizedTheViewMeanwhile) {
  const auto wav = helpers.folder() / "late kick.wav";
  std::vector<float> frames(2 * 4800, 0.25f);
  ASSERT_TRUE(host::writeWavFloatStereo(wav.string(), frames.data(), 4800, 48000));
  heldZenity();
  ASSERT_EQ(pixelX(250), 250);
  ASSERT_EQ(pixelY(270), 270);
  pointerTo(250, 270);
  button(Button1, true);
  button(Button1, false);
  button(Button1, true);
  button(Button1, false);
  settle(100ms);
  ASSERT_TRUE(dialogOpen()) << view->statusText;
  EXPECT_EQ(view->selectedPad, 15);

  host.userResize(plugView, 1350, 950);
  settle(100ms);
  EXPECT_EQ(view->width, 1350);
  EXPECT_TRUE(dialogOpen());
  const std::string pad11 = slotName(*engine, 10);
  answer(wav.string());
  ASSERT_TRUE(waitFor([&] { return slotName(*engine, 15) == "late kick.wav"; })) << view->statusText;
  EXPECT_EQ(slotName(*engine, 10), pad11);
  EXPECT_EQ(view->selectedPad, 15);
  EXPECT_EQ(std::string(view->statusText).rfind("Loaded pad 16: late kick.wav", 0), 0u) << view->statusText;
  EXPECT_NE(arguments().find("--title=Load a sample into the selected pad\n"), std::string::npos) << arguments();
}

TEST_F(X11DialogTest, AKitLoadsThoughTheHostShrankTheViewTo60PercentMeanwhile) {
  // A kit with step 6 of pad 3 on, saved through the dialog.
  const auto kit = helpers.folder() / "groove.quorkit";
  setStepOn(engine->pattern.cells[2][5], true);
  const int savedSteps = stepsOn(*engine);
  fakeZenity(kit.string(), 0, "0");
  click(centreX(ButtonId::kSaveKit), centreY(ButtonId::kSaveKit));
  ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(kit) && !dialogOpen(); })) << view->statusText;
  setStepOn(engine->pattern.cells[2][5], false);
  ASSERT_EQ(stepsOn(*engine), savedSteps - 1);

  heldZenity();
  pressElsewhere();
  click(centreX(ButtonId::kLoadKit), centreY(ButtonId::kLoadKit));
  ASSERT_TRUE(dialogOpen()) << view->statusText;
  host.userResize(plugView, 648, 456);
  settle(100ms);
  EXPECT_EQ(view->width, 648);
  takeCalls();
  answer(kit.string());
  ASSERT_TRUE(waitFor([&] { return engine->pattern.cells[2][5].on.load() != 0; })) << view->statusText;
  EXPECT_EQ(stepsOn(*engine), savedSteps);
  EXPECT_STREQ(view->statusText, "Kit restored, including embedded audio.");
  bool restarted = false;
  for (const std::string& call : takeCalls()) restarted = restarted || call.rfind("restart ", 0) == 0;
  EXPECT_TRUE(restarted);
  EXPECT_NE(arguments().find("--title=Load Quor kit\n"), std::string::npos) << arguments();
}

TEST_F(X11DialogTest, SaveKitAddsTheDefaultExtensionAndWritesTheKit) {
  // The helper returns the name without an extension, and the kit must appear as "my kit.quorkit".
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
  // For a question only the exit status counts: 1 is No and 0 is Yes, and the printed text is
  // empty both times.
  fakeZenity("", 1, "0");  // No
  const int before = stepsOn(*engine);
  click(centreX(ButtonId::kDemoPattern), centreY(ButtonId::kDemoPattern));
  settle(300ms);
  EXPECT_EQ(stepsOn(*engine), before);
  EXPECT_NE(arguments().find("--question\n"), std::string::npos);

  fakeZenity("", 0, "0");  // Yes
  pressElsewhere();
  click(centreX(ButtonId::kDemoPattern), centreY(ButtonId::kDemoPattern));
  // The demo must switch on more steps than there were before, so a higher count proves the
  // replacement happened.
  ASSERT_TRUE(waitFor([&] { return stepsOn(*engine) > before; }));
  EXPECT_NE(arguments().find("--text=Replace the current patterns and step locks with the demo?\n"), std::string::npos)
      << arguments();
}

TEST_F(X11DialogTest, WithoutAnyHelperTheStatusLineSaysSo) {
  // PATH holds no zenity and no kdialog.
  const std::string before = slotName(*engine, 0);
  // Both the slot and the step count are recorded, since the two buttons tried here would change
  // different things.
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

// The helper has answered, but the run loop has not yet seen it, when the
// host takes the editor away: the answer goes nowhere, and nothing of the
// dialog is left behind (the sanitizer build checks for leaks).
TEST_F(X11DialogTest, AnAnswerThatArrivesAfterTheViewWentIsDropped) {
  const auto wav = helpers.folder() / "orphan.wav";
  std::vector<float> frames(2 * 4800, 0.25f);
  ASSERT_TRUE(host::writeWavFloatStereo(wav.string(), frames.data(), 4800, 48000));
  struct Case {
    const char* name;
    bool destroy;  // release the view's last reference instead of removed
  } cases[] = {{"removed", false}, {"destroyed", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!plugView) {
      plugView = instance->createView("editor");
      ASSERT_TRUE(plugView);
      view = &editorOf(plugView);
      attach();
    }
    std::filesystem::remove(helpers.folder() / "answer");
    std::filesystem::remove(helpers.folder() / "done");
    heldZenity();
    view->selectedPad = 7;
    pressElsewhere();
    click(centreX(ButtonId::kLoad), centreY(ButtonId::kLoad));
    ASSERT_TRUE(dialogOpen());
    const std::string before = slotName(*engine, 7);
    const std::string status = view->statusText;
    answer(wav.string());
    waitForHelperExit();
    if (c.destroy) {
      // The last reference goes while attached: the view removes itself.
      plugView->release();
      plugView = nullptr;
      view = nullptr;
    } else {
      host.detach(plugView);
      attach();
    }
    settle(300ms);
    EXPECT_EQ(slotName(*engine, 7), before);
    if (view) {
      EXPECT_EQ(view->statusText, status);
      EXPECT_FALSE(dialogOpen()) << "a new window starts without the old dialog";
      click(padTileRect(2).left + 5, padTileRect(2).top + 30);
      EXPECT_EQ(view->selectedPad, 2) << "and takes presses";
    }
  }
}

}  // namespace
}  // namespace quor::testing

namespace quor::testing {
namespace {

TEST_F(X11DialogTest, WhileADialogIsOpenDropsAreRefused) {
  // The sleep keeps the dialog open for the whole drop.
  helpers.addScript("zenity", "exec /bin/sleep 30");
  click(centreX(ButtonId::kLoadKit), centreY(ButtonId::kLoadKit));
  ASSERT_EQ(view->window->pending, PlatformWindow::Pending::kFile);
  const std::string before = slotName(*engine, 0);
  XdndSource source(host.display());
  const auto outcome = source.drop(child(), pixelX(40), pixelY(130), "file:///tmp/x.wav\r\n", [this] { settle(20ms); });
  // The source still gets a status reply; it is a refusal, not silence.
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
  // The order matters: kdialog must run while it is alone, because zenity wins once both are
  // there. Each case has its own pad, so the sample loaded by the first cannot satisfy the wait of
  // the second.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    // Without an exit line the script ends with the status of its last printf, which is 0 and
    // counts as a choice.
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
  // No answer is printed, since information has none to give. The 0.4 s only hold the box open
  // long enough to try a click.
  helpers.addScript("zenity", "printf '%s\\n' \"$@\" > '" + (helpers.folder() / "args").string() +
                                  "'\n/bin/sleep 0.4");
  click(centreX(ButtonId::kHelp), centreY(ButtonId::kHelp));
  ASSERT_EQ(view->window->pending, PlatformWindow::Pending::kInformation);
  click(padTileRect(12).left + 5, padTileRect(12).top + 30);
  EXPECT_EQ(view->selectedPad, 0);  // the help box is modal
  // The end of the helper alone has to clear the pending state, after which the same click that
  // was ignored above selects the pad.
  ASSERT_TRUE(waitFor([&] { return view->window->pending == PlatformWindow::Pending::kNone; }));
  const std::string args = arguments();
  EXPECT_NE(args.find("--info\n--title=Quor Sampler 16 - Help\n--no-markup\n--text="), std::string::npos) << args;
  click(padTileRect(12).left + 5, padTileRect(12).top + 30);
  EXPECT_EQ(view->selectedPad, 12);
}

}  // namespace
}  // namespace quor::testing
