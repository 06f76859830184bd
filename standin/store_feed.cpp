#include "standin/store_feed.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "base/failure.h"

namespace vestrimo::standin {

namespace {

constexpr std::size_t kChunk = 1 << 20;
// Lines waiting for the store beyond which reading pauses.
constexpr std::size_t kMostQueued = 200000;
// How long lines may wait before they are stored.
constexpr auto kStoreInterval = std::chrono::milliseconds(20);

// Cuts the complete lines off the front of `pending`; with `closed` the rest
// counts as a complete line too.
std::vector<std::string> take_lines(std::string& pending, bool closed) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  for (std::size_t end; (end = pending.find('\n', begin)) != std::string::npos; begin = end + 1) {
    lines.emplace_back(pending, begin, end - begin);
  }
  pending.erase(0, begin);
  if (closed && !pending.empty()) {
    lines.push_back(std::move(pending));
    pending.clear();
  }
  return lines;
}

// Complete lines passed from the reading thread to the storing thread.
struct LineQueue {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> lines;
  bool finished = false;  // no more lines will come
};

void push(LineQueue& queue, std::vector<std::string> lines) {
  if (lines.empty()) return;
  std::unique_lock lock(queue.mutex);
  queue.changed.wait(lock, [&] { return queue.lines.size() < kMostQueued; });
  for (std::string& line : lines) queue.lines.push_back(std::move(line));
}

// Stores what the queue holds every few milliseconds, in one transaction
// per round: the client opens and closes the pipe for every line, and one
// transaction per line would be far slower.
void store_from(Service& service, LineQueue& queue) {
  std::vector<std::string> batch;
  for (bool finished = false; !finished;) {
    {
      std::unique_lock lock(queue.mutex);
      queue.changed.wait_for(lock, kStoreInterval, [&] { return queue.finished; });
      batch.swap(queue.lines);
      finished = queue.finished;
    }
    queue.changed.notify_all();
    if (batch.empty()) continue;
    try {
      ingest_lines(service, batch);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "vestrimo-standin: %zu lines not stored: %s\n", batch.size(), e.what());
    }
    batch.clear();
  }
}

}  // namespace

bool make_pipe(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0) {
    if (S_ISFIFO(info.st_mode)) return false;
    base::fail(path + " exists and is not a named pipe");
  }
  if (mkfifo(path.c_str(), 0600) != 0) {
    base::fail("cannot make the pipe " + path + ": " + std::strerror(errno));
  }
  return true;
}

void feed_from_pipe(Service& service, const std::string& path, const std::atomic<bool>& stop) {
  // Opened without blocking: a pipe without writer opens at once, and reads
  // tell "no writer" (0) apart from "writer, but no data yet" (EAGAIN).
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) base::fail("cannot open the pipe " + path + ": " + std::strerror(errno));
  fcntl(fd, F_SETPIPE_SZ, static_cast<int>(kChunk));
  // Reading never waits for the store, so that the end of a writer's last
  // line is seen before the next writer can add to it.
  LineQueue queue;
  std::thread storer([&] { store_from(service, queue); });
  std::vector<char> buffer(kChunk);
  std::string pending;
  int idle_ms = 1;  // grows while no writer comes, up to 8 ms
  while (!stop.load()) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n > 0) {
      idle_ms = 1;
      pending.append(buffer.data(), static_cast<std::size_t>(n));
      push(queue, take_lines(pending, false));
    } else if (n == 0) {
      // No writer has the pipe open: whatever is left was its last line.
      push(queue, take_lines(pending, true));
      std::this_thread::sleep_for(std::chrono::milliseconds(idle_ms));
      idle_ms = std::min(idle_ms * 2, 8);
    } else if (errno == EAGAIN || errno == EINTR) {
      pollfd wait{fd, POLLIN, 0};
      poll(&wait, 1, 100);
    } else {
      std::fprintf(stderr, "vestrimo-standin: reading %s: %s\n", path.c_str(), std::strerror(errno));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  push(queue, take_lines(pending, true));
  {
    std::lock_guard lock(queue.mutex);
    queue.finished = true;
  }
  queue.changed.notify_all();
  storer.join();
  close(fd);
}

}  // namespace vestrimo::standin
