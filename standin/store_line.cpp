#include "standin/store_line.h"

#include <cstdint>

#include "base/failure.h"
#include "base/text.h"
#include "base/utf8.h"
#include "intake/digest.h"
#include "intake/normal_form.h"

namespace vestrimo::standin {

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
long long days_from_civil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Reads `count` digits at `pos` into `out`; false when they are not there.
bool read_digits(std::string_view s, std::size_t pos, std::size_t count, int& out) {
  if (pos + count > s.size()) return false;
  out = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (!base::is_digit(s[i])) return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

std::optional<double> rfc3339_seconds(std::string_view s) {
  int year, month, day, hour, minute, second;
  if (!read_digits(s, 0, 4, year) || s.size() < 20 || s[4] != '-' || !read_digits(s, 5, 2, month) ||
      s[7] != '-' || !read_digits(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't') ||
      !read_digits(s, 11, 2, hour) || s[13] != ':' || !read_digits(s, 14, 2, minute) || s[16] != ':' ||
      !read_digits(s, 17, 2, second)) {
    return std::nullopt;
  }
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
    return std::nullopt;
  }
  std::size_t pos = 19;
  double fraction = 0;
  if (pos < s.size() && s[pos] == '.') {
    double scale = 0.1;
    ++pos;
    const std::size_t first = pos;
    while (pos < s.size() && base::is_digit(s[pos])) {
      fraction += (s[pos] - '0') * scale;
      scale /= 10;
      ++pos;
    }
    if (pos == first) return std::nullopt;
  }
  long long offset = 0;
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    ++pos;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    int oh, om;
    if (!read_digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' ||
        !read_digits(s, pos + 4, 2, om) || oh > 23 || om > 59) {
      return std::nullopt;
    }
    offset = (oh * 3600LL + om * 60LL) * (s[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;
  const long long days = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  const long long local = days * 86400 + hour * 3600LL + minute * 60LL + second;
  return static_cast<double>(local - offset) + fraction;
}

std::optional<LineEvent> parse_line(std::string_view line, double now) {
  if (!base::valid_utf8(line)) return std::nullopt;
  std::string normal;
  try {
    normal = intake::normal_form(line);
  } catch (const base::Failure&) {
    return std::nullopt;
  }
  // The normal form is "when host proc[pid]: text" with the number always
  // present, so the pieces can be cut from it without further checks.
  const std::size_t colon = normal.find(": ");
  const std::string_view prefix = std::string_view(normal).substr(0, colon);
  const std::size_t first_blank = prefix.find(' ');
  const std::size_t second_blank = prefix.find(' ', first_blank + 1);
  const std::size_t bracket = prefix.rfind('[');
  if (colon == std::string::npos || first_blank == std::string::npos || second_blank == std::string::npos ||
      bracket == std::string::npos || bracket < second_blank) {
    return std::nullopt;
  }
  LineEvent event;
  const std::string_view when = prefix.substr(0, first_blank);
  event.ts = rfc3339_seconds(when).value_or(now);
  event.host = std::string(prefix.substr(first_blank + 1, second_blank - first_blank - 1));
  event.proc = std::string(prefix.substr(second_blank + 1, bracket - second_blank - 1));
  event.pid = std::string(prefix.substr(bracket + 1, prefix.size() - bracket - 2));
  event.text = normal.substr(colon + 2);
  const intake::Digest digest = intake::sha256(normal);
  event.digest.assign(digest.begin(), digest.end());
  return event;
}

}  // namespace vestrimo::standin
