/*
 * Writes entry times as local date and time, tells how long that text will be, and reads the
 * current UTC offset. Both entry time functions first reduce the value to a whole second through
 * containing_second, which is where values that are no number or do not fit are refused. Years of
 * four digits take quick paths, and other years go through strftime. The offset reading is held by
 * the caller, so no state is shared here.
 */
#include "present/local_time.h"

#include <charconv>
#include <cmath>
#include <ctime>

#include "base/failure.h"

namespace vestrimo::present {

namespace {

using Kind = EntryMember::Kind;

// The whole second that contains the instant `ts`.
std::time_t containing_second(const EntryMember& ts) {
  if (ts.kind == Kind::kInteger) {
    long long seconds = 0;
    const auto [end, error] = std::from_chars(ts.text.data(), ts.text.data() + ts.text.size(), seconds);
    // The whole text must be consumed, so trailing characters fail just as an overflow does.
    if (error != std::errc() || end != ts.text.data() + ts.text.size())
      base::fail("time stamp out of range: " + std::string(ts.text));
    return static_cast<std::time_t>(seconds);
  }
  if (ts.kind == Kind::kDouble) {
    // Rounds down and not toward zero: -0.5 lies in second -1, where a plain cast would give 0.
    double seconds = std::floor(ts.number);
    // 2^63 as a double; anything at or beyond it does not fit a time_t.
    constexpr double kLimit = 9223372036854775808.0;
    // Checked before the cast, which is undefined for a value that does not fit. The lower limit
    // itself is allowed because -2^63 is representable.
    if (!std::isfinite(seconds) || seconds >= kLimit || seconds < -kLimit)
      base::fail("time stamp out of range: " + text_form(ts));
    return static_cast<std::time_t>(seconds);
  }
  base::fail("time stamp is not a number: " + text_form(ts));
}

// Seconds between which the local year lies within 1000 to 9999 whatever the
// zone: from 1000-01-01 to 9999-12-31 UTC, two days (more than any UTC
// offset) inside.
constexpr std::time_t kFourDigitYearsFrom = -30610224000 + 2 * 86400;
// Exclusive, unlike the lower bound.
constexpr std::time_t kFourDigitYearsTo = 253402300800 - 2 * 86400;

std::tm local_parts(const EntryMember& ts) {
  const std::time_t seconds = containing_second(ts);
  std::tm parts{};
  if (!localtime_r(&seconds, &parts)) base::fail("time stamp out of range: " + text_form(ts));
  return parts;
}

void append_two_digits(std::string& out, int value) {
  out += static_cast<char>('0' + value / 10);
  out += static_cast<char>('0' + value % 10);
}

}  // namespace

void append_local_time(const EntryMember& ts, char separator, std::string& out) {
  const std::tm parts = local_parts(ts);
  // Added as long long, since tm_year near the top of int would overflow.
  const long long year = parts.tm_year + 1900LL;
  // The digit pairs below can only write a year of exactly four digits. The pattern is built as an
  // array because the separator is known only at run time.
  if (year < 1000 || year > 9999) {
    const char pattern[] = {'%', 'Y', '-', '%', 'm', '-', '%', 'd', separator,
                            '%', 'H', ':', '%', 'M', ':', '%', 'S', '\0'};
    char buffer[64];
    out.append(buffer, std::strftime(buffer, sizeof buffer, pattern, &parts));
    return;
  }
  append_two_digits(out, static_cast<int>(year / 100));
  append_two_digits(out, static_cast<int>(year % 100));
  out += '-';
  append_two_digits(out, parts.tm_mon + 1);
  out += '-';
  append_two_digits(out, parts.tm_mday);
  out += separator;
  append_two_digits(out, parts.tm_hour);
  out += ':';
  append_two_digits(out, parts.tm_min);
  out += ':';
  append_two_digits(out, parts.tm_sec);
}

std::size_t local_time_length(const EntryMember& ts) {
  const std::time_t seconds = containing_second(ts);
  // 10 characters of date, the separator and 8 of time. Outside this range the text is really
  // written and measured, which also brings the conversion failures.
  if (seconds >= kFourDigitYearsFrom && seconds < kFourDigitYearsTo) return 19;
  std::string text;
  append_local_time(ts, ' ', text);
  return text.size();
}

std::string_view utc_offset_now(OffsetReading& reading) {
  const std::time_t now = std::time(nullptr);
  // Within the same second the stored text is returned without another conversion.
  if (now != reading.second) {
    std::tm parts{};
    if (!localtime_r(&now, &parts)) base::fail("cannot read the local time");
    // As strftime's "%z" writes it: whole minutes, the sign taken first.
    const long minutes = (parts.tm_gmtoff < 0 ? -parts.tm_gmtoff : parts.tm_gmtoff) / 60;
    std::string text(1, parts.tm_gmtoff < 0 ? '-' : '+');
    append_two_digits(text, static_cast<int>(minutes / 60 % 100));
    text += ':';
    append_two_digits(text, static_cast<int>(minutes % 60));
    // copy() adds no terminator. The text is always six characters, so the zero bytes that
    // `reading.text` starts with still end it.
    text.copy(reading.text, sizeof reading.text - 1);
    // Set last, so a failed conversion does not mark the old text as current.
    reading.second = now;
  }
  return std::string_view(reading.text);
}

}  // namespace vestrimo::present
