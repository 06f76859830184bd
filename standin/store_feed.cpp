#include "standin/store_feed.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vestrimo::standin {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kChunk = 1 << 20;
constexpr std::size_t kBatchLines = 20000;
constexpr auto kQuiet = std::chrono::milliseconds(20);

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

// Stores the gathered lines and empties `batch`.
void flush(Service& service, std::vector<std::string>& batch) {
  if (batch.empty()) return;
  try {
    ingest_lines(service, batch);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vestrimo-standin: %zu lines not stored: %s\n", batch.size(), e.what());
  }
  batch.clear();
}

}  // namespace

bool make_pipe(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0) {
    if (S_ISFIFO(info.st_mode)) return false;
    throw std::runtime_error(path + " exists and is not a named pipe");
  }
  if (mkfifo(path.c_str(), 0600) != 0) {
    throw std::runtime_error("cannot make the pipe " + path + ": " + std::strerror(errno));
  }
  return true;
}

void feed_from_pipe(Service& service, const std::string& path, const std::atomic<bool>& stop) {
  // Opened without blocking: a pipe without writer opens at once, and reads
  // tell "no writer" (0) apart from "writer, but no data yet" (EAGAIN).
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open the pipe " + path + ": " + std::strerror(errno));
  fcntl(fd, F_SETPIPE_SZ, static_cast<int>(kChunk));
  std::vector<char> buffer(kChunk);
  std::string pending;
  // Complete lines not yet stored. The client opens and closes the pipe for
  // every line, so lines are gathered across writers and stored in large
  // transactions: when enough have come, or when the pipe has been quiet for
  // a moment. (One transaction per line would be far slower.)
  std::vector<std::string> batch;
  auto last_data = Clock::now();
  auto add = [&](std::vector<std::string> lines) {
    for (std::string& line : lines) batch.push_back(std::move(line));
    if (batch.size() >= kBatchLines) flush(service, batch);
  };
  auto flush_when_quiet = [&] {
    if (!batch.empty() && Clock::now() - last_data >= kQuiet) flush(service, batch);
  };
  int idle_ms = 1;  // grows while no writer comes, up to 50 ms
  while (!stop.load()) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n > 0) {
      idle_ms = 1;
      last_data = Clock::now();
      pending.append(buffer.data(), static_cast<std::size_t>(n));
      add(take_lines(pending, false));
    } else if (n == 0) {
      // No writer has the pipe open: whatever is left was its last line.
      add(take_lines(pending, true));
      flush_when_quiet();
      std::this_thread::sleep_for(std::chrono::milliseconds(idle_ms));
      idle_ms = std::min(idle_ms * 2, 50);
    } else if (errno == EAGAIN || errno == EINTR) {
      pollfd wait{fd, POLLIN, 0};
      poll(&wait, 1, batch.empty() ? 100 : 10);
      flush_when_quiet();
    } else {
      std::fprintf(stderr, "vestrimo-standin: reading %s: %s\n", path.c_str(), std::strerror(errno));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  add(take_lines(pending, true));
  flush(service, batch);
  close(fd);
}

}  // namespace vestrimo::standin
