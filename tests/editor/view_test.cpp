// The view as a host drives it: identity, sizes, attaching and teardown.
#include <cstring>

#include "editor_fixture.h"

namespace quor::testing {
namespace {

using namespace vst3;

TEST_F(EditorTest, CreateViewTakesOnlyTheExactName) {
  EXPECT_EQ(instance->createView("Editor"), nullptr);
  EXPECT_EQ(instance->createView("editor "), nullptr);
  EXPECT_EQ(instance->createView(nullptr), nullptr);
  const int before = instance->refCount.load();
  IPlugView* second = instance->createView("editor");
  ASSERT_TRUE(second);
  EXPECT_EQ(instance->refCount.load(), before + 1);
  EXPECT_EQ(second->release(), 0u);
  EXPECT_EQ(instance->refCount.load(), before);
}

TEST_F(EditorTest, SizesFollowTheClampAndAspectRules) {
  ViewRect r{};
  ASSERT_EQ(view->getSize(&r), kResultOk);
  EXPECT_EQ(r.right, 1080);
  EXPECT_EQ(r.bottom, 760);
  EXPECT_EQ(view->getSize(nullptr), kInvalidArgument);
  EXPECT_EQ(view->onSize(nullptr), kInvalidArgument);
  EXPECT_EQ(view->checkSizeConstraint(nullptr), kInvalidArgument);

  r = {0, 0, 100, 5000};
  ASSERT_EQ(view->onSize(&r), kResultOk);
  EXPECT_EQ(view->width, 648);
  EXPECT_EQ(view->height, 1140);

  struct Case {
    ViewRect in, out;
  } cases[] = {
      {{10, 20, 1000, 30}, {10, 20, 1000, 716}},
      {{0, 0, 3000, 0}, {0, 0, 1620, 1140}},
      {{0, 0, 10, 10}, {0, 0, 648, 456}},
      {{0, 0, 2000, 100}, {0, 0, 1620, 1140}},
  };
  for (auto& c : cases) {
    ViewRect io = c.in;
    ASSERT_EQ(view->checkSizeConstraint(&io), kResultOk);
    EXPECT_EQ(io.left, c.out.left);
    EXPECT_EQ(io.top, c.out.top);
    EXPECT_EQ(io.right, c.out.right);
    EXPECT_EQ(io.bottom, c.out.bottom);
  }
  EXPECT_EQ(view->canResize(), kResultTrue);
}

}  // namespace
}  // namespace quor::testing
