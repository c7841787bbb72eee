// The editor of the real module file, loaded as a host loads it: the window
// class belongs to the module and goes with it when the module unloads, so
// a module loaded again registers its own window procedure.
#include <gtest/gtest.h>

#include "editor/layout.h"
#include "host/memory_stream.h"
#include "host/module_loader.h"
#include "shell/plug_view.h"
#include "shell/plugin_instance.h"
#include "vst3/ids.h"
#include "window_fixture.h"

namespace quor::testing {
namespace {

const char* iid(const vst3::Uid& id) { return reinterpret_cast<const char*>(id.bytes); }

win32::HINSTANCE loadedModuleHandle() {
  return static_cast<win32::HINSTANCE>(win32::GetModuleHandleW(u"QuorSampler16.vst3"));
}

bool classRegistered(win32::HINSTANCE module) {
  win32::WNDCLASSEXW info{};
  info.cbSize = sizeof(info);
  return win32::GetClassInfoExW(module, kEditorWindowClass, &info) != 0;
}

// Opens the editor of a fresh instance of the loaded module in the host
// window, paints it once and closes everything again.
void openAndCloseEditor(host::LoadedModule& module, HostWindow& host) {
  vst3::IPluginFactory* factory = module.factory();
  ASSERT_NE(factory, nullptr);
  void* obj = nullptr;
  ASSERT_EQ(factory->createInstance(iid(kPluginClassId), iid(vst3::kIEditControllerIid), &obj), vst3::kResultOk);
  auto* controller = static_cast<vst3::IEditController*>(obj);
  ASSERT_EQ(controller->initialize(nullptr), vst3::kResultOk);
  vst3::IPlugView* view = controller->createView("editor");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->isPlatformTypeSupported("HWND"), vst3::kResultTrue);
  ASSERT_EQ(view->attached(host.hwnd(), "HWND"), vst3::kResultOk);

  const win32::HWND child = win32::GetWindow(host.hwnd(), win32::GW_CHILD);
  ASSERT_NE(child, nullptr);
  char16_t name[64] = {};
  win32::GetClassNameW(child, name, 64);
  EXPECT_EQ(std::u16string(name), u"QuorSampler16_v03_View");
  EXPECT_EQ(win32::GetClassLongPtrW(child, win32::GCL_STYLE), win32::CS_DBLCLKS);
  EXPECT_TRUE(classRegistered(loadedModuleHandle()));
  win32::InvalidateRect(child, nullptr, 0);
  win32::UpdateWindow(child);  // one paint through the module's own procedure
  pumpFor(120);                // and a few timer ticks

  EXPECT_EQ(view->removed(), vst3::kResultOk);
  EXPECT_FALSE(win32::IsWindow(child));
  EXPECT_EQ(view->release(), 0u);
  controller->terminate();
  controller->release();
  factory->release();
}

TEST(ModuleWindow, TheWindowClassLeavesWithTheModule) {
  HostWindow host;
  host::LoadedModule module;
  ASSERT_TRUE(module.load(QUOR_MODULE_PATH)) << module.error();
  const win32::HINSTANCE first = loadedModuleHandle();
  ASSERT_NE(first, nullptr);
  openAndCloseEditor(module, host);
  EXPECT_TRUE(classRegistered(first));  // registered once, kept while loaded
  module.unload();
  EXPECT_EQ(loadedModuleHandle(), nullptr);
  EXPECT_FALSE(classRegistered(first));

  // Loaded again, the module registers the class with its new procedure.
  ASSERT_TRUE(module.load(QUOR_MODULE_PATH)) << module.error();
  openAndCloseEditor(module, host);
  module.unload();
  EXPECT_FALSE(classRegistered(first));
}

// The keys a host forwards to the real module's view undo and redo what was
// clicked in its window; the host's getState shows the exact state.
TEST(ModuleWindow, OnKeyDownUndoesAndRedoesThroughTheModulesView) {
  HostWindow host;
  host::LoadedModule module;
  ASSERT_TRUE(module.load(QUOR_MODULE_PATH)) << module.error();
  vst3::IPluginFactory* factory = module.factory();
  ASSERT_NE(factory, nullptr);
  void* obj = nullptr;
  ASSERT_EQ(factory->createInstance(iid(kPluginClassId), iid(vst3::kIComponentIid), &obj), vst3::kResultOk);
  auto* component = static_cast<vst3::IComponent*>(obj);
  ASSERT_EQ(component->initialize(nullptr), vst3::kResultOk);
  ASSERT_EQ(component->queryInterface(iid(vst3::kIEditControllerIid), &obj), vst3::kResultOk);
  auto* controller = static_cast<vst3::IEditController*>(obj);
  auto state = [&] {
    host::MemoryStream stream;
    EXPECT_EQ(component->getState(&stream), vst3::kResultOk);
    return stream.bytes();
  };
  vst3::IPlugView* view = controller->createView("editor");
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->attached(host.hwnd(), "HWND"), vst3::kResultOk);
  const win32::HWND child = win32::GetWindow(host.hwnd(), win32::GW_CHILD);
  ASSERT_NE(child, nullptr);

  const auto before = state();
  const Rect step = stepCellRect(12);
  const win32::LPARAM at = packPoint((step.left + step.right) / 2, (step.top + step.bottom) / 2);
  win32::PostMessageW(child, win32::WM_LBUTTONDOWN, 0, at);
  win32::PostMessageW(child, win32::WM_LBUTTONUP, 0, at);
  pumpMessages();
  const auto after = state();
  ASSERT_NE(after, before);

  EXPECT_EQ(view->onKeyDown(u'z', 0, kKeyCommand), vst3::kResultTrue);
  EXPECT_TRUE(state() == before);
  EXPECT_EQ(view->onKeyDown(u'Z', 0, kKeyCommand | kKeyShift), vst3::kResultTrue);
  EXPECT_TRUE(state() == after);
  EXPECT_EQ(view->onKeyDown(u'z', 0, kKeyCommand), vst3::kResultTrue);
  EXPECT_EQ(view->onKeyDown(u'y', 0, kKeyCommand), vst3::kResultTrue);
  EXPECT_TRUE(state() == after);
  EXPECT_EQ(view->onKeyDown(u'q', 0, kKeyCommand), vst3::kResultFalse) << "the host keeps its own keys";

  EXPECT_EQ(view->removed(), vst3::kResultOk);
  EXPECT_EQ(view->release(), 0u);
  controller->release();
  component->terminate();
  component->release();
  factory->release();
  module.unload();
}

}  // namespace
}  // namespace quor::testing
