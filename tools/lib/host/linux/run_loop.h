// A host's user-interface run loop for Linux views: the IRunLoop a host
// hands out on its IPlugFrame, dispatching registered descriptors (poll) and
// timers on the thread that drives it.
//
// Scenario: a test (or tool) makes a RunLoop, offers it through its frame,
// lets the view attach (the view registers its X connection and a timer),
// then calls runFor / runUntil, which dispatch onFDIsSet and onTimer exactly
// as a host's UI thread would; the view unregisters everything in removed.
//
// Behaviour follows the published notes on the SDK's example host: a second
// handler on one descriptor and a timer period of 0 are refused with
// kInvalidArgument, and each registered handler is held with one reference
// until it is unregistered. Descriptors are dispatched in registration
// order, then due timers in registration order. With `alsoWhenWritable`
// the loop, like that host, reports a descriptor that is only writable, so a
// handler gets calls with nothing to read.
//
// [ui-thread] Every function: the loop has no lock and is driven by one thread.
#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "vst3/run_loop.h"

namespace quor::host {

class RunLoop final : public vst3::IRunLoop {
 public:
  RunLoop() = default;
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;
  // Releases what is still registered (a view that forgot to unregister).
  ~RunLoop();

  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override { return static_cast<vst3::uint32>(++refCount); }
  vst3::uint32 release() override { return static_cast<vst3::uint32>(--refCount); }
  vst3::tresult registerEventHandler(vst3::IEventHandler* handler, vst3::FileDescriptor fd) override;
  vst3::tresult unregisterEventHandler(vst3::IEventHandler* handler) override;
  vst3::tresult registerTimer(vst3::ITimerHandler* handler, vst3::TimerInterval milliseconds) override;
  vst3::tresult unregisterTimer(vst3::ITimerHandler* handler) override;

  // One pass: waits up to timeoutMs (less if a timer falls due sooner) for a
  // registered descriptor, then dispatches ready descriptors and due timers.
  void runOnce(int timeoutMs);
  // Dispatches for about the given time.
  void runFor(std::chrono::milliseconds duration);
  // Dispatches until done() holds (checked after every pass) or the time is
  // up; true when done() held.
  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

  std::size_t eventHandlerCount() const { return handlers_.size(); }
  std::size_t timerCount() const { return timers_.size(); }
  // The registered period of the first timer, 0 when there is none.
  vst3::TimerInterval firstTimerPeriod() const { return timers_.empty() ? 0 : timers_.front().period; }

  // Every registration call as it arrived: "registerEventHandler", "registerTimer 50",
  // "unregisterTimer", "unregisterEventHandler" (with " refused" when refused).
  std::vector<std::string> calls;
  // Called with each entry of `calls` as it is added (a test can look at the
  // window at the moment of an unregistration).
  std::function<void(const std::string&)> onCall;
  bool alsoWhenWritable = false;
  std::atomic<int> refCount{1};  // the owner's reference

 private:
  using Clock = std::chrono::steady_clock;
  struct EventEntry {
    vst3::IEventHandler* handler;
    vst3::FileDescriptor fd;
  };
  struct TimerEntry {
    vst3::ITimerHandler* handler;
    vst3::TimerInterval period;
    Clock::time_point due;
  };
  void record(std::string call);
  bool hasHandler(vst3::IEventHandler* handler, vst3::FileDescriptor fd) const;
  bool hasTimer(vst3::ITimerHandler* handler) const;

  std::vector<EventEntry> handlers_;
  std::vector<TimerEntry> timers_;
};

}  // namespace quor::host
