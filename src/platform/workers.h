// Short-lived helper threads for work that splits into independent items
// (the default kit's sixteen sounds). The caller's thread works too, so the
// work gets done even when no thread can be started.
#pragma once

namespace quor {

using WorkerFunction = void (*)(void* context);

// [ui-thread] Runs work(context) on the calling thread and on up to
// extraThreads more threads at the same time, and returns once every call
// has returned. The calls share the work between them (each takes items
// from a shared counter until none are left); a thread that cannot be
// started is left out.
void runOnWorkers(int extraThreads, WorkerFunction work, void* context);

// [any-thread] The number of processors the system offers, at least 1.
int processorCount();

}  // namespace quor
