#include "intake/line_reader.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/failure.h"

namespace vestrimo::intake {
namespace {
constexpr std::size_t kChunk = 1 << 20;
}

LineBlockReader::LineBlockReader(int fd) : fd_(fd) {
  struct stat status;
  regular_file_ = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

bool LineBlockReader::ready() const {
  if (regular_file_) return true;
  pollfd wanted{fd_, POLLIN, 0};
  return ::poll(&wanted, 1, 0) > 0;  // readable, ended or failed: a read returns at once
}

std::optional<std::string_view> LineBlockReader::next() {
  if (ended_) {
    // What follows the last line feed, if anything.
    if (rest_ == end_) return std::nullopt;
    std::string_view last(buffers_[current_].data() + rest_, end_ - rest_);
    rest_ = end_;
    return last;
  }
  // The incomplete line after the last block goes to the front of the other
  // buffer, and the input is read after it.
  const std::vector<char>& from = buffers_[current_];
  std::vector<char>& into = buffers_[1 - current_];
  const std::size_t carried = end_ - rest_;
  if (into.size() < std::max(kChunk, 2 * carried)) into.resize(std::max(kChunk, 2 * carried));
  if (carried > 0) std::memcpy(into.data(), from.data() + rest_, carried);
  std::size_t end = carried;
  std::size_t complete = 0;  // bytes of complete lines in `into`
  while (true) {
    if (end == into.size()) {
      if (complete > 0) break;
      into.resize(into.size() * 2);  // one line longer than the buffer
    }
    if (complete > 0 && !ready()) break;
    const ssize_t count = ::read(fd_, into.data() + end, into.size() - end);
    if (count < 0) {
      if (errno == EINTR) continue;
      base::fail(std::string("cannot read standard input: ") + std::strerror(errno));
    }
    if (count == 0) {
      ended_ = true;
      break;
    }
    // Only the new bytes can hold line feeds; the bytes before them belong
    // to a line that was already known to be incomplete.
    const char* last =
        static_cast<const char*>(memrchr(into.data() + end, '\n', static_cast<std::size_t>(count)));
    end += static_cast<std::size_t>(count);
    if (last != nullptr) complete = static_cast<std::size_t>(last - into.data()) + 1;
  }
  current_ = 1 - current_;
  rest_ = complete;
  end_ = end;
  if (complete > 0) return std::string_view(into.data(), complete);
  // The end of input, with no line feed since the last block.
  return next();
}

void read_line_blocks(int fd, const std::function<void(std::string_view)>& handle_block) {
  LineBlockReader reader(fd);
  while (std::optional<std::string_view> block = reader.next()) handle_block(*block);
}

void read_lines(int fd, const std::function<void(std::string_view)>& handle) {
  read_line_blocks(fd, [&](std::string_view block) {
    while (!block.empty()) handle(next_line(block));
  });
}

std::string_view next_line(std::string_view& block) {
  const void* found = std::memchr(block.data(), '\n', block.size());
  std::size_t length = found ? static_cast<const char*>(found) - block.data() + 1 : block.size();
  std::string_view line = block.substr(0, length);
  block.remove_prefix(length);
  return line;
}

std::string_view without_line_feed(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  return line;
}

}  // namespace vestrimo::intake
