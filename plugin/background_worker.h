#pragma once
// The process-wide background worker: runs at most one blocking job at a time on a
// thread of its own and counts finished jobs, so that the interface thread can notice by
// polling that a job has ended. A job leaves its result in a file; there is no result
// channel.

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

namespace corva {

class BackgroundWorker {
 public:
  // The one worker of the process, made on first use.
  static BackgroundWorker& instance();

  std::mutex mutex;                            // held while a job is being started
  std::atomic<std::uint8_t> busy{0};           // 1 from a start until the job has returned
  std::atomic<std::uint32_t> finishedJobs{0};  // jobs returned since the process started; wraps

  // Under mutex: the thread of the last job, until the next start or closeWorker has
  // waited for its end; and whether the worker is closed for good.
  pthread_t thread{};
  bool threadToJoin = false;
  bool closed = false;
};

// Hands job to a new thread. False when a job is still running, the worker is closed or
// no thread could be started; the job is then dropped, not queued. Either way job is
// left empty.
// While the job runs, the shared object holding this code stays loaded even if its
// host unloads it.
[[nodiscard]] bool startWorkerThread(BackgroundWorker& worker, std::function<void()>&& job);

// Closes the worker for good, for a process on its way out: no job starts after this,
// and the thread of the last job is waited for until it has ended, at most `wait`. True
// when no thread of the worker runs any more; false when the wait ran out, the thread
// then being left to itself.
bool closeWorker(BackgroundWorker& worker, std::chrono::milliseconds wait);

// The worker thread's routine; param is the job record made by startWorkerThread.
void* workerThreadProc(void* param);

}  // namespace corva
