/*
 * Turns one raw syslog line into an event with time, host, process, number, text and digest. The
 * line must be valid UTF-8 and have a normal form; both the digest and the pieces are taken from
 * that form, not from the raw line. The time comes from a traditional stamp if the prefix starts
 * with one, else from an RFC 3339 stamp, else from the caller's clock. Traditional stamps depend
 * on the process's local time zone, RFC 3339 ones do not. Refusal is an empty optional, not an
 * exception.
 */
#include "standin/store_line.h"

#include <algorithm>
#include <cstdint>
#include <ctime>

#include "base/failure.h"
#include "base/text.h"
#include "base/utf8.h"
#include "intake/digest.h"
#include "intake/normal_form.h"

namespace vestrimo::standin {

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
long long days_from_civil(long long y, unsigned m, unsigned d) {
  // January and February count as the last months of the year before, which puts the leap day at
  // the end of the shifted year. 1970-01-01 becomes year 1969, day 306, and the result is 0.
  y -= m <= 2;
  // Rounds down for negative years too: January of year 0 is shifted to year -1 and belongs to era
  // -1.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March. With March as month 0, April gives (153 + 2) / 5 = 31 days before it.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Reads `count` digits at `pos` into `out`; false when they are not there.
bool read_digits(std::string_view s, std::size_t pos, std::size_t count, int& out) {
  // `out` holds a usable number only after a true result: it is untouched when the text is too
  // short and partly filled when a non-digit turns up.
  if (pos + count > s.size()) return false;
  out = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (!base::is_digit(s[i])) return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

std::optional<TraditionalStamp> traditional_stamp(std::string_view line, double now) {
  int month = 0;
  while (month < 12 && !line.starts_with(kMonths[month])) ++month;
  // The length test comes before `line[3]`, so a line that is just "Dec" is refused without
  // reading past its end.
  if (month == 12 || line.size() < 4 || line[3] != ' ') return std::nullopt;
  std::size_t pos = 4;
  if (pos < line.size() && line[pos] == ' ') ++pos;  // "Dec  5": the day padded with a blank
  int day = 0;
  const std::size_t day_digits = pos + 1 < line.size() && base::is_digit(line[pos + 1]) ? 2 : 1;
  int hour, minute, second;
  if (!read_digits(line, pos, day_digits, day) || day < 1 || day > 31) return std::nullopt;
  pos += day_digits;
  // A blank and "08:40:01" make nine bytes, so this one length test covers every index used below.
  if (pos + 9 > line.size() || line[pos] != ' ' || !read_digits(line, pos + 1, 2, hour) ||
      line[pos + 3] != ':' || !read_digits(line, pos + 4, 2, minute) || line[pos + 6] != ':' ||
      !read_digits(line, pos + 7, 2, second) || hour > 23 || minute > 59 || second > 60) {
    return std::nullopt;
  }
  pos += 9;
  // No year and no zone: the server's local time, in the latest year that
  // does not put the stamp more than a day after `now`.
  const std::time_t now_seconds = static_cast<std::time_t>(now);
  std::tm today{};
  localtime_r(&now_seconds, &today);
  // This year is tried first, then last year. With `now` at 2024-12-15 00:00, "Dec 17 00:00:00"
  // lies two days ahead in 2024 and so becomes 2023.
  for (int year = today.tm_year; year >= today.tm_year - 1; --year) {
    std::tm when{};
    when.tm_year = year;
    when.tm_mon = month;
    when.tm_mday = day;
    when.tm_hour = hour;
    when.tm_min = minute;
    when.tm_sec = second;
    // Lets mktime work out whether daylight saving applies on that date.
    when.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&when);
    // mktime rolls impossible dates over instead of failing: 29 February 2023 turns into 1 March,
    // which the changed day of the month gives away.
    if (seconds != -1 && when.tm_mday == day && seconds <= now_seconds + 86400)
      return TraditionalStamp{static_cast<double>(seconds), pos};
  }
  return std::nullopt;
}

std::optional<double> rfc3339_seconds(std::string_view s) {
  int year, month, day, hour, minute, second;
  // Twenty bytes are the 19 of date and time plus at least one for the zone. The length is tested
  // before the fixed positions are indexed.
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
    // A point needs at least one digit after it.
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
    // The offset is how far local time is ahead of UTC, so it is subtracted at the end:
    // 10:00:00+02:00 gives 7200 and ends up as 08:00 UTC.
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
  // A view into `normal`, which must stay alive and unchanged while the pieces are cut; the event
  // gets its own copies.
  const std::string_view prefix = std::string_view(normal).substr(0, colon);
  const std::size_t first_blank = prefix.find(' ');
  const std::size_t second_blank = prefix.find(' ', first_blank + 1);
  const std::size_t bracket = prefix.rfind('[');
  if (colon == std::string::npos || first_blank == std::string::npos || second_blank == std::string::npos ||
      bracket == std::string::npos || bracket < second_blank) {
    return std::nullopt;
  }
  LineEvent event;
  event.text = normal.substr(colon + 2);
  const intake::Digest digest = intake::sha256(normal);
  event.digest.assign(digest.begin(), digest.end());
  // "Dec 15 08:40:01 host proc[pid]": the stamp holds blanks of its own, so
  // host and process come after it. The digest stays that of the normal
  // form, which the client computes the same way for every line.
  if (const std::optional<TraditionalStamp> stamp = traditional_stamp(prefix, now)) {
    // The clamp keeps substr from throwing when the stamp reaches the end of the prefix. For "Dec
    // 14 08:40:01 node1 sshd[42]" the stamp is 15 bytes long and `rest` is "node1 sshd[42]".
    const std::string_view rest = prefix.substr(std::min(stamp->length + 1, prefix.size()));
    const std::size_t blank = rest.find(' ');
    const std::size_t open = rest.rfind('[');
    if (stamp->length < prefix.size() && prefix[stamp->length] == ' ' && blank != std::string_view::npos &&
        open != std::string_view::npos && open > blank) {
      event.ts = stamp->seconds;
      event.host = std::string(rest.substr(0, blank));
      event.proc = std::string(rest.substr(blank + 1, open - blank - 1));
      event.pid = std::string(rest.substr(open + 1, rest.size() - open - 2));
      return event;
    }
  }
  // Also reached when a traditional stamp is not followed by host and process.
  const std::string_view when = prefix.substr(0, first_blank);
  event.ts = rfc3339_seconds(when).value_or(now);
  event.host = std::string(prefix.substr(first_blank + 1, second_blank - first_blank - 1));
  event.proc = std::string(prefix.substr(second_blank + 1, bracket - second_blank - 1));
  event.pid = std::string(prefix.substr(bracket + 1, prefix.size() - bracket - 2));
  return event;
}

}  // namespace vestrimo::standin
