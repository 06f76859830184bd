#include "present/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "base/text.h"

namespace vestrimo::present {

namespace {

// A positive decimal integer with optional blanks around it and an optional
// "+", or 0 for anything else.
long long positive_integer(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && base::is_ascii_space(text[i])) ++i;
  if (i < text.size() && text[i] == '+') ++i;
  size_t digits = i;
  long long value = 0;
  while (i < text.size() && base::is_digit(text[i])) {
    if (value > 1'000'000'000) return 0;  // far beyond any terminal
    value = value * 10 + (text[i] - '0');
    ++i;
  }
  if (i == digits) return 0;
  while (i < text.size() && base::is_ascii_space(text[i])) ++i;
  return i == text.size() ? value : 0;
}

}  // namespace

long long terminal_width() {
  if (const char* columns = std::getenv("COLUMNS")) {
    if (long long width = positive_integer(columns); width > 0) return width;
  }
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace vestrimo::present
