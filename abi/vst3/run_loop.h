// The Linux host's user-interface run loop, as a plug-in view meets it.
//
// There is no process-wide event loop on Linux. A host hands its UI
// thread's loop to a view through IRunLoop, obtained by queryInterface on
// the IPlugFrame given to setFrame (some hosts also pass it as the factory's
// host context). The view registers
//   - an IEventHandler on a file descriptor (its X connection, a pipe): the
//     host calls onFDIsSet on its UI thread when the descriptor is ready,
//     for reading or writing, so the handler must cope with nothing pending;
//   - an ITimerHandler with a period in milliseconds: onTimer on the UI thread.
// Both are counted objects; a host may keep a reference until they are
// unregistered, and every registration is undone before the view goes away.
#pragma once
#include "vst3/ids.h"
#include "vst3/interfaces.h"

namespace vst3 {

using FileDescriptor = int;
using TimerInterval = uint64;  // milliseconds

class IEventHandler : public FUnknown {
 public:
  virtual void onFDIsSet(FileDescriptor fd) = 0;
};

class ITimerHandler : public FUnknown {
 public:
  virtual void onTimer() = 0;
};

class IRunLoop : public FUnknown {
 public:
  virtual tresult registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0;
  virtual tresult unregisterEventHandler(IEventHandler* handler) = 0;
  virtual tresult registerTimer(ITimerHandler* handler, TimerInterval milliseconds) = 0;
  virtual tresult unregisterTimer(ITimerHandler* handler) = 0;
};

// Identifiers of the run-loop interfaces.
inline constexpr Uid kIRunLoopIid = makeUid(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
inline constexpr Uid kIEventHandlerIid = makeUid(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);
inline constexpr Uid kITimerHandlerIid = makeUid(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);

}  // namespace vst3
