// Hints and progress for a terminal on standard error, and nothing otherwise.
#include "base/operator_notes.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace vestrimo::base {

namespace {

void write_error(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
}

}  // namespace

bool notes_wanted() {
  // The static is set at the first call, so redirecting standard error later does not change the
  // answer.
  static const bool terminal = isatty(STDERR_FILENO) == 1;
  return terminal;
}

void note(std::string_view line) {
  if (!notes_wanted()) return;
  std::string text(line);
  text += '\n';
  write_error(text);
}

void note_in_place(std::string_view text) {
  if (!notes_wanted()) return;
  std::string line = "\r";
  line += text;
  // Without the erase, a shorter text would leave the tail of a longer one on screen.
  line += "\x1b[K";
  write_error(line);
}

std::string grouped(unsigned long long count) {
  const std::string digits = std::to_string(count);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t at = 0; at < digits.size(); ++at) {
    // A comma goes in where the digits left are a multiple of three: for 12345 that is at index 2,
    // giving "12,345".
    if (at > 0 && (digits.size() - at) % 3 == 0) out += ',';
    out += digits[at];
  }
  return out;
}

}  // namespace vestrimo::base
