// One plug-in instance opened the way a DAW opens it: module file, exported
// factory, the first "Audio Module Class", createInstance for IComponent,
// initialize, the controller found on the same object, a component handler,
// and the teardown in reverse order. For command-line programs and tests.
//
//   PluginSession s;
//   if (!s.open(resolveModulePath(path)) || !s.createInstance()) -> s.error()
//   s.restoreState(bytes) ... s.startProcessing(rate, block) ... process ...
//   s.close();   // also done by the destructor
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/component_handler.h"
#include "host/module_loader.h"
#include "vst3/interfaces.h"

namespace quor::host {

// Where a user's installation puts the bundle: the per-machine VST 3 folder
// on Windows, ~/.vst3 on Linux.
std::string installedBundlePath();

// The module file for a path that names either the file itself or a bundle folder.
std::string resolveModulePath(const std::string& path);

// The 32-hex text of a class id, the same on every platform.
std::string classIdText(const vst3::TUID cid);

class PluginSession {
 public:
  PluginSession() = default;
  PluginSession(const PluginSession&) = delete;
  PluginSession& operator=(const PluginSession&) = delete;
  ~PluginSession() { close(); }

  // Loads the module and picks its first audio module class.
  bool open(const std::string& modulePath);
  // createInstance, initialize, controller, component handler, bus activation.
  bool createInstance();
  // setState on the component from the bytes, then setComponentState on the
  // controller, as a DAW restores a project.
  bool restoreState(std::vector<std::uint8_t> bytes);
  // The same from a stream that can seek back to its start (a kit file).
  bool restoreState(vst3::IBStream& stream);
  // getState of the component.
  bool saveState(std::vector<std::uint8_t>& bytes);
  // setupProcessing (offline, 32-bit), setActive, setProcessing.
  bool startProcessing(double sampleRate, std::int32_t maxBlock);
  void stopProcessing();
  // Everything in reverse order; safe to call more than once.
  void close();

  const std::string& error() const { return error_; }
  vst3::IPluginFactory* factory() const { return factory_; }
  vst3::IPluginFactory2* factory2() const { return factory2_; }
  vst3::IPluginFactory3* factory3() const { return factory3_; }
  int classIndex() const { return classIndex_; }
  const vst3::TUID& classId() const { return classId_; }
  vst3::IComponent* component() const { return component_; }
  vst3::IEditController* controller() const { return controller_; }
  vst3::IAudioProcessor* processor() const { return processor_; }

 private:
  bool fail(std::string text);

  LoadedModule module_;
  vst3::IPluginFactory* factory_ = nullptr;
  vst3::IPluginFactory2* factory2_ = nullptr;
  vst3::IPluginFactory3* factory3_ = nullptr;
  int classIndex_ = -1;
  vst3::TUID classId_{};
  vst3::IComponent* component_ = nullptr;
  vst3::IEditController* controller_ = nullptr;
  vst3::IAudioProcessor* processor_ = nullptr;
  RecordingHandler handler_{true};
  bool initialized_ = false;
  bool handlerSet_ = false;
  bool active_ = false;
  bool processing_ = false;
  std::string error_;
};

}  // namespace quor::host
