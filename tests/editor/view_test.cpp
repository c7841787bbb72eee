// The view as a host drives it: identity, sizes, attaching, the timer and
// teardown, with the hold on the instance.
#include <cstring>
#include <limits>

#include "editor/commands.h"
#include "editor_fixture.h"

namespace quor::testing {
namespace {

using namespace vst3;

// The name must match in case and length: a capital, a trailing space, a prefix and null all give
// no view.
TEST_F(EditorTest, CreateViewTakesOnlyTheExactName) {
  EXPECT_EQ(instance->createView("Editor"), nullptr);
  EXPECT_EQ(instance->createView("editor "), nullptr);
  EXPECT_EQ(instance->createView("edit"), nullptr);
  EXPECT_EQ(instance->createView(nullptr), nullptr);
  const int before = instance->refCount.load();
  IPlugView* second = instance->createView("editor");
  ASSERT_TRUE(second);
  EXPECT_NE(second, plugView) << "every call makes a new view";
  // A view holds one reference to its instance from creation until its own last release.
  EXPECT_EQ(instance->refCount.load(), before + 1);
  EXPECT_EQ(second->release(), 0u);
  EXPECT_EQ(instance->refCount.load(), before);
}

TEST_F(EditorTest, FreshViewStartsFromTheInitialContext) {
  EXPECT_EQ(static_cast<PlugView*>(plugView)->refCount.load(), 1);
  // The view works on the instance's own engine and session, not on copies, so edits and host
  // changes meet in the same data.
  EXPECT_EQ(view->engine, instance->engine);
  EXPECT_EQ(view->session, &instance->session);
  EXPECT_EQ(view->window, nullptr);
  EXPECT_EQ(static_cast<PlugView*>(plugView)->frame, nullptr);
  EXPECT_EQ(view->selectedPad, 0);
  EXPECT_EQ(view->selectedStep, 0);
  EXPECT_EQ(view->dragKnob, -1);
  EXPECT_EQ(view->editMode, kEditPadBase);
  EXPECT_EQ(view->clipboardValid, 0);
  EXPECT_EQ(status(), "Ready. Play MIDI notes 36-51, or click a pad.");
}

TEST_F(EditorTest, QueryInterfaceOffersOnlyTheViewAndFUnknown) {
  // A non-null start value makes the nullptr checks meaningful: a refused query has to clear the
  // output itself.
  void* obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(plugView->queryInterface(reinterpret_cast<const char*>(kIPlugViewIid.bytes), nullptr), kInvalidArgument);
  EXPECT_EQ(plugView->queryInterface(nullptr, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(plugView->queryInterface(reinterpret_cast<const char*>(kIBStreamIid.bytes), &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  for (const Uid* iid : {&kIPlugViewIid, &kFUnknownIid}) {
    ASSERT_EQ(plugView->queryInterface(reinterpret_cast<const char*>(iid->bytes), &obj), kResultOk);
    EXPECT_EQ(obj, plugView);
    // A successful query adds a reference for the caller. Giving it back leaves 1, the reference
    // the test already held.
    EXPECT_EQ(plugView->release(), 1u);
  }
  EXPECT_EQ(plugView->addRef(), 2u);
  EXPECT_EQ(plugView->release(), 1u);
}

TEST_F(EditorTest, PlatformTypeIsComparedExactly) {
  EXPECT_EQ(plugView->isPlatformTypeSupported("HWND"), kResultTrue);
  EXPECT_EQ(plugView->isPlatformTypeSupported("hwnd"), kResultFalse);
  EXPECT_EQ(plugView->isPlatformTypeSupported("HWND "), kResultFalse);
  EXPECT_EQ(plugView->isPlatformTypeSupported(nullptr), kResultFalse);
  EXPECT_EQ(plugView->attached(&parentToken, "hwnd"), kResultFalse);
  EXPECT_EQ(plugView->attached(nullptr, "HWND"), kResultFalse);
  EXPECT_EQ(plugView->attached(&parentToken, nullptr), kResultFalse);
  // attached() applies the same exact comparison and also needs a parent; each refusal comes
  // before a window is created.
  EXPECT_EQ(platform->created, 0);
}

// Two rules are at work. onSize clamps width to 648..1620 and height to 456..1140 independently,
// while checkSizeConstraint clamps the width and derives the height from it in the ratio 1080:760.
TEST_F(EditorTest, SizesFollowTheClampAndAspectRules) {
  ViewRect r{};
  ASSERT_EQ(plugView->getSize(&r), kResultOk);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 1080);
  EXPECT_EQ(r.bottom, 760);
  EXPECT_EQ(plugView->getSize(nullptr), kInvalidArgument);
  EXPECT_EQ(plugView->onSize(nullptr), kInvalidArgument);
  EXPECT_EQ(plugView->checkSizeConstraint(nullptr), kInvalidArgument);

  constexpr int32 kLow = std::numeric_limits<int32>::min();
  constexpr int32 kHigh = std::numeric_limits<int32>::max();
  struct SizeCase {
    ViewRect in;
    int width, height;
  } sizes[] = {
      {{0, 0, 100, 5000}, 648, 1140},
      {{50, 40, 1130, 800}, 1080, 760},
      // Spans beyond the 32-bit range are clamped as the spans they are.
      {{kLow, kLow, kHigh, kHigh}, 1620, 1140},
      {{kHigh, kHigh, kLow, kLow}, 648, 456},
  };
  // No window is attached here; the view still records its size, which a later attach uses.
  for (SizeCase& c : sizes) {
    ASSERT_EQ(plugView->onSize(&c.in), kResultOk);
    EXPECT_EQ(view->width, c.width);
    EXPECT_EQ(view->height, c.height);
  }

  // Left and top stay put and the given height is ignored. In the first case the width is 990, so
  // the height is 990 * 760 / 1080 = 696.67, cut to 696, and bottom becomes 20 + 696 = 716. In the
  // last case the minimum size would push right and bottom past the 32-bit maximum, so they stop
  // there.
  struct Case {
    ViewRect in, out;
  } cases[] = {
      {{10, 20, 1000, 30}, {10, 20, 1000, 716}},
      {{0, 0, 3000, 0}, {0, 0, 1620, 1140}},
      {{0, 0, 10, 10}, {0, 0, 648, 456}},
      {{0, 0, 2000, 100}, {0, 0, 1620, 1140}},
      {{kLow, 0, kHigh, 0}, {kLow, 0, kLow + 1620, 1140}},
      {{kHigh - 100, kHigh - 100, kHigh, kHigh}, {kHigh - 100, kHigh - 100, kHigh, kHigh}},
  };
  for (auto& c : cases) {
    ViewRect io = c.in;
    ASSERT_EQ(plugView->checkSizeConstraint(&io), kResultOk);
    EXPECT_EQ(io.left, c.out.left);
    EXPECT_EQ(io.top, c.out.top);
    EXPECT_EQ(io.right, c.out.right);
    EXPECT_EQ(io.bottom, c.out.bottom);
  }
  EXPECT_EQ(plugView->canResize(), kResultTrue);
  EXPECT_EQ(plugView->onFocus(1), kResultOk);
  // Wheel and plain keys are declined, which leaves them to the host.
  EXPECT_EQ(plugView->onWheel(1.0f), kResultFalse);
  EXPECT_EQ(plugView->onKeyDown(u'a', 0, 0), kResultFalse);
  EXPECT_EQ(plugView->onKeyUp(u'a', 0, 0), kResultFalse);
}

TEST_F(EditorTest, AttachMakesOneWindowOfTheCurrentSizeAndResizesIt) {
  // Resized while detached, so the window must take its size from the view and not from the 1080
  // by 760 default.
  resize(864, 608);
  attach();
  ASSERT_TRUE(window());
  EXPECT_EQ(window()->parent, &parentToken);
  EXPECT_EQ(window()->width, 864);
  EXPECT_EQ(window()->height, 608);
  EXPECT_EQ(plugView->attached(&parentToken, "HWND"), kResultFalse) << "a second attach keeps the first window";
  EXPECT_EQ(platform->created, 1);

  resize(1350, 950);
  EXPECT_EQ(window()->width, 1350);
  EXPECT_EQ(window()->height, 950);

  EXPECT_EQ(plugView->removed(), kResultOk);
  EXPECT_EQ(view->window, nullptr);
  EXPECT_EQ(platform->destroyed, 1);
  // A repeated removal succeeds but destroys nothing, so the count stays at 1.
  EXPECT_EQ(plugView->removed(), kResultOk);
  EXPECT_EQ(platform->destroyed, 1);
}

TEST_F(EditorTest, FailedWindowLeavesTheViewDetachedAndUsable) {
  platform->failCreate = true;
  EXPECT_EQ(plugView->attached(&parentToken, "HWND"), kResultFalse);
  EXPECT_EQ(view->window, nullptr);
  platform->failCreate = false;
  // A failed creation must leave the window pointer null, because attached() refuses a view that
  // already has a window.
  attach();
  EXPECT_TRUE(window());
}

// Selection, mode, clipboard and status belong to the view rather than to its window, so they
// outlast the window's destruction.
TEST_F(EditorTest, ContextSurvivesDetachAndAttach) {
  attach();
  view->selectedPad = 6;
  view->selectedStep = 33;
  view->editMode = kEditStepLocks;
  // 5 sets bits 0 and 2. COPY reads the selected cell, so pad and step are chosen before the
  // press.
  cell(6, 33).lockMask.store(5);
  press(ButtonId::kCopy);
  setStatusText(*view, "kept");
  ASSERT_EQ(plugView->removed(), kResultOk);
  attach();
  EXPECT_EQ(view->selectedPad, 6);
  EXPECT_EQ(view->selectedStep, 33);
  EXPECT_EQ(view->editMode, kEditStepLocks);
  EXPECT_EQ(view->clipboardValid, 1);
  EXPECT_EQ(view->stepClipboard.lockMask, 5u);
  EXPECT_EQ(status(), "kept");
}

TEST_F(EditorTest, TimerCountsFlashesDownAndRepaints) {
  attach();
  // Flash counters are ticks left: after one timer call 5 becomes 4 and 1 becomes 0, and the
  // second call must leave that 0 alone.
  engine->padFlash[0].store(5);
  engine->padFlash[3].store(1);
  const int before = window()->invalidations;
  onEditorTimer(*view);
  EXPECT_EQ(engine->padFlash[0].load(), 4);
  EXPECT_EQ(engine->padFlash[3].load(), 0);
  onEditorTimer(*view);
  EXPECT_EQ(engine->padFlash[3].load(), 0) << "never below zero";
  EXPECT_EQ(window()->invalidations, before + 2);
}

TEST_F(EditorTest, FrameIsCountedWhileSet) {
  RecordingFrame first;
  RecordingFrame second;
  EXPECT_EQ(plugView->setFrame(&first), kResultOk);
  // A frame starts with a count of 1, its creator's. setFrame adds one for the view and gives back
  // the reference to the frame it replaces.
  EXPECT_EQ(first.refCount, 2);
  EXPECT_EQ(plugView->setFrame(&second), kResultOk);
  EXPECT_EQ(first.refCount, 1);
  EXPECT_EQ(second.refCount, 2);
  EXPECT_EQ(plugView->setFrame(nullptr), kResultOk);
  EXPECT_EQ(second.refCount, 1);
  plugView->setFrame(&second);
  plugView->release();
  // The release above was the last one, so neither pointer to the view may be used again.
  plugView = nullptr;
  view = nullptr;
  EXPECT_EQ(second.refCount, 1) << "the last release lets the frame go";
}

// Removing the view in the middle of a drag closes the host gesture where
// one was opened, and always lets the capture go.
TEST_F(EditorTest, RemovedDuringADragEndsIt) {
  // Knob 24 is a master knob and cannot be locked, so it opens a host gesture even in step lock
  // mode. Knob 0 opens one in base mode, but in step lock mode it edits the step's lock, which is
  // no host parameter.
  struct Case {
    int knob;
    std::uint8_t mode;
    bool gesture;
  } cases[] = {{24, kEditStepLocks, true}, {0, kEditPadBase, true}, {0, kEditStepLocks, false}};
  for (const Case& c : cases) {
    // The same view is attached again for each case, after the previous case removed it.
    attach();
    view->editMode = c.mode;
    pressIn(knobRect(c.knob));
    ASSERT_EQ(view->dragKnob, c.knob);
    EXPECT_TRUE(window()->captured);
    // Drops the calls made by the press, so only those caused by the removal are compared.
    takeCalls();
    const int releases = platform->releases;
    ASSERT_EQ(plugView->removed(), kResultOk);
    EXPECT_EQ(view->dragKnob, -1);
    EXPECT_EQ(platform->releases, releases + 1);
    // Pad knobs use their index as the parameter id with pad 1 selected; master knobs are offset,
    // so knob 24 gives 424 + 24 = 448.
    const ParamId id = c.knob < 24 ? static_cast<ParamId>(c.knob) : static_cast<ParamId>(424 + c.knob);
    std::vector<std::string> expected;
    if (c.gesture) expected.push_back("end " + std::to_string(id));
    expected.push_back("dirty 1");
    EXPECT_EQ(takeCalls(), expected) << "knob " << c.knob;
  }
}

TEST_F(EditorTest, ViewOutlivesTheHostsReleaseOfTheInstance) {
  attach();
  instance->terminate();
  // Of the two references, the host's is gone and the view's remains, which keeps the engine alive
  // for the press below.
  EXPECT_EQ(instance->release(), 1u) << "the view still holds the instance";
  instance = nullptr;
  // Still usable: paint-free operations on the shared engine.
  press(ButtonId::kAudition);
  EXPECT_EQ(engine->auditionRequests[0].load(), 1);
  // Ends the view and with it the last hold on the instance; the window has to be destroyed on the
  // way, as no removed() call came first.
  plugView->release();
  plugView = nullptr;
  view = nullptr;
  EXPECT_EQ(platform->destroyed, 1) << "the last release detaches the view first";
}

}  // namespace
}  // namespace quor::testing
