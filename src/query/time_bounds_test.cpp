#include "query/time_bounds.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "base/failure.h"

namespace vestrimo::query {
namespace {

using json::Json;

// Sets the process's local time zone for the life of the object.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneScope() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

struct Moment {
  const char* zone;
  const char* text;
  long long seconds;
};

TEST(ToTs, ConvertsLocalTimesInEachZone) {
  const Moment cases[] = {
      {"UTC", "1970-01-01", 0},
      {"UTC", "1970-01-01 00:01", 60},
      {"UTC", "1970-01-01 00:01:05", 65},
      {"UTC", "1969-12-31 23:59:59", -1},
      {"UTC", "1970-01-01 \t\n", 0},
      {"UTC", "2024-02-29", 1709164800},
      {"UTC", "0001-01-01", -62135596800},
      {"UTC", "9999-12-31 23:59", 253402300740},
      // POSIX names count offsets west: Etc/GMT-1 is one hour ahead of UTC.
      {"Etc/GMT-1", "1970-01-01 01:00", 0},
      {"Etc/GMT-1", "1970-01-01", -3600},
      {"Europe/Berlin", "2024-01-01", 1704063600},
      // Skipped hour: 02:30 is read with the winter offset, same as 03:30.
      {"Europe/Berlin", "2024-03-31 02:30", 1711848600},
      {"Europe/Berlin", "2024-03-31 03:30", 1711848600},
      // Repeated hour: the earlier moment, 00:30 UTC.
      {"Europe/Berlin", "2024-10-27 02:30", 1729989000},
      {"Europe/Berlin", "2024-10-27 03:00", 1729994400},
      // Half-hour shifts: 02:00-02:30 skipped in October, 01:30-02:00 repeated in April.
      {"Australia/Lord_Howe", "2024-10-06 02:15", 1728143100},
      {"Australia/Lord_Howe", "2024-10-06 02:45", 1728143100},
      {"Australia/Lord_Howe", "2024-04-07 01:45", 1712414700},
      {"America/New_York", "2024-03-10 02:30", 1710055800},
      {"America/New_York", "2024-03-10 03:30", 1710055800},
      {"America/New_York", "2024-11-03 01:30", 1730611800},
      {"America/New_York", "2024-07-01 12:00", 1719849600},
  };
  for (const Moment& c : cases) {
    ZoneScope zone(c.zone);
    EXPECT_EQ(to_ts(c.text), std::optional<Json>(json::json_integer(c.seconds))) << c.zone << " " << c.text;
  }
}

TEST(ToTs, PassesKeywordsAndIgnoresOtherTexts) {
  ZoneScope zone("UTC");
  for (const char* keyword : {"now", "begin", "yesterday"}) {
    EXPECT_EQ(to_ts(keyword), std::optional<Json>(Json(keyword)));
  }
  const char* no_value[] = {
      "Yesterday", "NOW",       "now ",        " now", "today",      "last week",      "24-01-01",
      "2024-1-01", "2024-01-1", " 2024-01-01", "",     "2024/01/01", "２０２４-01-01",
  };
  for (const char* text : no_value) EXPECT_EQ(to_ts(text), std::nullopt) << '"' << text << '"';
}

TEST(ToTs, RefusesMalformedOrImpossibleTimes) {
  ZoneScope zone("UTC");
  const char* failures[] = {
      "2024-01-01 12:00 ",     // anything after a time, white space included
      "2024-01-01 12:00:00 ",  //
      "2024-01-01 12:00:00x",  //
      "2024-01-01T12:00",      // "T" before the time
      "2024-01-01 1:00",       // one-digit hour
      "2024-01-01  12:00",     // two spaces
      "2024-01-01x",           //
      "2024-01-01 12",         //
      "2024-01-01 12:00:0",    //
      "2024-13-01",            // month 13
      "2024-00-10",            //
      "2024-02-30",            // 30 February
      "2023-02-29",            // not a leap year
      "1900-02-29",            //
      "2024-04-31",            //
      "2024-01-00",            //
      "2024-01-01 24:00",      // hour 24
      "2024-01-01 12:60",      // minute 60
      "2024-01-01 12:00:60",   // second 60
      "0000-01-01",            // year 0000
  };
  for (const char* text : failures) EXPECT_THROW(to_ts(text), base::Failure) << '"' << text << '"';
  EXPECT_EQ(to_ts("2000-02-29"), std::optional<Json>(json::json_integer(951782400)));
}

}  // namespace
}  // namespace vestrimo::query
