#include "intake/line_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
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

TEST(LineBlockReader, KeepsTheLastBlockInPlaceWhileTheNextIsRead) {
  // Lines of every length up to three times the first buffer, so that
  // incomplete lines are carried between the two buffers, which also grow.
  std::string input;
  for (std::size_t length = 1; input.size() < (8u << 20); length = length * 3 + 7) {
    input += std::string(length % (3 << 20), static_cast<char>('a' + length % 26)) + "\n";
  }
  input += "last without line feed";
  char path[] = "/tmp/line_reader_test.XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ::unlink(path);
  write_all(fd, input);
  ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);

  LineBlockReader reader(fd);
  EXPECT_TRUE(reader.ready());  // a file never makes a read wait
  std::string joined;
  std::optional<std::string_view> before = reader.next();
  ASSERT_TRUE(before.has_value());
  std::string before_copy(*before);
  while (std::optional<std::string_view> block = reader.next()) {
    // The block handed over before this one is still intact.
    ASSERT_EQ(*before, before_copy);
    joined += *before;
    EXPECT_TRUE(block->back() == '\n' || *block == "last without line feed");
    before = block;
    before_copy = *block;
  }
  joined += *before;
  EXPECT_EQ(joined, input);
  EXPECT_FALSE(reader.next().has_value());
  ::close(fd);
}

TEST(LineBlockReader, IsReadyOnlyWhenAReadWouldNotWait) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  LineBlockReader reader(fds[0]);
  EXPECT_FALSE(reader.ready());
  write_all(fds[1], "one\ntwo");
  EXPECT_TRUE(reader.ready());
  // It hands over what has arrived and does not wait for the rest of "two".
  EXPECT_EQ(reader.next(), std::optional<std::string_view>("one\n"));
  EXPECT_FALSE(reader.ready());
  ::close(fds[1]);
  EXPECT_TRUE(reader.ready());  // the end of input has arrived
  EXPECT_EQ(reader.next(), std::optional<std::string_view>("two"));
  EXPECT_FALSE(reader.next().has_value());
  ::close(fds[0]);
}

TEST(WithoutLineFeed, RemovesOnlyTheFinalLineFeed) {
  EXPECT_EQ(without_line_feed("a\r\n"), "a\r");
  EXPECT_EQ(without_line_feed("a"), "a");
  EXPECT_EQ(without_line_feed("\n"), "");
  EXPECT_EQ(without_line_feed(""), "");
}

}  // namespace
}  // namespace vestrimo::intake
