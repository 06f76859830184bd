#include "intake/line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "cli/failure.h"

namespace vestrimo::intake {
namespace {
constexpr std::size_t kChunk = 1 << 20;
}

void read_lines(int fd, const std::function<void(std::string_view)>& handle) {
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
      fail(std::string("cannot read standard input: ") + std::strerror(errno));
    }
    if (count == 0) {
      if (begin < end) handle(std::string_view(buffer.data() + begin, end - begin));
      return;
    }
    // Only the new bytes can hold line feeds; the bytes before them belong
    // to a line that was already known to be incomplete.
    std::size_t scan = end;
    end += static_cast<std::size_t>(count);
    while (const void* found = std::memchr(buffer.data() + scan, '\n', end - scan)) {
      std::size_t after = static_cast<const char*>(found) - buffer.data() + 1;
      handle(std::string_view(buffer.data() + begin, after - begin));
      begin = scan = after;
    }
    if (begin == end) begin = end = 0;
  }
}

std::string_view without_line_feed(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  return line;
}

}  // namespace vestrimo::intake
