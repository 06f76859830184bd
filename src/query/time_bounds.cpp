#include "query/time_bounds.h"

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/text.h"

namespace vestrimo::query {

namespace {

// True when text[pos..] starts with the pattern, where '9' stands for a digit
// and every other character for itself.
bool matches_at(std::string_view text, std::size_t pos, std::string_view pattern) {
  if (pos > text.size() || text.size() - pos < pattern.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = text[pos + i];
    if (pattern[i] == '9' ? !base::is_digit(c) : c != pattern[i]) return false;
  }
  return true;
}

int number_at(std::string_view text, std::size_t pos, std::size_t digits) {
  int value = 0;
  for (std::size_t i = 0; i < digits; ++i) value = value * 10 + (text[pos + i] - '0');
  return value;
}

bool is_leap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to the given proleptic Gregorian date.
long long days_from_civil(long long year, int month, int day) {
  year -= month <= 2;
  const long long era = (year >= 0 ? year : year - 399) / 400;
  const long long year_of_era = year - era * 400;
  const long long day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long long day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

// The local zone's UTC offset (seconds east) at the moment `t`.
long long offset_at(long long t) {
  const std::time_t moment = static_cast<std::time_t>(t);
  std::tm fields{};
  if (!localtime_r(&moment, &fields)) base::fail("cannot find the local time zone's offset");
  return fields.tm_gmtoff;
}

[[noreturn]] void unreadable(std::string_view text, std::string_view why) {
  base::fail("cannot read the time \"" + std::string(text) + "\" (" + std::string(why) +
             "); write YYYY-MM-DD [HH:MM[:SS]]");
}

}  // namespace

long long local_to_epoch(int year, int month, int day, int hour, int minute, int second) {
  // The wall-clock time read as if it were UTC; the moment is wall - offset
  // for an offset that is in force at that moment.
  const long long wall = days_from_civil(year, month, day) * 86400 + hour * 3600LL + minute * 60LL + second;

  // Every offset in force within a day and a bit around the time (zone
  // offsets stay within +-26 hours), sampled hourly.
  std::vector<long long> offsets;
  for (long long hours = -27; hours <= 27; ++hours) {
    const long long offset = offset_at(wall + hours * 3600);
    if (std::find(offsets.begin(), offsets.end(), offset) == offsets.end()) offsets.push_back(offset);
  }

  std::optional<long long> earliest;
  for (long long offset : offsets) {
    const long long moment = wall - offset;
    if (offset_at(moment) == offset && (!earliest || moment < *earliest)) earliest = moment;
  }
  if (earliest) return *earliest;

  // Skipped by a forward change: read the time with the offset in force
  // just before the change, which is the offset at the earliest candidate.
  const long long largest = *std::max_element(offsets.begin(), offsets.end());
  return wall - offset_at(wall - largest);
}

std::optional<json::Json> to_ts(std::string_view text) {
  if (text == "now" || text == "begin" || text == "yesterday") return json::Json(std::string(text));
  if (!matches_at(text, 0, "9999-99-99")) return std::nullopt;

  std::size_t end = 10;
  bool has_time = false;
  if (matches_at(text, end, " 99:99")) {
    has_time = true;
    end += 6;
    if (matches_at(text, end, ":99")) end += 3;
  }
  // Nothing may follow, except white space after a date alone.
  for (std::size_t pos = end; pos < text.size(); ++pos) {
    if (has_time || !base::is_ascii_space(text[pos])) unreadable(text, "unexpected text after the date");
  }

  const int year = number_at(text, 0, 4);
  const int month = number_at(text, 5, 2);
  const int day = number_at(text, 8, 2);
  const int hour = has_time ? number_at(text, 11, 2) : 0;
  const int minute = has_time ? number_at(text, 14, 2) : 0;
  const int second = end == 19 ? number_at(text, 17, 2) : 0;
  if (year == 0) unreadable(text, "there is no year 0000");
  if (month < 1 || month > 12) unreadable(text, "no such month");
  if (day < 1 || day > days_in_month(year, month)) unreadable(text, "no such day in that month");
  if (hour > 23 || minute > 59 || second > 59) unreadable(text, "no such time of day");

  return json::json_integer(local_to_epoch(year, month, day, hour, minute, second));
}

}  // namespace vestrimo::query
