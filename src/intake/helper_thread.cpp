/*
 * Runs tasks one at a time on a second thread, handed over under one mutex and condition variable.
 * start() stores a task, run() takes it and marks its end, and wait() collects that end with what
 * was thrown. The thread sleeps between tasks until the destructor stops it.
 */
#include "intake/helper_thread.h"

#include <stdexcept>
#include <utility>

namespace vestrimo::intake {

HelperThread::~HelperThread() {
  if (!thread_.joinable()) return;
  {
    std::unique_lock lock(mutex_);
    // run() checks stopping_ before task_, so stopping without this wait could leave a task just
    // handed over unrun.
    changed_.wait(lock, [this] { return collected_ || done_; });
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void HelperThread::start(std::function<void()> task) {
  if (!collected_) throw std::logic_error("helper thread: a task is still to be waited for");
  {
    std::lock_guard lock(mutex_);
    task_ = std::move(task);
    done_ = false;
    collected_ = false;
    thrown_ = nullptr;
  }
  if (!thread_.joinable()) {
    thread_ = std::thread([this] { run(); });
  } else {
    changed_.notify_all();
  }
}

void HelperThread::wait() {
  if (collected_) return;
  std::exception_ptr thrown;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return done_; });
    collected_ = true;
    thrown = std::exchange(thrown_, nullptr);
  }
  if (thrown) std::rethrow_exception(thrown);
}

void HelperThread::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return stopping_ || task_; });
    if (stopping_) return;
    std::function<void()> task = std::move(task_);
    // A moved-from std::function may still test as set, and the loop would then take it for a new
    // task.
    task_ = nullptr;
    lock.unlock();
    std::exception_ptr thrown;
    try {
      task();
    } catch (...) {
      thrown = std::current_exception();
    }
    lock.lock();
    thrown_ = thrown;
    done_ = true;
    changed_.notify_all();
  }
}

}  // namespace vestrimo::intake
