#include "intake/line_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace vestrimo::intake {
namespace {

void write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    ASSERT_GT(n, 0);
    done += static_cast<std::size_t>(n);
  }
}

// Feeds `input` through a pipe from another thread and collects the lines.
std::vector<std::string> lines_of(const std::string& input) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  std::thread writer([&] {
    write_all(fds[1], input);
    ::close(fds[1]);
  });
  std::vector<std::string> lines;
  read_lines(fds[0], [&](std::string_view line) { lines.emplace_back(line); });
  writer.join();
  ::close(fds[0]);
  return lines;
}

TEST(ReadLines, SplitsAtLineFeedsOnlyAndKeepsEveryByte) {
  struct Case {
    std::string input;
    std::vector<std::string> lines;
  };
  const Case kCases[] = {
      {"", {}},
      {"a\nb\n", {"a\n", "b\n"}},
      {"a\nlast without", {"a\n", "last without"}},
      {"\n\nx\r\n\r", {"\n", "\n", "x\r\n", "\r"}},
      {std::string("nul\0byte\n", 9), {std::string("nul\0byte\n", 9)}},
  };
  for (const Case& c : kCases) EXPECT_EQ(lines_of(c.input), c.lines) << c.input;
}

TEST(ReadLines, HandlesLinesLongerThanOneChunkAndManyShortOnes) {
  std::string longest(3 << 20, 'x');
  std::string input = "short\n" + longest + "\n";
  for (int i = 0; i < 100000; ++i) input += std::to_string(i) + "\n";
  std::vector<std::string> lines = lines_of(input);
  ASSERT_EQ(lines.size(), 100002u);
  EXPECT_EQ(lines[0], "short\n");
  EXPECT_EQ(lines[1], longest + "\n");
  EXPECT_EQ(lines[2], "0\n");
  EXPECT_EQ(lines.back(), "99999\n");
}

TEST(ReadLines, HandsOverALineBeforeTheInputEnds) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::atomic<bool> first_seen{false};
  std::atomic<bool> first_seen_before_end{false};
  std::thread writer([&] {
    write_all(fds[1], "first\nsec");
    // Wait (bounded) until the reader has handled the first line; a reader
    // that waits for the end of input never does.
    for (int i = 0; i < 500 && !first_seen; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    first_seen_before_end = first_seen.load();
    write_all(fds[1], "ond\nlast");
    ::close(fds[1]);
  });
  std::vector<std::string> lines;
  read_lines(fds[0], [&](std::string_view line) {
    lines.emplace_back(line);
    first_seen = true;
  });
  writer.join();
  ::close(fds[0]);
  EXPECT_TRUE(first_seen_before_end);
  EXPECT_EQ(lines, (std::vector<std::string>{"first\n", "second\n", "last"}));
}

TEST(ReadLineBlocks, HandsOverOnlyCompleteLinesUntilTheEnd) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  write_all(fds[1], "a\nb\r\n\nc");  // one atomic write: one read gets it all
  ::close(fds[1]);
  std::vector<std::string> blocks;
  read_line_blocks(fds[0], [&](std::string_view block) { blocks.emplace_back(block); });
  ::close(fds[0]);
  EXPECT_EQ(blocks, (std::vector<std::string>{"a\nb\r\n\n", "c"}));

  std::string_view block = "a\nb\r\n\nc";
  std::vector<std::string> lines;
  while (!block.empty()) lines.emplace_back(next_line(block));
  EXPECT_EQ(lines, (std::vector<std::string>{"a\n", "b\r\n", "\n", "c"}));
}

TEST(WithoutLineFeed, RemovesOnlyTheFinalLineFeed) {
  EXPECT_EQ(without_line_feed("a\r\n"), "a\r");
  EXPECT_EQ(without_line_feed("a"), "a");
  EXPECT_EQ(without_line_feed("\n"), "");
  EXPECT_EQ(without_line_feed(""), "");
}

}  // namespace
}  // namespace vestrimo::intake
