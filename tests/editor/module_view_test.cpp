// The editor as a host reaches it: through the real module's factory and
// the controller's createView, with only the interface tables in hand.
#include "shell/module_fixture.h"

namespace quor::testing {
namespace {

using namespace vst3;

class ModuleViewTest : public ModuleTest {};

TEST_F(ModuleViewTest, CreateViewAnswersOnlyTheEditorName) {
  Ref<IEditController> controller(create<IEditController>(kIEditControllerIid));
  ASSERT_TRUE(controller);
  ASSERT_EQ(controller->initialize(nullptr), kResultOk);
  EXPECT_EQ(controller->createView("Editor"), nullptr);
  EXPECT_EQ(controller->createView("editor2"), nullptr);
  EXPECT_EQ(controller->createView(nullptr), nullptr);

  IPlugView* view = controller->createView("editor");
  ASSERT_NE(view, nullptr);
  ViewRect size{};
  ASSERT_EQ(view->getSize(&size), kResultOk);
  EXPECT_EQ(size.right, 1080);
  EXPECT_EQ(size.bottom, 760);
  EXPECT_EQ(view->isPlatformTypeSupported("no such platform"), kResultFalse);
  Ref<IPlugView> again(query<IPlugView>(view, kIPlugViewIid));
  EXPECT_EQ(again.get(), view);
  again.reset();

  // The host lets go of the instance first; the view keeps it alive.
  controller->terminate();
  controller.reset();
  ViewRect wanted{0, 0, 2000, 100};
  EXPECT_EQ(view->checkSizeConstraint(&wanted), kResultOk);
  EXPECT_EQ(wanted.right, 1620);
  EXPECT_EQ(wanted.bottom, 1140);
  EXPECT_EQ(view->release(), 0u);
}

}  // namespace
}  // namespace quor::testing
