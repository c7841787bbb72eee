// The desktop helper behind file dialogs and message boxes: which program
// is found, the exact words it is given, and a child whose output and exit
// status are collected without blocking.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <fstream>

#include "fake_helper.h"
#include "ui/linux/dialog_helper.h"

namespace {

using namespace quor::x11;
using quor::test::FakeHelperPath;

// Runs the process to its end the way the window does: wait for output,
// read, then reap.
bool runToEnd(HelperProcess& process) {
  // The ten-second limit makes a helper that hangs fail the test instead of blocking the whole
  // run. The steady clock keeps it unaffected by changes to the system time.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    // Output comes first: while the descriptor is open the loop only reads, and it reaps once
    // outputFd() has turned negative. The order keeps text written just before the exit from being
    // lost.
    if (process.outputFd() >= 0) {
      // The wait is capped at 20 ms so that the deadline is checked again even when the child
      // stays silent. The poll result can be ignored because readAvailable returns at once when
      // nothing is there.
      pollfd fd{process.outputFd(), POLLIN, 0};
      ::poll(&fd, 1, 20);
      process.readAvailable();
    } else if (process.tryReap()) {
      return true;
    } else {
      ::poll(nullptr, 0, 5);
    }
  }
  return false;
}

TEST(DialogHelper, ZenityIsPreferredThenKdialogThenNone) {
  FakeHelperPath path;
  EXPECT_FALSE(findDialogHelper().has_value());
  // kdialog is added first and zenity second, so the later switch to zenity shows a fixed
  // preference rather than the order of installation. It also shows that each call searches PATH
  // afresh.
  const auto kdialog = path.addScript("kdialog", "exit 0");
  auto found = findDialogHelper();
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->kind, HelperKind::KDialog);
  EXPECT_EQ(found->path, kdialog.string());
  const auto zenity = path.addScript("zenity", "exit 0");
  found = findDialogHelper();
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->kind, HelperKind::Zenity);
  EXPECT_EQ(found->path, zenity.string());
}

TEST(DialogHelper, RelativePathEntriesAndPlainFilesAreNotHelpers) {
  FakeHelperPath path;
  // A stream creates the file without execute permission, so a matching name alone must not be
  // enough.
  std::ofstream(path.folder() / "zenity") << "not executable\n";
  ::setenv("PATH", (std::string(".:") + path.folder().string()).c_str(), 1);
  EXPECT_FALSE(findDialogHelper().has_value());
}

TEST(DialogHelper, ArgumentsAreSeparateWordsForBothHelpers) {
  const DialogHelper zenity{HelperKind::Zenity, "/usr/bin/zenity"};
  const DialogHelper kdialog{HelperKind::KDialog, "/usr/bin/kdialog"};
  HelperFileDialog open;
  open.title = "Load a sample into the selected pad";
  // The two helpers want opposite layouts: zenity takes one option per filter with the name first,
  // kdialog a single word with the patterns first and a newline between filters.
  open.filters = {{"Audio files", {"*.wav", "*.aif"}}, {"All files", {"*"}}};
  EXPECT_EQ(fileDialogArguments(zenity, open),
            (std::vector<std::string>{"/usr/bin/zenity", "--file-selection", "--title=Load a sample into the selected pad",
                                      "--file-filter=Audio files | *.wav *.aif", "--file-filter=All files | *"}));
  HelperFileDialog save;
  save.save = true;
  save.title = "Save kit";
  save.filters = {{"Quor kits", {"*.quorkit"}}};
  // Shell syntax in the name must come through unchanged inside one word, since no shell is meant
  // to interpret it.
  save.defaultName = "$(rm -rf ~); kit.quorkit";
  save.confirmOverwrite = true;
  save.parentWindow = 77;
  EXPECT_EQ(fileDialogArguments(zenity, save),
            (std::vector<std::string>{"/usr/bin/zenity", "--file-selection", "--title=Save kit", "--attach=77", "--save",
                                      "--confirm-overwrite", "--filename=$(rm -rf ~); kit.quorkit",
                                      "--file-filter=Quor kits | *.quorkit"}));
  ::setenv("HOME", "/home/ann", 1);
  // The suggested name is joined to HOME to form kdialog's start path; without a name, as in the
  // open dialog below, HOME stands alone. confirmOverwrite adds no word for kdialog.
  EXPECT_EQ(fileDialogArguments(kdialog, save),
            (std::vector<std::string>{"/usr/bin/kdialog", "--title", "Save kit", "--attach", "77", "--getsavefilename",
                                      "/home/ann/$(rm -rf ~); kit.quorkit", "*.quorkit|Quor kits"}));
  EXPECT_EQ(fileDialogArguments(kdialog, open),
            (std::vector<std::string>{"/usr/bin/kdialog", "--title", "Load a sample into the selected pad",
                                      "--getopenfilename", "/home/ann", "*.wav *.aif|Audio files\n*|All files"}));

  // The text starts with dashes and contains tags. Zenity gets it behind --text= with markup
  // turned off, and kdialog gets it after a bare "--", so neither takes it for an option.
  HelperMessage question{MessageKind::YesNo, "Quor Sampler 16", "--replace <b>the</b> pattern?", 0};
  EXPECT_EQ(messageArguments(zenity, question),
            (std::vector<std::string>{"/usr/bin/zenity", "--question", "--ok-label=Yes", "--cancel-label=No",
                                      "--title=Quor Sampler 16", "--no-markup", "--text=--replace <b>the</b> pattern?"}));
  EXPECT_EQ(messageArguments(kdialog, question),
            (std::vector<std::string>{"/usr/bin/kdialog", "--title", "Quor Sampler 16", "--yesno", "--",
                                      "--replace <b>the</b> pattern?"}));
}

TEST(DialogHelper, ChosenPathIsTheFirstLineOfASuccessfulRun) {
  EXPECT_EQ(chosenPath("/tmp/kick.wav\n", 0), "/tmp/kick.wav");
  EXPECT_EQ(chosenPath("/tmp/with space.wav\r\n", 0), "/tmp/with space.wav");
  EXPECT_EQ(chosenPath("/tmp/kick.wav\n", 1), "");  // cancelled
  EXPECT_EQ(chosenPath("", 0), "");
  // A path was printed, yet the status is not 0, so it does not count as a choice.
  EXPECT_EQ(chosenPath("/tmp/kick.wav", -1), "");  // killed
}

TEST(DialogHelper, ProcessOutputAndStatusArriveWithoutBlocking) {
  FakeHelperPath path;
  // The script sees each argument as one word, spaces and quotes included.
  const auto script = path.addScript("zenity", "printf '%s\\n' \"$2\"; exit 3");
  HelperProcess process;
  // The script prints its second argument, so the quotes and $(c) must come back unexpanded. Its
  // exit status 3 shows that a nonzero value is passed on as it is.
  ASSERT_TRUE(process.start({script.string(), "--first", "a 'b' $(c)"}));
  EXPECT_TRUE(process.started());
  ASSERT_TRUE(runToEnd(process));
  EXPECT_EQ(process.output(), "a 'b' $(c)\n");
  EXPECT_EQ(process.exitStatus(), 3);
}

TEST(DialogHelper, StopEndsAChildThatNeverAnswers) {
  FakeHelperPath path;
  // With exec the sleep replaces the shell and keeps its process id, so stop() acts on the
  // sleeping process itself and leaves no grandchild behind.
  const auto script = path.addScript("zenity", "exec /bin/sleep 30");
  HelperProcess process;
  ASSERT_TRUE(process.start({script.string()}));
  EXPECT_FALSE(process.readAvailable());  // nothing yet, and no wait for it
  const auto before = std::chrono::steady_clock::now();
  process.stop();
  // Five seconds is far below the 30 the child would sleep, so passing means stop() ended it
  // rather than waited for it.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
  EXPECT_EQ(process.outputFd(), -1);
}

TEST(DialogHelper, AMissingProgramDoesNotStart) {
  HelperProcess process;
  // A program that cannot be run is reported by start() itself, not later through an exit status.
  // An empty argument list names no program and is refused as well.
  EXPECT_FALSE(process.start({"/nonexistent/zenity"}));
  EXPECT_FALSE(process.start({}));
}

}  // namespace
