// Files dropped onto the editor window: a WM_DROPFILES with an HDROP built
// the way the shell builds one (a DROPFILES block in movable global memory,
// wide paths, double zero at the end).
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/audio_files.h"
#include "support/temp_dir.h"
#include "window_fixture.h"

namespace quor::testing {
namespace {

// Global memory the shell hands over with WM_DROPFILES; the receiver frees
// it with DragFinish.
win32::HDROP makeDrop(win32::POINT at, const std::vector<std::u16string>& paths) {
  std::size_t units = 1;
  for (const auto& path : paths) units += path.size() + 1;
  const std::size_t bytes = sizeof(win32::DROPFILES) + units * sizeof(char16_t);
  win32::HGLOBAL memory = win32::GlobalAlloc(win32::GMEM_MOVEABLE | win32::GMEM_ZEROINIT, bytes);
  if (!memory) return nullptr;
  auto* block = static_cast<unsigned char*>(win32::GlobalLock(memory));
  win32::DROPFILES header{};
  header.pFiles = sizeof(win32::DROPFILES);
  header.pt = at;
  header.fNC = 0;
  header.fWide = 1;
  std::memcpy(block, &header, sizeof header);
  auto* text = reinterpret_cast<char16_t*>(block + sizeof header);
  for (const auto& path : paths) {
    std::memcpy(text, path.c_str(), (path.size() + 1) * sizeof(char16_t));
    text += path.size() + 1;
  }
  win32::GlobalUnlock(memory);
  return memory;
}

class Drop : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (HasFatalFailure()) return;
    std::vector<std::int16_t> hit(4800);
    for (std::size_t i = 0; i < hit.size(); ++i) hit[i] = static_cast<std::int16_t>(i % 100 < 50 ? 12000 : -12000);
    for (const char* name : {"kick one.wav", "snare \xC3\xA9t\xC3\xA9.wav", "hat.wav"}) {
      const auto path = dir.file(name);
      const audiofiles::Bytes wav = audiofiles::makeWav16(1, 48000, hit);
      std::ofstream file(path, std::ios::binary);  // a wide path: the name is not in the ANSI code page
      file.write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
      ASSERT_TRUE(file.good());
      paths.push_back(path.u16string());
    }
    for (int pad = 0; pad < kNumPads; ++pad) before[pad] = engine->sampleSlots[pad].load();
  }

  void drop(int x, int y, const std::vector<std::u16string>& files) {
    win32::HDROP handle = makeDrop({x, y}, files);
    ASSERT_NE(handle, nullptr);
    post(win32::WM_DROPFILES, reinterpret_cast<win32::WPARAM>(handle), 0);
  }

  std::string nameOf(int pad) const {
    const Sample* sample = engine->sampleSlots[pad].load();
    return sample ? sample->name : "";
  }

  test::TempDir dir;
  std::vector<std::u16string> paths;
  Sample* before[kNumPads] = {};
};

TEST_F(Drop, ThreeFilesOntoPad15LoadPads15And16) {
  vst3::ViewRect small{0, 0, 864, 608};  // 80 %: the drop point is mapped too
  plugView->onSize(&small);
  attach();
  // Pad 15 (index 14): (156, 253) to (216, 293) in design units.
  drop(186 * 864 / 1080, 273 * 608 / 760, paths);
  EXPECT_EQ(view->selectedPad, 14);
  EXPECT_NE(engine->sampleSlots[14].load(), before[14]);
  EXPECT_NE(engine->sampleSlots[15].load(), before[15]);
  EXPECT_EQ(nameOf(14), "kick one.wav");
  EXPECT_EQ(nameOf(15), "snare \xC3\xA9t\xC3\xA9.wav");  // UTF-16 path, UTF-8 name
  for (int pad = 0; pad < 14; ++pad) EXPECT_EQ(engine->sampleSlots[pad].load(), before[pad]) << pad;
  EXPECT_EQ(std::string(view->statusText).rfind("Loaded pad 16: ", 0), 0u) << view->statusText;
  EXPECT_FALSE(takeCalls().empty());  // the host heard of the change
}

TEST_F(Drop, OutsideTheTilesTheSelectedPadTakesTheFirstFile) {
  attach();
  view->selectedPad = 15;
  drop(150, 333, {paths[2], paths[0]});  // the sample overview: no tile
  EXPECT_EQ(view->selectedPad, 15);
  EXPECT_EQ(nameOf(15), "hat.wav");
  for (int pad = 0; pad < 15; ++pad) EXPECT_EQ(engine->sampleSlots[pad].load(), before[pad]) << pad;
}

TEST_F(Drop, NoFilesOnlySelectsThePad) {
  attach();
  drop(56, 135, {});  // pad 1
  EXPECT_EQ(view->selectedPad, 0);
  for (int pad = 0; pad < kNumPads; ++pad) EXPECT_EQ(engine->sampleSlots[pad].load(), before[pad]) << pad;
}

}  // namespace
}  // namespace quor::testing
