// Loads a module file and reaches its factory through the exported
// functions, as a host does: LoadLibraryW / InitDll on Windows,
// dlopen / ModuleEntry on Linux.
// [ui-thread] Load, factory access and unload all happen on the thread a host
// loads modules on; the module stays loaded as long as the LoadedModule lives.
#pragma once
#include <string>

#include "vst3/interfaces.h"

namespace quor::host {

class LoadedModule {
 public:
  LoadedModule() = default;
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;
  ~LoadedModule() { unload(); }

  // Loads the file (an 8-bit/UTF-8 path); false with an error text on failure.
  bool load(const std::string& path);
  void unload();
  bool loaded() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }

  // The address of an exported function, or null.
  void* symbol(const char* name) const;
  // A new factory reference from GetPluginFactory, or null.
  vst3::IPluginFactory* factory() const;

 private:
  void* handle_ = nullptr;
  std::string error_;
};

// The bundle's binary for this platform: <bundle>/Contents/<arch>/<name>.
std::string bundleBinaryPath(const std::string& bundleDirectory);

}  // namespace quor::host
