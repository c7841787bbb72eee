/*
 * Maps a shared library into the process and hands out the addresses of its exported functions.
 * load runs the module's entry function once the file is mapped, and unload runs the exit function
 * before letting the file go, so both hooks are called while their code is present. A null handle_
 * means nothing is loaded, and symbol and unload test for it first. Objects obtained through
 * factory must be released before unload, because their code lives in the module.
 */
#include "host/module_loader.h"

#if defined(_WIN32)
#include "platform/text.h"
#include "platform/win32/win32_api.h"
#else
#include <dlfcn.h>
#endif

namespace quor::host {

namespace {

#if defined(_WIN32)
// A host path as Windows sees it: UTF-8 to UTF-16; a Unix path (as the
// tests pass under wine) goes through the Z: drive.
std::u16string toWindowsPath(const std::string& path) {
  std::string adjusted = path;
  // /tmp/a.vst3 becomes Z:/tmp/a.vst3 here and Z:\tmp\a.vst3 after the loop below.
  if (!adjusted.empty() && adjusted[0] == '/') adjusted = "Z:" + adjusted;
  for (char& c : adjusted) {
    if (c == '/') c = '\\';
  }
  return utf8ToUtf16(adjusted);
}
#endif

using EntryProc = bool (*)();
using LinuxEntryProc = bool (*)(void*);

}  // namespace

bool LoadedModule::load(const std::string& path) {
  // A second load replaces the first module, so addresses taken from the old one end here.
  unload();
#if defined(_WIN32)
  handle_ = win32::LoadLibraryW(toWindowsPath(path).c_str());
  if (!handle_) {
    error_ = "LoadLibraryW failed with error " + std::to_string(win32::GetLastError());
    return false;
  }
  // InitDll is optional: a module that does not export it still loads.
  if (auto init = reinterpret_cast<EntryProc>(symbol("InitDll")); init && !init()) {
    error_ = "InitDll returned false";
    unload();
    return false;
  }
#else
  handle_ = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!handle_) {
    // dlerror may return null, which must not reach std::string.
    const char* message = dlerror();
    error_ = message ? message : "dlopen failed";
    return false;
  }
  auto entry = reinterpret_cast<LinuxEntryProc>(symbol("ModuleEntry"));
  // Unlike InitDll on Windows, ModuleEntry is required, and it receives the dlopen handle.
  if (!entry || !entry(handle_)) {
    error_ = "ModuleEntry is missing or returned false";
    unload();
    return false;
  }
#endif
  return true;
}

void LoadedModule::unload() {
  if (!handle_) return;
#if defined(_WIN32)
  if (auto exitDll = reinterpret_cast<EntryProc>(symbol("ExitDll"))) exitDll();
  win32::FreeLibrary(handle_);
#else
  if (auto exitModule = reinterpret_cast<EntryProc>(symbol("ModuleExit"))) exitModule();
  dlclose(handle_);
#endif
  handle_ = nullptr;
}

void* LoadedModule::symbol(const char* name) const {
  if (!handle_) return nullptr;
#if defined(_WIN32)
  return win32::GetProcAddress(handle_, name);
#else
  return dlsym(handle_, name);
#endif
}

vst3::IPluginFactory* LoadedModule::factory() const {
  auto getFactory = reinterpret_cast<vst3::GetFactoryProc>(symbol("GetPluginFactory"));
  return getFactory ? getFactory() : nullptr;
}

std::string bundleBinaryPath(const std::string& bundleDirectory) {
#if defined(_WIN32)
  return bundleDirectory + "/Contents/x86_64-win/QuorSampler16.vst3";
#else
  return bundleDirectory + "/Contents/x86_64-linux/QuorSampler16.so";
#endif
}

}  // namespace quor::host
