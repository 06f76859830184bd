#include "base/failure.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vestrimo::base {

std::string program_name = "vestrimo-client";

void fail(std::string message) {
  throw Failure(message);
}

void eprint(std::string_view text) {
  std::fflush(stdout);
  std::string line(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void quit(std::string text, int code) {
  throw Quit{std::move(text), code};
}

void flush_standard_output() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return;
  const std::string reason = std::strerror(errno);
  std::clearerr(stdout);
  fail("cannot write standard output: " + reason);
}

}  // namespace vestrimo::base
