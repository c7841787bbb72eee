// Files dragged from a file manager onto the editor's window (the test
// plays the file manager's side of XDND).
#include "x11_fixture.h"

#include <string>
#include <vector>

#include "host/wav_writer.h"
#include "samples/sample.h"
#include "support/temp_dir.h"
#include "xdnd_source.h"

namespace quor::testing {
namespace {

// Plays a file manager's XDND drag onto the attached editor and checks what lands in the engine's
// sample slots. A test writes small WAV files into its temporary folder, spells the text/uri-list
// by hand and passes it to an XdndSource, whose callback lets the editor run and answer between
// steps. The outcome holds the editor's status and finished answers, and slotName then tells which
// file a slot took. Slots and selectedPad count from 0, while the test names count pads from 1.
std::string slotName(Engine& engine, int pad) {
  Sample* sample = engine.sampleSlots[pad].load();
  return sample ? std::string(sample->name) : std::string("(empty)");
}

// A short stereo click, written as a float WAV.
void writeWav(const std::filesystem::path& path) {
  // 4800 frames of two interleaved samples make 0.1 s at 48000 Hz, so the writer gets size / 2 as
  // its frame count.
  std::vector<float> frames(2 * 4800, 0.0f);
  frames[0] = frames[1] = 0.9f;
  ASSERT_TRUE(host::writeWavFloatStereo(path.string(), frames.data(), frames.size() / 2, 48000));
}

class X11DropTest : public X11EditorTest {
 protected:
  void SetUp() override {
    X11EditorTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it must be
    // asked for here before attaching.
    if (IsSkipped() || HasFatalFailure()) return;
    attach();
  }
  XdndSource::Outcome dropAt(double x, double y, const std::string& list,
                             const std::vector<std::string>& types = {"text/uri-list"}) {
    XdndSource source(host.display());
    return source.drop(child(), pixelX(x), pixelY(y), list, [this] { settle(20ms); }, types);
  }
  test::TempDir dir;
};

TEST_F(X11DropTest, ThreeFilesOntoPad15LoadPads15And16) {
  const auto a = dir.path() / "kick 01.wav";  // the URI spells the blank as %20
  const auto b = dir.path() / "snare.wav";
  const auto c = dir.path() / "hat.wav";
  for (const auto& path : {a, b, c}) writeWav(path);
  const std::string list = "file://" + dir.path().string() + "/kick%2001.wav\r\nfile://" + b.string() +
                           "\r\nfile://localhost" + c.string() + "\r\n";
  // Files fill the pads upward from the tile under the pointer: slot 14 takes the first, slot 15
  // the second, and hat.wav finds no pad left. Slot 13 is compared to show that the pad before the
  // tile stays as it was.
  const std::string pad14Before = slotName(*engine, 13);
  const Rect pad15 = padTileRect(14);
  const auto outcome = dropAt(pad15.left + 10, pad15.top + 10, list);
  EXPECT_TRUE(outcome.status);
  EXPECT_TRUE(outcome.accepted);
  EXPECT_EQ(outcome.statusAction, XInternAtom(host.display(), "XdndActionCopy", False));
  EXPECT_EQ(outcome.requests, 1);
  EXPECT_TRUE(outcome.finished);
  EXPECT_TRUE(outcome.finishedAccepted);
  EXPECT_EQ(slotName(*engine, 14), "kick 01.wav");
  EXPECT_EQ(slotName(*engine, 15), "snare.wav");
  EXPECT_EQ(slotName(*engine, 13), pad14Before);
  EXPECT_EQ(view->selectedPad, 14);
}

TEST_F(X11DropTest, ADropBesideThePadsGoesToTheSelectedPad) {
  const auto a = dir.path() / "one.wav";
  writeWav(a);
  // A pad other than the initial 0, so a load into slot 6 can only come from the selection.
  view->selectedPad = 6;
  // The knob panel's heading: no pad tile there.
  const auto outcome = dropAt(700, 100, "file://" + a.string() + "\r\n");
  EXPECT_TRUE(outcome.finishedAccepted);
  EXPECT_EQ(slotName(*engine, 6), "one.wav");
  EXPECT_EQ(view->selectedPad, 6);
}

TEST_F(X11DropTest, WithoutAUriListTheDropIsRefusedAndNothingChanges) {
  const std::string before = slotName(*engine, 0);
  const auto outcome = dropAt(40, 130, "hello", {"text/plain", "UTF8_STRING"});
  // A refusal is still answered with a status, and the data is never requested.
  EXPECT_TRUE(outcome.status);
  EXPECT_FALSE(outcome.accepted);
  EXPECT_EQ(outcome.requests, 0);
  EXPECT_EQ(slotName(*engine, 0), before);
}

TEST_F(X11DropTest, TheTypeListPropertyIsReadWhenMoreThanThreeTypesAreOffered) {
  const auto a = dir.path() / "many.wav";
  writeWav(a);
  // An XdndEnter message has room for three types, and longer offers go into a property on the
  // source's window. The URI list is fourth of five here, so it is found only by reading that
  // property.
  const auto outcome = dropAt(40, 130, "file://" + a.string() + "\r\n",
                              {"text/plain", "UTF8_STRING", "STRING", "text/uri-list", "x-special/gnome-copied-files"});
  EXPECT_TRUE(outcome.accepted);
  EXPECT_TRUE(outcome.finishedAccepted);
  EXPECT_EQ(slotName(*engine, 0), "many.wav");
}

TEST_F(X11DropTest, AListWithoutLocalFilesFinishesUnaccepted) {
  const std::string before = slotName(*engine, 0);
  // The status depends on the offered types, before the data is fetched. That these entries are a
  // web address and a file on another machine shows only afterwards, so the finished message
  // carries the refusal.
  const auto outcome = dropAt(40, 130, "http://example.com/a.wav\r\nfile://elsewhere/tmp/b.wav\r\n");
  EXPECT_TRUE(outcome.accepted);  // the type was fine
  EXPECT_TRUE(outcome.finished);
  EXPECT_FALSE(outcome.finishedAccepted);
  EXPECT_EQ(slotName(*engine, 0), before);
}

TEST_F(X11DropTest, AFileManagerFindsTheEditorThroughTheHostWindowsProxy) {
  // Sources look at top-level windows only: the host's window forwards.
  XdndSource source(host.display());
  EXPECT_EQ(source.awareWindowFor(host.parentWindow()), child());
  const auto a = dir.path() / "proxied.wav";
  writeWav(a);
  const Rect pad2 = padTileRect(1);
  const auto outcome = source.dropOnTopLevel(host.parentWindow(), pixelX(pad2.left + 10), pixelY(pad2.top + 10),
                                             "file://" + a.string() + "\r\n", [this] { settle(20ms); });
  EXPECT_TRUE(outcome.accepted);
  EXPECT_EQ(outcome.statusTarget, host.parentWindow());  // answers name the window the source talks to
  EXPECT_TRUE(outcome.finishedAccepted);
  EXPECT_EQ(outcome.finishedTarget, host.parentWindow());
  EXPECT_EQ(slotName(*engine, 1), "proxied.wav");
  // Detaching takes the proxy away again.
  host.detach(plugView);
  // With the editor gone neither the host's window nor a proxy takes drops, which the source
  // reports as 0.
  EXPECT_EQ(source.awareWindowFor(host.parentWindow()), 0u);
}

// With Shift held the dropped files become the pad's layers, ordered by
// name; a right-click on a layer in the waveform takes it out, and the
// CHOKE button cycles the pad's group; each one undo entry.
TEST_F(X11DropTest, ShiftDropMakesLayersAndTheWaveformRemovesOne) {
  const auto hard = dir.path() / "b-hard.wav";
  const auto soft = dir.path() / "a-soft.wav";
  for (const auto& path : {hard, soft}) writeWav(path);
  const std::size_t entries = undoCount(instance->session);
  const Rect pad4 = padTileRect(3);
  // Shift goes down before the drop starts and comes up only after it has finished, so it is held
  // when the files are taken.
  shift(true);
  settle(20ms);
  const auto outcome = dropAt(pad4.left + 10, pad4.top + 10, "file://" + hard.string() + "\r\nfile://" + soft.string() + "\r\n");
  shift(false);
  settle(20ms);
  EXPECT_TRUE(outcome.finishedAccepted);
  const Sample* pad = engine->sampleSlots[3].load();
  ASSERT_NE(pad, nullptr);
  ASSERT_EQ(layerCountOf(*pad), 2);
  EXPECT_STREQ(layerSample(*pad, 0)->name, "a-soft.wav");
  EXPECT_STREQ(layerSample(*pad, 1)->name, "b-hard.wav");
  EXPECT_EQ(layerHigh(*pad, 0), 63);
  EXPECT_EQ(view->selectedPad, 3);
  EXPECT_EQ(undoCount(instance->session), entries + 1);

  const Rect second = waveformLayerRect(1, 2);
  click(second.left + 20, second.top + 20, Button3);
  // The slot is loaded again because an edit may put another Sample there; the pointer from before
  // the click must not be relied on.
  pad = engine->sampleSlots[3].load();
  EXPECT_EQ(layerCountOf(*pad), 1);
  EXPECT_STREQ(pad->name, "a-soft.wav");
  EXPECT_EQ(undoCount(instance->session), entries + 2);

  const Rect choke = buttonLayout(ButtonId::kChoke).rect;
  click(choke.left + 10, choke.top + 8);
  EXPECT_EQ(toPlain(padChokeParamId(3), loadParam(*engine, padChokeParamId(3))), 1.0f);
  EXPECT_EQ(undoCount(instance->session), entries + 3);
}

// Built on X11EditorTest because X11DropTest attaches in SetUp, and here the parent must carry
// XdndAware before the editor arrives.
TEST_F(X11EditorTest, AHostThatTakesDropsItselfKeepsThem) {
  const Atom aware = XInternAtom(host.display(), "XdndAware", False);
  const Atom version = 5;
  XChangeProperty(host.display(), host.parentWindow(), aware, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&version), 1);
  // The view has an X connection of its own, so the server must have handled the property before
  // attach looks at the parent.
  host.sync();
  attach();
  XdndSource source(host.display());
  EXPECT_EQ(source.awareWindowFor(host.parentWindow()), host.parentWindow());
}

}  // namespace
}  // namespace quor::testing
