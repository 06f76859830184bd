// Line-by-line reading of an input stream that hands over each line as soon
// as it is complete, so a line typed or piped in is handled before the next
// one arrives, and memory grows only with the longest line.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace vestrimo::intake {

// Reads `fd` with read(2) in large chunks until end of input and calls
// `handle` with every line as read: its bytes up to and including the line
// feed, or without one for a last line that has none. The view is valid only
// during the call. A read error is an unexpected failure.
void read_lines(int fd, const std::function<void(std::string_view)>& handle);

// Like read_lines, but hands over each block that LineBlockReader::next
// gives. Callers that work on several lines together use it.
void read_line_blocks(int fd, const std::function<void(std::string_view)>& handle_block);

// Reads an input stream in blocks of whole lines. Two blocks are held at
// once: the block handed over last stays in place while the next one is
// read, so that other threads can still work on it.
class LineBlockReader {
 public:
  explicit LineBlockReader(int fd);

  // The next block: every complete line that has arrived, as read, up to
  // about a megabyte of them (more for one longer line). It waits for input
  // only until it holds one complete line; then it reads on only while that
  // needs no waiting, so a line typed or piped in is handed over before the
  // next one arrives. At end of input, a last line without line feed comes
  // as a block of its own, then nothing. The view stays valid until the
  // call after next. A read error is an unexpected failure.
  std::optional<std::string_view> next();

  // Whether reading can go on without waiting: input or its end has
  // arrived, or the input is a file.
  bool ready() const;

 private:
  int fd_;
  bool regular_file_ = false;
  std::vector<char> buffers_[2];
  int current_ = 0;       // the buffer of the block handed over last
  std::size_t rest_ = 0;  // in it: where the bytes after that block start
  std::size_t end_ = 0;   // and end
  bool ended_ = false;    // the end of input was read
};

// The first line of `block` (with its line feed, if any), removed from it.
std::string_view next_line(std::string_view& block);

// `line` without the line feed at its end, if any; a carriage return stays.
std::string_view without_line_feed(std::string_view line);

}  // namespace vestrimo::intake
