// Helper threads with Win32 threads.
#include "platform/workers.h"

#include "platform/win32/win32_api.h"

namespace quor {

namespace {

struct Job {
  WorkerFunction work;
  void* context;
};

win32::DWORD __stdcall runJob(win32::LPVOID job) {
  const Job* j = static_cast<const Job*>(job);
  j->work(j->context);
  return 0;
}

}  // namespace

void runOnWorkers(int extraThreads, WorkerFunction work, void* context) {
  constexpr int kMaxThreads = 64;
  if (extraThreads > kMaxThreads) extraThreads = kMaxThreads;
  // Threads get a pointer to this local, not a copy, so the function must not return before the
  // waits below have finished.
  Job job{work, context};
  win32::HANDLE threads[kMaxThreads];
  int started = 0;
  for (int t = 0; t < extraThreads; ++t) {
    // A failed start leaves no gap, so the first `started` entries are valid handles; zero or
    // negative extraThreads starts none.
    if (win32::HANDLE h = win32::CreateThread(nullptr, 0, runJob, &job, 0, nullptr)) threads[started++] = h;
  }
  work(context);
  for (int t = 0; t < started; ++t) {
    win32::WaitForSingleObject(threads[t], win32::INFINITE);
    win32::CloseHandle(threads[t]);
  }
}

int processorCount() {
  const win32::DWORD count = win32::GetActiveProcessorCount(win32::ALL_PROCESSOR_GROUPS);
  // A count of 0 becomes 1, and the upper limit applies before the cast to int.
  return count < 1 ? 1 : (count > 4096 ? 4096 : static_cast<int>(count));
}

}  // namespace quor
