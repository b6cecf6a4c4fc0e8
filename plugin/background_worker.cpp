// The worker thread runs the job, counts it as finished (also when it threw), then
// frees the worker for the next start.

#include "plugin/background_worker.h"

#include <pthread.h>
#include <time.h>

#include <memory>
#include <utility>

#include "platform/module_pin.h"

namespace corva {

namespace {

struct WorkerJob {
  BackgroundWorker* worker;
  std::function<void()> job;
};

}  // namespace

BackgroundWorker& BackgroundWorker::instance() {
  static BackgroundWorker worker;
  return worker;
}

bool startWorkerThread(BackgroundWorker& worker, std::function<void()>&& job) {
  std::function<void()> taken = std::move(job);
  job = nullptr;
  std::lock_guard<std::mutex> lock(worker.mutex);
  if (worker.closed || worker.busy.load()) return false;
  // The last job has returned; this waits only for its thread to end.
  if (worker.threadToJoin) {
    pthread_join(worker.thread, nullptr);
    worker.threadToJoin = false;
  }
  // The thread runs code of this object: a host that unloads the plug-in module while a
  // job runs must not unmap it under the thread.
  if (!pinModuleOf(reinterpret_cast<const void*>(&workerThreadProc))) return false;

  auto record = std::make_unique<WorkerJob>(WorkerJob{&worker, std::move(taken)});
  worker.busy.exchange(1);
  // Joinable, so that the process's exit can wait until the thread has ended, thread-local
  // clean-up of the libraries it used included.
  if (pthread_create(&worker.thread, nullptr, workerThreadProc, record.get()) != 0) {
    worker.busy.exchange(0);
    return false;
  }
  worker.threadToJoin = true;
  record.release();  // the thread owns it now
  return true;
}

bool closeWorker(BackgroundWorker& worker, std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(worker.mutex);
  worker.closed = true;
  if (!worker.threadToJoin) return true;
  worker.threadToJoin = false;
  const pthread_t thread = worker.thread;
  lock.unlock();
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  const long long ns = deadline.tv_nsec + std::chrono::nanoseconds(wait).count();
  deadline.tv_sec += static_cast<time_t>(ns / 1000000000);
  deadline.tv_nsec = static_cast<long>(ns % 1000000000);
  if (pthread_clockjoin_np(thread, nullptr, CLOCK_MONOTONIC, &deadline) == 0) return true;
  pthread_detach(thread);
  return false;
}

void* workerThreadProc(void* param) {
  std::unique_ptr<WorkerJob> record(static_cast<WorkerJob*>(param));
  BackgroundWorker& worker = *record->worker;
  // A job reports its outcome through files; whatever it throws must not end the
  // process, and it counts as finished like any other.
  try {
    record->job();
  } catch (...) {
  }
  // The count rises before busy falls, so a poller that sees the new count may for a
  // moment still find the worker busy.
  worker.finishedJobs.fetch_add(1);
  worker.busy.store(0);
  return nullptr;  // the record and its job go here
}

}  // namespace corva
