#include "standin/store_feed.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "standin/store.h"

namespace vestrimo::standin {
namespace {

// Writes `text` through its own open, write and close, as the client does
// for each line it forwards.
void append_to_pipe(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
}

TEST(StoreFeed, StoresEveryLineFromManyWritersAndALastLineWithoutLineFeed) {
  char pattern[] = "/tmp/standin-feed-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  const std::string pipe = folder + "/pipe";
  Service service;
  open_service(service, folder + "/store.sqlite", pipe);
  EXPECT_TRUE(make_pipe(pipe));
  EXPECT_FALSE(make_pipe(pipe));  // an existing pipe is reused
  std::ofstream(folder + "/file") << "x";
  EXPECT_THROW(make_pipe(folder + "/file"), std::runtime_error);

  std::atomic<bool> stop{false};
  std::thread feeder([&] { feed_from_pipe(service, pipe, stop); });
  constexpr int kLines = 300;
  for (int i = 0; i < kLines; ++i) {
    append_to_pipe(pipe, "2024-05-01T10:00:00Z node01 sshd[" + std::to_string(i) + "]: line " +
                             std::to_string(i) + "\n");
  }
  auto wait_for = [&](long long lines) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (service.lines_read.load() < lines && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  // A writer that closes ends its last line. (A second writer that comes
  // before the store has read that line would continue it: the pipe keeps
  // no trace of who wrote what.)
  append_to_pipe(pipe, "2024-05-01T10:00:00Z node01 sshd[1]: the last line has no line feed");
  wait_for(kLines + 1);
  append_to_pipe(pipe, "2024-05-01T10:00:00Z node01 sshd[2]: nor");
  wait_for(kLines + 2);
  stop = true;
  feeder.join();
  EXPECT_EQ(service.lines_read.load(), kLines + 2);
  EXPECT_EQ(event_count(service.writer.get()), kLines + 2);
  EventFilter last;
  last.search = "feed OR nor";
  const std::vector<EventRow> rows = find_events(service.writer.get(), last, 10, 0);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].text, "the last line has no line <#%@feed@%#>");
  EXPECT_EQ(rows[1].text, "<#%@nor@%#>");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vestrimo::standin
