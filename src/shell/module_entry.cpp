// The module's exports and, on Windows, its DLL entry point. Only the three
// factory functions are exported (see exports.def and exports.map).
#include "engine/default_kit.h"
#include "shell/factory.h"
#include "shell/module_handle.h"
#include "ui/os_platform.h"

#if defined(_WIN32)
#include "platform/win32/win32_api.h"

extern "C" {

__declspec(dllexport) vst3::IPluginFactory* GetPluginFactory() {
  // The editor and its window services join before the first instance.
  quor::registerEditorPlatform(quor::osEditorPlatform());
  return quor::createPluginFactory();
}
__declspec(dllexport) bool InitDll() { return true; }
__declspec(dllexport) bool ExitDll() {
  quor::releaseDefaultKit();
  return true;
}

win32::BOOL __stdcall DllMain(win32::HINSTANCE instance, win32::DWORD reason, win32::LPVOID) {
  if (reason == win32::DLL_PROCESS_ATTACH) {
    quor::setModuleHandle(instance);
    win32::DisableThreadLibraryCalls(instance);
  } else if (reason == win32::DLL_PROCESS_DETACH) {
    win32::UnregisterClassW(u"QuorSampler16_v03_View", instance);
  }
  return 1;
}

}  // extern "C"

#else

extern "C" {

__attribute__((visibility("default"))) vst3::IPluginFactory* GetPluginFactory() {
  // The editor and its window services join before the first instance.
  quor::registerEditorPlatform(quor::osEditorPlatform());
  return quor::createPluginFactory();
}
// The Linux counterparts of InitDll and ExitDll.
__attribute__((visibility("default"))) bool ModuleEntry(void*) { return true; }
__attribute__((visibility("default"))) bool ModuleExit() {
  quor::releaseDefaultKit();
  return true;
}

}  // extern "C"

#endif
