// Kit files from the editor: the round trip through the dialogs, the three
// failure texts, and a failed save that leaves the earlier kit intact.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "direct/memory_byte_stream.h"
#include "editor/commands.h"
#include "editor_fixture.h"
#include "engine/sample_slots.h"
#include "kit/state_stream.h"
#include "sequencer/pattern_edit.h"
#include "support/temp_dir.h"

#if defined(_WIN32)
#include "platform/files.h"
#else
#include <csignal>
#include <sys/resource.h>
#endif

namespace quor::testing {
namespace {

namespace fs = std::filesystem;

// Presses the save and load buttons on an attached view while the fake platform's file dialog
// answers with a path in a temporary folder. The path is set before the press and the dialog
// answers within it, so a result can be checked as soon as the press returns. The tests then
// compare the status text, the engine's state written to memory, the bytes on disk and the calls
// the host's handler recorded. A refused load must leave the state equal to a snapshot taken
// before it, and a failed save must leave the target's contents alone.
constexpr const char* kOpenFailed = "Could not open the kit file. Choose a writable folder.";
constexpr const char* kWriteFailed = "The kit could not be fully written. Check available disk space.";
constexpr const char* kSaved = "Kit saved, including all samples, settings, patterns and locks.";
constexpr const char* kInvalid = "Invalid or incomplete kit. Your current kit has not been replaced.";
constexpr const char* kRestored = "Kit restored, including embedded audio.";

// u8string() gives UTF-8 whatever the platform's native path encoding, but as char8_t in C++20, so
// it is copied into the plain string the dialog answer takes.
std::string utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// A file that cannot be opened gives an empty vector, because the iterator on a failed stream is
// at its end from the start.
std::vector<char> bytesOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class KitFileTest : public EditorTest {
 protected:
  // The fake dialog drops its continuation when it gets no window, so the view is attached first.
  // Calls recorded up to here are thrown away, which lets a test expect exactly its own.
  void SetUp() override {
    EditorTest::SetUp();
    attach();
    takeCalls();
  }
  std::vector<std::uint8_t> state() {
    direct::MemoryByteStream stream;
    EXPECT_TRUE(writeState(*engine, &stream));
    return stream.bytes();
  }
  void save(const fs::path& path) {
    platform->dialogAnswer = utf8(path);
    press(ButtonId::kSaveKit);
  }
  void load(const fs::path& path) {
    platform->dialogAnswer = utf8(path);
    press(ButtonId::kLoadKit);
  }
  // Nothing but the listed names in the test folder: no temporary file left.
  std::vector<std::string> folderNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(utf8(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
  }
  test::TempDir dir;
};

TEST_F(KitFileTest, SaveAndLoadRoundTrip) {
  storeParam(*engine, padParamId(4, kPadPan), 0.3f);
  setStepLock(cell(4, 9), kPadPitch, 0.7f);
  setStepOn(cell(4, 9), true);
  view->selectedPad = 4;
  view->editMode = kEditStepLocks;
  const std::vector<std::uint8_t> saved = state();
  // The name holds a space and a two-byte UTF-8 letter, so the round trip also covers paths that
  // are not plain ASCII.
  const fs::path kit = dir.file("My kit \xC3\xA9.quorkit");

  save(kit);
  EXPECT_EQ(status(), kSaved);
  EXPECT_EQ(folderNames(), (std::vector<std::string>{"My kit \xC3\xA9.quorkit"}));
  EXPECT_EQ(bytesOf(kit).size(), saved.size());
  EXPECT_TRUE(takeCalls().empty()) << "saving tells the host nothing";

  // Changes a setting, a pattern row and a sample, so a load that skipped one of the three kinds
  // would leave the state different from the snapshot.
  storeParam(*engine, padParamId(4, kPadPan), 0.9f);
  clearPatternRow(engine->pattern, 4);
  publishSample(*engine, 0, nullptr);
  ASSERT_NE(state(), saved);

  load(kit);
  EXPECT_EQ(status(), kRestored);
  EXPECT_EQ(state(), saved);
  // The whole list is compared, so the order counts and an extra call to the host fails the test
  // too.
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"dirty 1", "restart 4"}));
  EXPECT_EQ(view->selectedPad, 4) << "the editor's own context is not part of a kit";
  EXPECT_EQ(view->editMode, kEditStepLocks);

  // Saving again over the same name replaces it.
  storeParam(*engine, padParamId(4, kPadPan), 0.1f);
  save(kit);
  EXPECT_EQ(status(), kSaved);
  const std::vector<std::uint8_t> resaved = state();
  EXPECT_EQ(bytesOf(kit), std::vector<char>(resaved.begin(), resaved.end()));
  EXPECT_EQ(folderNames().size(), 1u);
}

TEST_F(KitFileTest, RefusedFilesLeaveTheKitAsItWas) {
  const std::vector<std::uint8_t> before = state();
  load(dir.file("missing.quorkit"));
  EXPECT_EQ(status(), kOpenFailed);

  const fs::path junk = dir.file("junk.quorkit");
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the load reads it.
  std::ofstream(junk, std::ios::binary) << "not a kit at all, just text";
  load(junk);
  EXPECT_EQ(status(), kInvalid);
  EXPECT_EQ(state(), before);

#if !defined(_WIN32)
  // A named pipe chosen as a kit is refused without waiting for a writer.
  const fs::path fifo = dir.file("pipe.quorkit");
  // The owner may read the pipe, so permissions are not what refuses it. A plain blocking open
  // would wait here for a writer and hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  load(fifo);
  EXPECT_EQ(status(), kOpenFailed);
  EXPECT_EQ(state(), before);
#endif

  // A truncated kit is refused as a whole.
  const fs::path kit = dir.file("kit.quorkit");
  save(kit);
  std::vector<char> bytes = bytesOf(kit);
  // The first half of a real kit still begins correctly, so the refusal has to come from what is
  // missing further on.
  bytes.resize(bytes.size() / 2);
  std::ofstream(kit, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Moves the engine away from what the kit holds; otherwise a load that applied the readable half
  // could go unnoticed.
  storeParam(*engine, 0, 0.123f);
  const std::vector<std::uint8_t> changed = state();
  takeCalls();
  load(kit);
  EXPECT_EQ(status(), kInvalid);
  EXPECT_EQ(state(), changed);
  EXPECT_TRUE(takeCalls().empty()) << "no restart after a refused kit";
}

TEST_F(KitFileTest, UnwritableTargetsGiveTheOpenText) {
  save(dir.file("no such folder") / "kit.quorkit");
  EXPECT_EQ(status(), kOpenFailed);

  // A folder where the kit should go: it stays, and no temporary file is left.
  const fs::path folder = dir.file("taken.quorkit");
  fs::create_directory(folder);
  fs::path inside = folder / "keep.txt";
  // The file inside shows whether the folder was emptied or replaced on the way to the failure.
  std::ofstream(inside) << "keep";
  save(folder);
  EXPECT_EQ(status(), kOpenFailed);
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::exists(inside));
  EXPECT_EQ(folderNames(), (std::vector<std::string>{"taken.quorkit"}));
}

#if defined(_WIN32)
// Another program holds the earlier kit open: it cannot be replaced, and it
// keeps its contents.
TEST_F(KitFileTest, FailedSaveLeavesTheEarlierKit) {
  const fs::path kit = dir.file("kit.quorkit");
  save(kit);
  const std::vector<char> earlier = bytesOf(kit);
  storeParam(*engine, 0, 0.5f);
  const FileHandle held = openFileForReading(test::platformPath(kit).c_str());
  ASSERT_NE(held, kNullFile);
  save(kit);
  closeFile(held);
  EXPECT_EQ(status(), kOpenFailed);
  EXPECT_EQ(bytesOf(kit), earlier);
  EXPECT_EQ(folderNames(), (std::vector<std::string>{"kit.quorkit"}));
}
#else
// The file size limit makes the write fail part-way, as a full disk would.
TEST_F(KitFileTest, FailedSaveLeavesTheEarlierKit) {
  const fs::path kit = dir.file("kit.quorkit");
  save(kit);
  ASSERT_EQ(status(), kSaved);
  const std::vector<char> earlier = bytesOf(kit);
  // The kit must be larger than the limit set below, or the save would simply succeed.
  ASSERT_GT(earlier.size(), 65536u);
  storeParam(*engine, 0, 0.5f);

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default this signal ends the process. Ignored, it lets the write past the limit return an
  // error that the save can report.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit drops. The hard limit stays, so an unprivileged process may raise the soft
  // one again.
  small.rlim_cur = 65536;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  save(kit);
  // The limit and the signal handler belong to the whole process, so both are put back before
  // anything is checked.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_EQ(status(), kWriteFailed);
  EXPECT_EQ(bytesOf(kit), earlier);
  EXPECT_EQ(folderNames(), (std::vector<std::string>{"kit.quorkit"}));
  // A later save, with room again, goes through.
  save(kit);
  EXPECT_EQ(status(), kSaved);
  EXPECT_NE(bytesOf(kit), earlier);
}

TEST_F(KitFileTest, ReplacedKitKeepsItsPermissions) {
  const fs::path kit = dir.file("kit.quorkit");
  save(kit);
  fs::permissions(kit, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  save(kit);
  EXPECT_EQ(status(), kSaved);
  // perms::all covers the read, write and execute bits only, so set-id and sticky bits play no
  // part in the comparison.
  EXPECT_EQ(fs::status(kit).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}
#endif

}  // namespace
}  // namespace quor::testing
