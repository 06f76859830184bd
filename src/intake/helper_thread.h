// A second thread for work that splits in two: the owner hands it one task,
// does its own share meanwhile, then waits for the task. The machines that
// import backlogs have few cores, so one helper is all the import uses.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace vestrimo::intake {

class HelperThread {
 public:
  HelperThread() = default;
  HelperThread(const HelperThread&) = delete;
  HelperThread& operator=(const HelperThread&) = delete;
  // Waits for the task at hand, if any (dropping what it threw), then ends
  // the thread.
  ~HelperThread();

  // Runs `task` on the helper thread, which is started on first use. Refuses
  // (std::logic_error) while the previous task has not been waited for, so
  // that one task at a time touches the data handed over.
  void start(std::function<void()> task);

  // Waits until the task started last has ended and rethrows what it threw;
  // returns at once when no task is waiting to be collected.
  void wait();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> task_;  // set while a task waits to be taken
  bool done_ = false;           // the task taken last has ended
  bool collected_ = true;       // ... and its end was waited for
  bool stopping_ = false;
  std::exception_ptr thrown_;
  std::thread thread_;
};

}  // namespace vestrimo::intake
