#include "intake/pipe_append.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/failure.h"

namespace vestrimo::intake {
namespace {

[[noreturn]] void fail_on(const char* what, const std::string& path, int error) {
  base::fail(std::string("cannot ") + what + " the pipe " + path + ": " + std::strerror(error));
}

}  // namespace

void append_to_pipe(const std::string& path, std::string_view bytes) {
  // A path with a NUL byte cannot be handed to the system unchanged; cutting
  // it short would write somewhere else.
  if (path.find('\0') != std::string::npos)
    base::fail("cannot open the pipe: its path holds a NUL character");
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) fail_on("open", path, errno);
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      ::close(fd);
      fail_on("write to", path, error);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::close(fd) != 0 && errno != EINTR) fail_on("close", path, errno);
}

}  // namespace vestrimo::intake
