// The host stand-in's run loop: registration rules, references held while
// registered, dispatch of descriptors and timers, and handlers that
// unregister while being called.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "host/linux/run_loop.h"

namespace {

using namespace vst3;
using quor::host::RunLoop;
using namespace std::chrono_literals;

// One object serves as both kinds of handler, with a single reference count for the two. It lives
// on the test's stack, so release() only counts and never deletes. The counters go up before the
// hooks run, and through the hooks a test can act from inside the loop's dispatch.
class Handlers final : public IEventHandler, public ITimerHandler {
 public:
  tresult queryInterface(const TUID, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 addRef() override { return static_cast<uint32>(++refs); }
  uint32 release() override { return static_cast<uint32>(--refs); }
  void onFDIsSet(FileDescriptor fd) override {
    ++fdCalls;
    lastFd = fd;
    if (onFd) onFd(fd);
  }
  void onTimer() override {
    ++timerCalls;
    if (onTick) onTick();
  }
  // The test's own reference. Back at 1 means that the loop has returned all of its own.
  int refs = 1;
  int fdCalls = 0;
  int timerCalls = 0;
  int lastFd = -1;
  std::function<void(int)> onFd;
  std::function<void()> onTick;
};

// fds[0] is the end to read from, fds[1] the end to write to. The constructor uses EXPECT because
// ASSERT returns from the function, which a constructor does not allow.
struct Pipe {
  Pipe() { EXPECT_EQ(::pipe(fds), 0); }
  ~Pipe() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  int fds[2];
};

TEST(RunLoop, RefusesWhatTheExampleHostRefuses) {
  RunLoop loop;
  Handlers a;
  Handlers b;
  Pipe pipe;
  EXPECT_EQ(loop.registerEventHandler(nullptr, pipe.fds[0]), kInvalidArgument);
  EXPECT_EQ(loop.registerEventHandler(&a, -1), kInvalidArgument);
  EXPECT_EQ(loop.registerEventHandler(&a, pipe.fds[0]), kResultTrue);
  EXPECT_EQ(loop.registerEventHandler(&b, pipe.fds[0]), kInvalidArgument);  // one handler per descriptor
  EXPECT_EQ(loop.registerTimer(&a, 0), kInvalidArgument);
  EXPECT_EQ(loop.registerTimer(nullptr, 50), kInvalidArgument);
  EXPECT_EQ(loop.registerTimer(&a, 50), kResultTrue);
  // The test's own reference, one for the descriptor and one for the timer. The refused calls must
  // not have added any.
  EXPECT_EQ(a.refs, 3);  // held while registered
  EXPECT_EQ(b.refs, 1);
  EXPECT_EQ(loop.unregisterTimer(&b), kInvalidArgument);
  EXPECT_EQ(loop.unregisterTimer(&a), kResultTrue);
  EXPECT_EQ(loop.unregisterEventHandler(&a), kResultTrue);
  EXPECT_EQ(a.refs, 1);
  EXPECT_EQ(loop.unregisterEventHandler(&a), kInvalidArgument);
  // Refused calls are logged too, in the order made: eleven calls, eleven entries. Only an
  // accepted timer shows its period.
  EXPECT_EQ(loop.calls, (std::vector<std::string>{
                            "registerEventHandler refused", "registerEventHandler refused", "registerEventHandler",
                            "registerEventHandler refused", "registerTimer refused", "registerTimer refused",
                            "registerTimer 50", "unregisterTimer refused", "unregisterTimer", "unregisterEventHandler",
                            "unregisterEventHandler refused"}));
}

TEST(RunLoop, DispatchesReadableDescriptorsAndTimers) {
  RunLoop loop;
  Handlers h;
  Pipe pipe;
  ASSERT_EQ(loop.registerEventHandler(&h, pipe.fds[0]), kResultTrue);
  ASSERT_EQ(loop.registerTimer(&h, 20), kResultTrue);
  // Nothing to read: only the timer fires.
  loop.runFor(110ms);
  EXPECT_EQ(h.fdCalls, 0);
  // 110 ms hold about five periods of 20 ms. The wide bounds allow for a busy machine.
  EXPECT_GE(h.timerCalls, 2);
  EXPECT_LE(h.timerCalls, 6);
  // The byte has to be read: left in the pipe, it would keep the descriptor readable and the
  // handler would be called again.
  h.onFd = [](int fd) {
    char c;
    EXPECT_EQ(::read(fd, &c, 1), 1);
  };
  ASSERT_EQ(::write(pipe.fds[1], "x", 1), 1);
  EXPECT_TRUE(loop.runUntil([&] { return h.fdCalls == 1; }, 1000ms));
  EXPECT_EQ(h.lastFd, pipe.fds[0]);
  // The handler and the pipe are destroyed before the loop, which was declared first, so it must
  // let go of them here.
  loop.unregisterEventHandler(&h);
  loop.unregisterTimer(&h);
}

TEST(RunLoop, WritableDescriptorsReachTheHandlerToo) {
  RunLoop loop;
  loop.alsoWhenWritable = true;
  Handlers h;
  Pipe pipe;
  // The write end of an empty pipe is writable at once and never has anything to read, so the call
  // can come only from alsoWhenWritable.
  ASSERT_EQ(loop.registerEventHandler(&h, pipe.fds[1]), kResultTrue);
  loop.runOnce(0);
  EXPECT_EQ(h.fdCalls, 1);
  loop.unregisterEventHandler(&h);
}

TEST(RunLoop, HandlersMayUnregisterDuringDispatch) {
  RunLoop loop;
  Handlers first;
  Handlers second;
  Pipe a;
  Pipe b;
  // The order of registration matters: the first handler must be called before the second to take
  // it out in time.
  ASSERT_EQ(loop.registerEventHandler(&first, a.fds[0]), kResultTrue);
  ASSERT_EQ(loop.registerEventHandler(&second, b.fds[0]), kResultTrue);
  ASSERT_EQ(loop.registerTimer(&second, 1), kResultTrue);
  // The first handler closes the view: everything of the second goes away.
  first.onFd = [&](int) {
    // Removes the very entry that is being called, then one whose descriptor is already readable
    // and a timer that is already due.
    loop.unregisterEventHandler(&first);
    loop.unregisterEventHandler(&second);
    loop.unregisterTimer(&second);
  };
  // Both pipes are readable and the 1 ms timer has run out before the single pass below. The zero
  // counts of the second handler therefore come from unregistering, not from a lack of events.
  ASSERT_EQ(::write(a.fds[1], "x", 1), 1);
  ASSERT_EQ(::write(b.fds[1], "x", 1), 1);
  ::usleep(2000);
  loop.runOnce(0);
  EXPECT_EQ(first.fdCalls, 1);
  EXPECT_EQ(second.fdCalls, 0);
  EXPECT_EQ(second.timerCalls, 0);
  // Also shows that a reference held during the dispatch, if there was one, was given back.
  EXPECT_EQ(first.refs, 1);
  EXPECT_EQ(second.refs, 1);
  EXPECT_EQ(loop.eventHandlerCount(), 0u);
  EXPECT_EQ(loop.timerCount(), 0u);
}

}  // namespace
