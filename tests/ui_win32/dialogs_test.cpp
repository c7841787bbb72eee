// File dialogs and message boxes. The editor asks through the platform
// services; most tests answer in its place and check what was asked and
// how it becomes the OPENFILENAMEW or MessageBoxW type. The "Real" tests
// let the real Win32 calls run and work the dialog from a second thread
// as a user would: read its title and filters, type a name, press a button;
// meanwhile the host may resize or remove the view from inside the dialog's
// modal loop, and the answer still goes to the command that asked, or
// nowhere once the window has gone.
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "host/wav_writer.h"
#include "samples/sample.h"
#include "support/temp_dir.h"
#include "ui/win32/dialogs.h"
#include "window_fixture.h"

namespace quor::testing {
namespace {

// Presses the editor's buttons and follows each request until it is a Win32 dialog, in two ways.
// With the fixture's answering platform the request is recorded and answered at once, and the test
// then builds the OPENFILENAMEW structure or message box type from it. With the operating system's
// platform registered, the press blocks while the modal dialog is open, so a DialogDriver has to
// be started before the press and joined before its results are read. Status text and the number
// of active steps show what the editor did with the answer.
constexpr int kFileTypeCombo = 0x470;  // cmb1 of the explorer-style dialog
constexpr int kFileNameEdit = 0x480;   // edt1
constexpr int kFileNameCombo = 0x47C;  // cmb13
constexpr int kMessageText = 0xFFFF;   // the message box's text

// Widens each byte to one UTF-16 unit, which is right for ASCII only; a two-byte character would
// become two units. The titles and extensions passed here are ASCII. The cast to unsigned char
// keeps bytes above 0x7F from being sign-extended.
std::u16string u16(const char* utf8) {
  std::u16string out;
  for (const char* p = utf8; *p; ++p) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
  return out;
}

// A literal with zeros inside, all of them kept (its own terminator not).
template <std::size_t N>
std::u16string withZeros(const char16_t (&text)[N]) {
  // The length is passed because construction from a pointer alone would stop at the first zero.
  // For u"a\0b\0\0" N is 6, and the result holds 5 units, including both closing zeros.
  return std::u16string(text, N - 1);
}

// Press points of the buttons at 100 %.
struct ButtonPress {
  const char* name;
  int x;
  int y;
};
constexpr ButtonPress kLoadKit{"LOAD KIT", 660, 30};
constexpr ButtonPress kSaveKit{"SAVE KIT", 760, 30};
constexpr ButtonPress kHelp{"HELP", 915, 30};
constexpr ButtonPress kLoad{"LOAD", 738, 98};
constexpr ButtonPress kDemo{"DEMO PATTERN", 990, 394};

class Dialogs : public WindowTest {
 protected:
  // Press and release at the same point make one click. With a real dialog this call does not
  // return until the dialog is closed.
  void press(const ButtonPress& button) {
    leftPress(button.x, button.y);
    leftRelease(button.x, button.y);
  }
  // Counts the active cells over all rows of the pattern. Taken before and after a question, it
  // tells whether the demo pattern was written.
  int stepsOn() const {
    int on = 0;
    for (const auto& row : engine->pattern.cells)
      for (const auto& cell : row) on += cell.on.load() != 0;
    return on;
  }
  test::TempDir dir;
};

TEST_F(Dialogs, EachDialogIsAskedForWithItsTitleFiltersExtensionAndFlags) {
  attach();
  struct Case {
    ButtonPress button;
    FileDialogKind kind;
    const char* title;
    std::u16string filter;  // as OPENFILENAMEW reads it
    const char* extension;
    std::uint32_t flags;
  };
  const Case cases[] = {
      {kLoad, FileDialogKind::kOpen, "Load a sample into the selected pad",
       withZeros(u"Audio samples (*.wav;*.aif;*.aiff;*.aifc;*.flac)\0*.wav;*.aif;*.aiff;*.aifc;*.flac\0All files\0*.*\0\0"),
       "wav", 0x81008},
      {kLoadKit, FileDialogKind::kOpen, "Load Quor kit",
       withZeros(u"Quor Sampler kits (*.quorkit)\0*.quorkit\0\0"), "quorkit", 0x81008},
      {kSaveKit, FileDialogKind::kSave, "Save self-contained Quor kit",
       withZeros(u"Quor Sampler kits (*.quorkit)\0*.quorkit\0\0"), "quorkit", 0x8080A},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button.name);
    platform.dialogs.clear();
    const std::string status = view->statusText;
    press(c.button);
    ASSERT_EQ(platform.dialogs.size(), 1u);
    const FileDialogRequest& request = platform.dialogs[0].request;
    EXPECT_EQ(platform.dialogs[0].window, view->window);
    EXPECT_EQ(request.kind, c.kind);
    EXPECT_STREQ(request.title, c.title);
    EXPECT_STREQ(request.defaultExtension, c.extension);
    EXPECT_EQ(request.flags, c.flags);
    EXPECT_EQ(view->statusText, status) << "a cancelled dialog leaves the status line";

    FileDialogSetup setup;
    prepareFileDialog(setup, hwnd(), request);
    const win32::OPENFILENAMEW& d = setup.dialog;
    EXPECT_EQ(d.lStructSize, sizeof(win32::OPENFILENAMEW));
    EXPECT_EQ(d.hwndOwner, hwnd());
    EXPECT_EQ(std::u16string(d.lpstrFilter, c.filter.size()), c.filter);
    EXPECT_EQ(d.nFilterIndex, 1u);
    EXPECT_EQ(d.lpstrFile, setup.path);
    EXPECT_EQ(d.lpstrFile[0], u'\0');
    EXPECT_EQ(d.nMaxFile, 4096u);
    EXPECT_EQ(d.lpstrInitialDir, nullptr);
    EXPECT_EQ(std::u16string(d.lpstrTitle), u16(c.title));
    EXPECT_EQ(std::u16string(d.lpstrDefExt), u16(c.extension));
    EXPECT_EQ(d.Flags, c.flags);
    EXPECT_EQ(d.lpstrCustomFilter, nullptr);
    EXPECT_EQ(d.lpfnHook, nullptr);
  }
}

TEST_F(Dialogs, AChosenKitPathIsSavedAndLoadedThroughTheWindowsFileStream) {
  attach();
  const std::filesystem::path kit = dir.file("my kit \xC3\xA9.quorkit");
  // The answer is passed as UTF-8 bytes; the cast is needed where u8string() yields char8_t. It
  // stays set, so the save and the load that follow use the same path, accented letter included.
  platform.dialogAnswer = std::string(reinterpret_cast<const char*>(kit.u8string().c_str()));
  press(kSaveKit);
  EXPECT_STREQ(view->statusText, "Kit saved, including all samples, settings, patterns and locks.");
  EXPECT_TRUE(std::filesystem::exists(kit));
  takeCalls();
  press(kLoadKit);
  EXPECT_STREQ(view->statusText, "Kit restored, including embedded audio.");
  bool restarted = false;
  // rfind with position 0 tests for a prefix. The calls made while saving were taken out before
  // the load, so a restart found here belongs to restoring the kit.
  for (const std::string& call : takeCalls()) restarted = restarted || call.rfind("restart ", 0) == 0;
  EXPECT_TRUE(restarted);
}

TEST_F(Dialogs, MessageBoxesAreAskedForWithTheirButtonsAndIcon) {
  attach();
  press(kHelp);
  ASSERT_EQ(platform.boxes.size(), 1u);
  const AnsweringPlatform::Box help = platform.boxes[0];
  EXPECT_EQ(help.window, view->window);
  EXPECT_EQ(help.caption, "Quor Sampler 16 - Help");
  EXPECT_EQ(help.text.rfind("MIDI: notes 36-51 trigger pads 1-16, even when the DAW is stopped.\n\nLoad WAV/AIFF/FLAC", 0), 0u);
  EXPECT_NE(help.text.back(), '\n');
  EXPECT_EQ(messageBoxType({help.caption.c_str(), help.text.c_str(), help.buttons, help.icon}), win32::MB_OK);

  // The demo question: No keeps the patterns, Yes replaces them.
  const int before = stepsOn();
  platform.boxAnswer = MessageBoxAnswer::kNo;
  press(kDemo);
  ASSERT_EQ(platform.boxes.size(), 2u);
  const AnsweringPlatform::Box demo = platform.boxes[1];
  EXPECT_EQ(demo.caption, "Quor Sampler 16");
  EXPECT_EQ(demo.text,
            "Replace the current patterns and step locks with the demo?\nSamples and base pad effects will be kept.");
  EXPECT_EQ(messageBoxType({demo.caption.c_str(), demo.text.c_str(), demo.buttons, demo.icon}),
            win32::MB_YESNO | win32::MB_ICONQUESTION);
  EXPECT_EQ(stepsOn(), before);
  platform.boxAnswer = MessageBoxAnswer::kYes;
  press(kDemo);
  EXPECT_GT(stepsOn(), before);
}

TEST(DialogAnswers, MessageBoxResultsBecomeAnswers) {
  EXPECT_EQ(messageBoxAnswer(win32::IDOK), MessageBoxAnswer::kOk);
  EXPECT_EQ(messageBoxAnswer(win32::IDYES), MessageBoxAnswer::kYes);
  EXPECT_EQ(messageBoxAnswer(win32::IDNO), MessageBoxAnswer::kNo);
  EXPECT_EQ(messageBoxAnswer(win32::IDCANCEL), MessageBoxAnswer::kCancel);
  EXPECT_EQ(messageBoxAnswer(0), MessageBoxAnswer::kCancel);  // the box could not be shown
}

// Works one modal window from a second thread: waits for a dialog-class
// window with the caption (skipping `skip`), runs `act` on it, and if none
// appears in time closes whatever dialog there is, so that a wrong caption
// fails the test instead of hanging it.
class DialogDriver {
 public:
  DialogDriver(std::u16string caption, std::function<void(win32::HWND)> act, win32::HWND skip = nullptr)
      : thread_([this, caption = std::move(caption), act = std::move(act), skip] {
          // Polls every 10 ms for about 20 seconds. The dialog is opened by the other thread, so
          // it may not exist yet when this loop starts.
          for (int waited = 0; waited < 20000; waited += 10) {
            win32::HWND found = nullptr;
            // Passing the last window found makes the search go on behind it, which is how a
            // skipped window is passed over. "#32770" is the class Windows gives its dialogs.
            do {
              found = win32::FindWindowExW(nullptr, found, u"#32770", caption.c_str());
            } while (found && found == skip);
            if (found && win32::IsWindowVisible(found)) {
              win32::Sleep(50);  // let it finish setting itself up
              act(found);
              // Set only after act has returned, so a true result from join() also means that the
              // work on the dialog is done.
              found_ = true;
              return;
            }
            win32::Sleep(10);
          }
          // Reached only on timeout. Cancelling whichever dialog is open lets the blocked press in
          // the test return.
          if (win32::HWND any = win32::FindWindowW(u"#32770", nullptr))
            win32::PostMessageW(any, win32::WM_COMMAND, win32::IDCANCEL, 0);
        }) {}
  // A std::thread that is still joinable when destroyed ends the program. Joining here also covers
  // a test that leaves early, while act may still refer to its local variables.
  ~DialogDriver() { join(); }
  // May be called more than once: the test calls it for the result, and the destructor calls it
  // again. Once it returns, values written by act can be read on the test's thread.
  bool join() {
    if (thread_.joinable()) thread_.join();
    return found_;
  }

 private:
  // Declared before thread_ on purpose: members are initialised in this order, and the thread may
  // write the flag as soon as it starts.
  std::atomic<bool> found_{false};
  std::thread thread_;
};

std::u16string dialogItemText(win32::HWND dialog, int id) {
  // Zero-filled, so a missing control yields an empty string. Text beyond 2047 units is cut off.
  char16_t text[2048] = {};
  win32::GetDlgItemTextW(dialog, id, text, 2048);
  return text;
}

std::u16string currentDirectory() {
  char16_t text[4096] = {};
  win32::GetCurrentDirectoryW(4096, text);
  return text;
}

// Writes to both controls that can hold the file name. Setting the text of an ID that the dialog
// lacks merely fails, so the name arrives whichever of the two is there.
void typeFileName(win32::HWND dialog, const std::u16string& name) {
  win32::SetDlgItemTextW(dialog, kFileNameEdit, name.c_str());
  win32::SetDlgItemTextW(dialog, kFileNameCombo, name.c_str());
}

using RealDialogs = Dialogs;

TEST_F(RealDialogs, TheSaveDialogShowsItsTitleAndFilterAddsTheExtensionAndPromptsBeforeOverwriting) {
  attach();
  // Replaces the answering platform, so from here on the button opens a real dialog and nothing is
  // recorded in platform.dialogs.
  registerEditorPlatform(osEditorPlatform());
  const std::u16string folder = currentDirectory();
  // Typed without an extension; the file expected on disk is the same name with ".quorkit", which
  // only the dialog's default extension can add.
  const std::filesystem::path typed = dir.path() / "saved";
  const std::filesystem::path kit = dir.path() / "saved.quorkit";

  std::u16string filterText;
  int filterCount = 0;
  DialogDriver save(u"Save self-contained Quor kit", [&](win32::HWND dialog) {
    const win32::HWND types = win32::GetDlgItem(dialog, kFileTypeCombo);
    filterCount = static_cast<int>(win32::SendMessageW(types, win32::CB_GETCOUNT, 0, 0));
    char16_t text[256] = {};
    // CB_GETLBTEXT copies the entry without being told the size of the buffer, so the array must
    // be large enough for the longest filter description.
    win32::SendMessageW(types, win32::CB_GETLBTEXT, 0, reinterpret_cast<win32::LPARAM>(text));
    filterText = text;
    typeFileName(dialog, typed.u16string());
    win32::PostMessageW(dialog, win32::WM_COMMAND, win32::IDOK, 0);
  });
  press(kSaveKit);
  ASSERT_TRUE(save.join()) << "no dialog titled \"Save self-contained Quor kit\"";
  EXPECT_EQ(filterCount, 1);
  EXPECT_EQ(filterText, u"Quor Sampler kits (*.quorkit)");
  EXPECT_TRUE(std::filesystem::exists(kit)) << "the default extension is added";
  EXPECT_STREQ(view->statusText, "Kit saved, including all samples, settings, patterns and locks.");
  EXPECT_EQ(currentDirectory(), folder) << "OFN_NOCHANGEDIR";

  // The same name again: the dialog asks before replacing the file; No
  // returns to the dialog, which is then cancelled.
  std::snprintf(view->statusText, sizeof view->statusText, "%s", "unchanged");
  std::atomic<win32::HWND> dialogWindow{nullptr};
  std::atomic<bool> prompted{false};
  DialogDriver again(u"Save self-contained Quor kit", [&](win32::HWND dialog) {
    dialogWindow = dialog;
    typeFileName(dialog, kit.u16string());
    // Posted and not sent: SendMessageW would wait until the dialog had handled OK, including the
    // overwrite prompt, and the loop below that answers the prompt would never be reached.
    win32::PostMessageW(dialog, win32::WM_COMMAND, win32::IDOK, 0);
    // The prompt is a second modal window on top of the dialog.
    for (int waited = 0; waited < 5000 && !prompted; waited += 10) {
      for (win32::HWND w = win32::FindWindowExW(nullptr, nullptr, u"#32770", nullptr); w;
           w = win32::FindWindowExW(nullptr, w, u"#32770", nullptr)) {
        // The prompt is recognised as another visible dialog with a No button, so its caption,
        // which Windows words in its own language, does not matter.
        if (w != dialog && win32::IsWindowVisible(w) && win32::GetDlgItem(w, win32::IDNO)) {
          win32::PostMessageW(w, win32::WM_COMMAND, win32::IDNO, 0);
          prompted = true;
          break;
        }
      }
      win32::Sleep(10);
    }
    // Gives the prompt time to close, so that Cancel reaches the file dialog after it is active
    // again.
    win32::Sleep(100);
    win32::PostMessageW(dialog, win32::WM_COMMAND, win32::IDCANCEL, 0);
  });
  press(kSaveKit);
  ASSERT_TRUE(again.join());
  EXPECT_TRUE(prompted) << "OFN_OVERWRITEPROMPT";
  // The first save left its success message, and a second save would write the same words. The
  // marker put there beforehand makes an unwanted save visible.
  EXPECT_STREQ(view->statusText, "unchanged");
}

// Something the host does on the UI thread while a modal dialog runs: a
// thread timer, which the dialog's own message loop dispatches.
class WhileTheDialogRuns {
 public:
  explicit WhileTheDialogRuns(std::function<void()> action) {
    action_ = std::move(action);
    done_ = false;
    timer_ = win32::SetTimer(nullptr, 0, 100, &WhileTheDialogRuns::tick);
  }
  ~WhileTheDialogRuns() { win32::KillTimer(nullptr, timer_); }
  static bool done() { return done_; }

 private:
  static void __stdcall tick(win32::HWND, win32::UINT, win32::UINT_PTR, win32::DWORD) {
    if (done_ || !win32::FindWindowW(u"#32770", nullptr)) return;
    done_ = true;
    action_();
  }
  static inline std::function<void()> action_;
  static inline std::atomic<bool> done_{false};
  win32::UINT_PTR timer_ = 0;
};

// Waits on the driver's thread for the host's action.
bool waitForHost() {
  for (int waited = 0; waited < 10000 && !WhileTheDialogRuns::done(); waited += 10) win32::Sleep(10);
  return WhileTheDialogRuns::done();
}

std::string padName(Engine& engine, int pad) {
  const Sample* sample = engine.sampleSlots[pad].load();
  return sample ? sample->name : "";
}

TEST_F(RealDialogs, APadsSampleLoadsIntoThatPadThoughTheHostResizedTheViewDuringTheDialog) {
  attach();
  registerEditorPlatform(osEditorPlatform());
  const std::filesystem::path wav = dir.file("late.wav");
  std::vector<float> frames(2 * 4800, 0.25f);
  ASSERT_TRUE(host::writeWavFloatStereo(wav.string(), frames.data(), 4800, 48000));
  WhileTheDialogRuns resize([this] {
    vst3::ViewRect larger{0, 0, 1350, 950};
    plugView->onSize(&larger);
  });
  DialogDriver open(u"Load a sample into the selected pad", [&](win32::HWND dialog) {
    if (!waitForHost()) return;
    typeFileName(dialog, wav.u16string());
    win32::PostMessageW(dialog, win32::WM_COMMAND, win32::IDOK, 0);
  });
  const std::string pad11 = padName(*engine, 10);
  // Pixel (250, 270) is pad 16 at 100 % and pad 11 at 125 %.
  leftPress(250, 270);
  leftRelease(250, 270);
  post(win32::WM_LBUTTONDBLCLK, 0, packPoint(250, 270));
  ASSERT_TRUE(open.join());
  EXPECT_TRUE(WhileTheDialogRuns::done());
  EXPECT_EQ(view->width, 1350);
  EXPECT_EQ(view->selectedPad, 15);
  EXPECT_EQ(padName(*engine, 15), "late.wav");
  EXPECT_EQ(padName(*engine, 10), pad11);
}

TEST_F(RealDialogs, RemovingTheViewDuringTheDialogDropsItsAnswer) {
  attach();
  registerEditorPlatform(osEditorPlatform());
  const std::filesystem::path kit = dir.path() / "never.quorkit";
  WhileTheDialogRuns close([this] { plugView->removed(); });
  DialogDriver save(u"Save self-contained Quor kit", [&](win32::HWND dialog) {
    if (!waitForHost()) return;
    // The dialog may have gone with its owner; if not, the user saves.
    typeFileName(dialog, kit.u16string());
    win32::PostMessageW(dialog, win32::WM_COMMAND, win32::IDOK, 0);
  });
  const std::string status = view->statusText;
  leftPress(kSaveKit.x, kSaveKit.y);  // returns once the dialog has closed
  ASSERT_TRUE(save.join());
  EXPECT_TRUE(WhileTheDialogRuns::done());
  EXPECT_EQ(view->window, nullptr);
  pumpFor(100);
  EXPECT_FALSE(std::filesystem::exists(kit));
  EXPECT_EQ(view->statusText, status);
  // The view attaches again as usual and takes presses.
  attach();
  leftPress(40, 180);
  EXPECT_EQ(view->selectedPad, 4);
}

TEST_F(RealDialogs, TheOpenDialogShowsBothSampleFilters) {
  attach();
  registerEditorPlatform(osEditorPlatform());
  std::u16string first, second;
  int count = 0;
  DialogDriver open(u"Load a sample into the selected pad", [&](win32::HWND dialog) {
    const win32::HWND types = win32::GetDlgItem(dialog, kFileTypeCombo);
    count = static_cast<int>(win32::SendMessageW(types, win32::CB_GETCOUNT, 0, 0));
    char16_t text[256] = {};
    win32::SendMessageW(types, win32::CB_GETLBTEXT, 0, reinterpret_cast<win32::LPARAM>(text));
    first = text;
    win32::SendMessageW(types, win32::CB_GETLBTEXT, 1, reinterpret_cast<win32::LPARAM>(text));
    second = text;
    win32::PostMessageW(dialog, win32::WM_COMMAND, win32::IDCANCEL, 0);
  });
  const std::string status = view->statusText;
  press(kLoad);
  ASSERT_TRUE(open.join());
  EXPECT_EQ(count, 2);
  EXPECT_EQ(first, u"Audio samples (*.wav;*.aif;*.aiff;*.aifc;*.flac)");
  EXPECT_EQ(second, u"All files");
  EXPECT_EQ(view->statusText, status);
}

TEST_F(RealDialogs, MessageBoxesShowTheirTextAndButtons) {
  attach();
  registerEditorPlatform(osEditorPlatform());
  std::u16string helpText;
  bool okOnly = false;
  DialogDriver help(u"Quor Sampler 16 - Help", [&](win32::HWND box) {
    helpText = dialogItemText(box, kMessageText);
    // A Yes button must be absent as well, since OK alone would not tell which set of buttons was
    // asked for.
    okOnly = win32::GetDlgItem(box, win32::IDOK) && !win32::GetDlgItem(box, win32::IDYES);
    win32::PostMessageW(box, win32::WM_COMMAND, win32::IDOK, 0);
  });
  press(kHelp);
  ASSERT_TRUE(help.join());
  EXPECT_TRUE(okOnly);
  EXPECT_EQ(helpText.rfind(u"MIDI: notes 36-51 trigger pads 1-16", 0), 0u);

  const int before = stepsOn();
  bool yesNo = false;
  // The search compares the whole caption, so this does not match the help box, whose title merely
  // begins with the same words.
  DialogDriver demo(u"Quor Sampler 16", [&](win32::HWND box) {
    yesNo = win32::GetDlgItem(box, win32::IDYES) && win32::GetDlgItem(box, win32::IDNO);
    win32::PostMessageW(box, win32::WM_COMMAND, win32::IDYES, 0);
  });
  press(kDemo);
  ASSERT_TRUE(demo.join());
  EXPECT_TRUE(yesNo);
  EXPECT_GT(stepsOn(), before);
}

}  // namespace
}  // namespace quor::testing
