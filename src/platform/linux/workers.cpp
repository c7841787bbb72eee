// Helper threads with POSIX threads.
#include "platform/workers.h"

#include <pthread.h>
#include <unistd.h>

namespace quor {

namespace {

struct Job {
  WorkerFunction work;
  void* context;
};

void* runJob(void* job) {
  const Job* j = static_cast<const Job*>(job);
  j->work(j->context);
  return nullptr;
}

}  // namespace

// Runs work on the calling thread and up to 64 helpers at once, and returns when all have
// finished.
void runOnWorkers(int extraThreads, WorkerFunction work, void* context) {
  constexpr int kMaxThreads = 64;
  if (extraThreads > kMaxThreads) extraThreads = kMaxThreads;
  // Shared by the helpers from this stack frame, so they must be joined before returning.
  Job job{work, context};
  pthread_t threads[kMaxThreads];
  int started = 0;
  for (int t = 0; t < extraThreads; ++t) {
    // A failed create leaves its slot for the next try, so the first `started` entries are
    // joinable.
    if (pthread_create(&threads[started], nullptr, runJob, &job) == 0) ++started;
  }
  work(context);
  for (int t = 0; t < started; ++t) pthread_join(threads[t], nullptr);
}

int processorCount() {
  const long count = sysconf(_SC_NPROCESSORS_ONLN);
  return count < 1 ? 1 : (count > 4096 ? 4096 : static_cast<int>(count));
}

}  // namespace quor
