#include "present/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "base/text.h"

namespace vestrimo::present {

namespace {

// Widths from here on all mean the same: wider than any text the client
// prints, so nothing wraps. Capping keeps the width arithmetic far from
// overflow.
constexpr long long kWidestWidth = 1'000'000'000'000'000;

// A decimal integer with optional blanks around it and an optional "+", of
// any number of digits (a value beyond kWidestWidth counts as kWidestWidth),
// or 0 for anything else.
long long positive_integer(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && base::is_ascii_space(text[i])) ++i;
  if (i < text.size() && text[i] == '+') ++i;
  size_t digits = i;
  long long value = 0;
  while (i < text.size() && base::is_digit(text[i])) {
    value = std::min(value * 10 + (text[i] - '0'), kWidestWidth);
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
