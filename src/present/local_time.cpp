#include "present/local_time.h"

#include <cmath>
#include <ctime>
#include <limits>

#include "base/failure.h"

namespace vestrimo::present {

namespace {

// The whole second that contains the instant `ts`.
std::time_t containing_second(const server::Json& ts) {
  if (ts.is_integer()) {
    std::optional<long long> seconds = server::to_long(ts.as_integer());
    if (!seconds) base::fail("time stamp out of range: " + ts.as_integer().digits);
    return static_cast<std::time_t>(*seconds);
  }
  if (ts.is_double()) {
    double seconds = std::floor(ts.as_double());
    // 2^63 as a double; anything at or beyond it does not fit a time_t.
    constexpr double kLimit = 9223372036854775808.0;
    if (!std::isfinite(seconds) || seconds >= kLimit || seconds < -kLimit)
      base::fail("time stamp out of range: " + server::text_form(ts));
    return static_cast<std::time_t>(seconds);
  }
  base::fail("time stamp is not a number: " + server::text_form(ts));
}

std::string format_time(const std::tm& parts, const char* pattern) {
  char buffer[128];
  size_t n = std::strftime(buffer, sizeof buffer, pattern, &parts);
  return std::string(buffer, n);
}

}  // namespace

std::string local_time_text(const server::Json& ts, const char* pattern) {
  std::time_t seconds = containing_second(ts);
  std::tm parts{};
  if (!localtime_r(&seconds, &parts)) base::fail("time stamp out of range: " + server::text_form(ts));
  return format_time(parts, pattern);
}

std::string utc_offset_now() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  if (!localtime_r(&now, &parts)) base::fail("cannot read the local time");
  std::string offset = format_time(parts, "%z");
  if (offset.size() >= 2) offset.insert(offset.size() - 2, ":");
  return offset;
}

}  // namespace vestrimo::present
