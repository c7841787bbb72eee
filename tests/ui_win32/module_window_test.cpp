// The editor of the real module file, loaded as a host loads it: the window
// class belongs to the module and goes with it when the module unloads, so
// a module loaded again registers its own window procedure.
#include <gtest/gtest.h>

#include "host/module_loader.h"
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

}  // namespace
}  // namespace quor::testing
