/*
 * Runs a single-threaded dispatcher around poll(). Registration calls maintain one list of
 * descriptor handlers and one of timers, where each entry owns a reference to its handler, and log
 * their outcome through record(). runOnce() makes one wait and one round of callbacks, while
 * runFor() and runUntil() repeat it up to a deadline. Callbacks may change either list, so
 * dispatch walks copies and checks the live lists before each call.
 */
#include "host/linux/run_loop.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace quor::host {

using namespace vst3;

RunLoop::~RunLoop() {
  for (auto& entry : handlers_) entry.handler->release();
  for (auto& entry : timers_) entry.handler->release();
}

tresult RunLoop::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  if (!sameUid(iid, kFUnknownIid) && !sameUid(iid, kIRunLoopIid)) return kNoInterface;
  *obj = static_cast<IRunLoop*>(this);
  addRef();
  return kResultOk;
}

void RunLoop::record(std::string call) {
  calls.push_back(call);
  // onCall gets the local string, not the element in calls, so it stays valid if the callback
  // triggers further records and the vector reallocates.
  if (onCall) onCall(call);
}

tresult RunLoop::registerEventHandler(IEventHandler* handler, FileDescriptor fd) {
  // Only the descriptor has to be unique; one handler may be registered for several.
  const bool taken = std::any_of(handlers_.begin(), handlers_.end(), [fd](const EventEntry& e) { return e.fd == fd; });
  if (!handler || fd < 0 || taken) {
    record("registerEventHandler refused");
    return kInvalidArgument;
  }
  handler->addRef();
  handlers_.push_back({handler, fd});
  record("registerEventHandler");
  return kResultTrue;
}

tresult RunLoop::unregisterEventHandler(IEventHandler* handler) {
  auto last = std::remove_if(handlers_.begin(), handlers_.end(), [handler](const EventEntry& e) { return e.handler == handler; });
  if (!handler || last == handlers_.end()) {
    record("unregisterEventHandler refused");
    return kInvalidArgument;
  }
  // Counts the entries before they are erased, as each owns a reference: a handler on descriptors
  // 5 and 7 gets two releases.
  const auto removed = static_cast<int>(handlers_.end() - last);
  handlers_.erase(last, handlers_.end());
  record("unregisterEventHandler");
  // Comes last because a release may destroy the handler; by now no entry points to it.
  for (int i = 0; i < removed; ++i) handler->release();
  return kResultTrue;
}

tresult RunLoop::registerTimer(ITimerHandler* handler, TimerInterval milliseconds) {
  if (!handler || milliseconds == 0) {
    record("registerTimer refused");
    return kInvalidArgument;
  }
  handler->addRef();
  // The first call comes one full period after registration.
  timers_.push_back({handler, milliseconds, Clock::now() + std::chrono::milliseconds(milliseconds)});
  record("registerTimer " + std::to_string(milliseconds));
  return kResultTrue;
}

tresult RunLoop::unregisterTimer(ITimerHandler* handler) {
  auto last = std::remove_if(timers_.begin(), timers_.end(), [handler](const TimerEntry& e) { return e.handler == handler; });
  if (!handler || last == timers_.end()) {
    record("unregisterTimer refused");
    return kInvalidArgument;
  }
  const auto removed = static_cast<int>(timers_.end() - last);
  timers_.erase(last, timers_.end());
  record("unregisterTimer");
  for (int i = 0; i < removed; ++i) handler->release();
  return kResultTrue;
}

bool RunLoop::hasHandler(IEventHandler* handler, FileDescriptor fd) const {
  return std::any_of(handlers_.begin(), handlers_.end(),
                     [&](const EventEntry& e) { return e.handler == handler && e.fd == fd; });
}

bool RunLoop::hasTimer(ITimerHandler* handler) const {
  return std::any_of(timers_.begin(), timers_.end(), [&](const TimerEntry& e) { return e.handler == handler; });
}

void RunLoop::runOnce(int timeoutMs) {
  const auto now = Clock::now();
  for (const auto& timer : timers_) {
    // Rounds down to whole milliseconds, so a timer due in 0.6 ms gives a wait of 0. The pass may
    // then end just before the timer is due, and a later one fires it.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(timer.due - now).count();
    timeoutMs = std::min(timeoutMs, static_cast<int>(std::max<long long>(0, left)));
  }
  std::vector<pollfd> fds;
  for (const auto& entry : handlers_) {
    const short events = alsoWhenWritable ? static_cast<short>(POLLIN | POLLOUT) : static_cast<short>(POLLIN);
    // Filled in the order of handlers_, so index i means the same entry in fds and in the snapshot
    // taken before any callback runs.
    fds.push_back({entry.fd, events, 0});
  }
  // A negative timeout would make poll() wait without limit, hence the clamp to 0.
  int ready = ::poll(fds.data(), fds.size(), std::max(0, timeoutMs));
  // After a failed or interrupted poll no descriptor is dispatched, as the loop below needs ready
  // > 0, but due timers still run.
  if (ready < 0 && errno != EINTR) ready = 0;

  // Handlers may unregister themselves or others while being called, so
  // each call works from a copy and checks that its entry still stands.
  const auto snapshot = handlers_;
  for (std::size_t i = 0; ready > 0 && i < fds.size(); ++i) {
    // Hang-up and error conditions also set revents, though they were not asked for, and reach the
    // handler the same way.
    if (fds[i].revents == 0) continue;
    const EventEntry entry = snapshot[i];
    if (!hasHandler(entry.handler, entry.fd)) continue;
    // Holds the handler for the length of the call, since unregistering itself inside onFDIsSet
    // drops the loop's reference.
    entry.handler->addRef();
    entry.handler->onFDIsSet(entry.fd);
    entry.handler->release();
  }

  const auto timersNow = timers_;
  // Read again after the descriptor callbacks, so timers that fell due while those ran fire in
  // this pass.
  const auto fired = Clock::now();
  for (const auto& timer : timersNow) {
    if (timer.due > fired || !hasTimer(timer.handler)) continue;
    // The next due time is set before onTimer runs. With a period of 50 and a due time of 100,
    // firing at 110 gives 150, while firing at 400 gives 400: one prompt call, not six.
    for (auto& entry : timers_) {
      // A late loop does not fire a burst to catch up.
      if (entry.handler == timer.handler) entry.due = std::max(timer.due + std::chrono::milliseconds(timer.period), fired);
    }
    timer.handler->addRef();
    timer.handler->onTimer();
    timer.handler->release();
  }
}

void RunLoop::runFor(std::chrono::milliseconds duration) {
  const auto end = Clock::now() + duration;
  for (auto now = Clock::now(); now < end; now = Clock::now()) {
    // The extra millisecond makes up for rounding down; without it the last fraction of a
    // millisecond would be spent in passes that do not wait.
    runOnce(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count()) + 1);
  }
}

bool RunLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  // done() is asked before the clock, so a condition that already holds gives true even with a
  // limit of 0, and one met in the last pass still counts.
  while (!done()) {
    const auto now = Clock::now();
    if (now >= end) return false;
    // Waits at most 10 ms per pass, so a condition that changes without any descriptor or timer
    // event is still noticed soon.
    runOnce(std::min(10, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count()) + 1));
  }
  return true;
}

}  // namespace quor::host
