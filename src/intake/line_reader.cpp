#include "intake/line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/failure.h"

namespace vestrimo::intake {
namespace {
constexpr std::size_t kChunk = 1 << 20;
}

void read_line_blocks(int fd, const std::function<void(std::string_view)>& handle_block) {
  std::vector<char> buffer(kChunk);
  std::size_t begin = 0;  // start of the incomplete line
  std::size_t end = 0;    // end of the bytes read so far
  while (true) {
    if (end == buffer.size()) {
      if (begin > 0) {
        std::memmove(buffer.data(), buffer.data() + begin, end - begin);
        end -= begin;
        begin = 0;
      } else {
        buffer.resize(buffer.size() * 2);  // one line longer than the buffer
      }
    }
    ssize_t count = ::read(fd, buffer.data() + end, buffer.size() - end);
    if (count < 0) {
      if (errno == EINTR) continue;
      base::fail(std::string("cannot read standard input: ") + std::strerror(errno));
    }
    if (count == 0) {
      if (begin < end) handle_block(std::string_view(buffer.data() + begin, end - begin));
      return;
    }
    // Only the new bytes can hold line feeds; the bytes before them belong
    // to a line that was already known to be incomplete.
    std::size_t scan = end;
    end += static_cast<std::size_t>(count);
    const char* last = static_cast<const char*>(memrchr(buffer.data() + scan, '\n', end - scan));
    if (last != nullptr) {
      std::size_t after = last - buffer.data() + 1;
      handle_block(std::string_view(buffer.data() + begin, after - begin));
      begin = after;
    }
    if (begin == end) begin = end = 0;
  }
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
