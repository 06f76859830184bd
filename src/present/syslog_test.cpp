/*
 * Checks the syslog lines byte for byte by printing JSON entries under a chosen time zone. The
 * zone is process-wide state: each print sets it first, and the fixture clears it after every
 * test. Covered are the line's layout and its defaults, the choice of UTC offset, and what remains
 * of the output when an entry fails.
 */
#include "present/syslog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "base/failure.h"
#include "present/print_entries_for_test.h"

namespace vestrimo::present {
namespace {

// `tz` is set before the entries are printed, and tzset() makes the C library take up the new
// value. The setting outlasts the call, so tests that use this belong to SyslogTest.
Printed print(const std::string& entries_json, const char* tz) {
  setenv("TZ", tz, 1);
  tzset();
  return print_entries(entries_json, [](const EntryList& entries, base::OutputBuffer& out) {
    print_syslog(entries, base::Options{}, out);
  });
}

class SyslogTest : public testing::Test {
 protected:
  // Runs after failed assertions too, so a zone set by one test does not leak into the next.
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }
};

// The label is there to show that it leaves no trace in the line, and the markers in the text to
// show that they are removed.
const std::string kQuota =
    R"({"ts":1700000000,"host":"node7","proc":"sshd","pid":4242,"text":"disk <#%@quota@%#> exceeded","label":"ERROR"})";

// POSIX zone strings count hours west of UTC, so "<+01>-1" lies one hour ahead: 1700000000 is
// 22:13:20 in UTC and prints as 23:13:20+01:00. Fractions round down, not toward zero, which takes
// -0.5 to 23:59:59 of the day before the epoch.
TEST_F(SyslogTest, Lines) {
  struct Case {
    const char* what;
    const char* tz;
    std::string entries;
    std::string expected;
  } cases[] = {
      {"no entries", "UTC", "[]", ""},
      {"one hour ahead", "<+01>-1", "[" + kQuota + "]",
       "2023-11-14T23:13:20+01:00 node7 sshd[4242]: disk quota exceeded\n"},
      {"UTC is +00:00", "UTC", "[" + kQuota + "]",
       "2023-11-14T22:13:20+00:00 node7 sshd[4242]: disk quota exceeded\n"},
      {"offset with minutes behind UTC", "<-0330>3:30", "[" + kQuota + "]",
       "2023-11-14T18:43:20-03:30 node7 sshd[4242]: disk quota exceeded\n"},
      {"fraction dropped", "UTC", R"([{"ts":1700000000.75,"host":"h","proc":"p","pid":1,"text":"t"}])",
       "2023-11-14T22:13:20+00:00 h p[1]: t\n"},
      {"negative fraction names the containing second", "UTC",
       R"([{"ts":-0.5,"host":"h","proc":"p","pid":1,"text":"t"}])", "1969-12-31T23:59:59+00:00 h p[1]: t\n"},
      {"pid missing, 0 or null", "UTC",
       R"([{"ts":0,"host":"h","proc":"p","text":"a"},{"ts":0,"host":"h","proc":"p","pid":0,"text":"b"},)"
       R"({"ts":0,"host":"h","proc":"p","pid":null,"text":"c"}])",
       "1970-01-01T00:00:00+00:00 h p[0]: a\n1970-01-01T00:00:00+00:00 h p[0]: b\n"
       "1970-01-01T00:00:00+00:00 h p[0]: c\n"},
      {"count ignored, line breaks kept, markers in proc removed", "UTC",
       R"([{"ts":0,"host":"h","proc":"<#%@p@%#>","pid":7,"text":"a\nb","count":5}])",
       "1970-01-01T00:00:00+00:00 h p[7]: a\nb\n"},
      {"missing host shows the nil value", "UTC", R"([{"ts":0,"proc":"p","pid":7,"text":"t"}])",
       "1970-01-01T00:00:00+00:00 - p[7]: t\n"},
  };
  for (const Case& c : cases) {
    Printed p = print(c.entries, c.tz);
    EXPECT_FALSE(p.failed) << c.what;
    EXPECT_EQ(p.out, c.expected) << c.what;
  }
}

// Berlin changes its offset over the year, so one of the two entries always carries an offset that
// differs from the one in force at its own time. In a winter run the summer entry reads
// 06:26:40+01:00, although that wall-clock time was at +02:00.
TEST_F(SyslogTest, OffsetIsTheOneInForceNowNotAtTheEntrysTime) {
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  const std::string offset_now = parts.tm_isdst ? "+02:00" : "+01:00";
  // One summer and one winter entry: wall-clock times of their own, the
  // offset of the run for both.
  Printed p = print(R"([{"ts":1690000000,"host":"h","proc":"p","pid":1,"text":"summer"},)"
                    R"({"ts":1700000000,"host":"h","proc":"p","pid":1,"text":"winter"}])",
                    "Europe/Berlin");
  EXPECT_EQ(p.out, "2023-07-22T06:26:40" + offset_now + " h p[1]: summer\n" + "2023-11-14T23:13:20" +
                       offset_now + " h p[1]: winter\n");
}

// Each bad entry follows a good one, and the output must be exactly the good line. With the pid
// given as text, for instance, the time, host and proc are already appended when the failure
// comes, and have to be taken back.
TEST_F(SyslogTest, FailuresKeepEarlierLines) {
  const std::string first = R"({"ts":0,"host":"h","proc":"p","pid":1,"text":"ok"},)";
  const std::string first_line = "1970-01-01T00:00:00+00:00 h p[1]: ok\n";
  for (const char* bad : {
           R"({"host":"h","proc":"p","text":"t"})",
           R"({"ts":"0","host":"h","proc":"p","text":"t"})",
           R"({"ts":1e300,"host":"h","proc":"p","text":"t"})",
           R"({"ts":123456789012345678901234567890,"host":"h","proc":"p","text":"t"})",
           R"({"ts":0,"host":"h","text":"t"})",
           R"({"ts":0,"host":"h","proc":null,"text":"t"})",
           R"({"ts":0,"host":"h","proc":"p"})",
           R"({"ts":0,"host":"h","proc":"p","text":["t"]})",
           R"({"ts":0,"host":"h","proc":"p","pid":"1","text":"t"})",
           R"("not an entry")",
       }) {
    Printed p = print("[" + first + bad + "]", "UTC");
    EXPECT_TRUE(p.failed) << bad;
    EXPECT_EQ(p.out, first_line) << bad;
  }
}

}  // namespace
}  // namespace vestrimo::present
