/*
 * Checks the two stamp readers and the cutting of whole lines, mostly through tables of inputs
 * with expected values. Digests are compared with one computed separately from the line's normal
 * form, so a change in what gets hashed shows up here. The traditional stamps are read under a
 * fixed time zone and a fixed `now`, which keeps the results the same on every machine.
 */
#include "standin/store_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "intake/digest.h"
#include "intake/normal_form.h"

namespace vestrimo::standin {
namespace {

// Four of the stamps name the same instant in different ways, which pins down the sign of the
// offset: 10:00+02:00 and 03:30-04:30 are both 08:00 UTC. The 1969 stamp shows that -1 is an
// ordinary result, distinct from the empty optional.
TEST(Rfc3339Seconds, ReadsStampsWithTheirOffsets) {
  const struct {
    const char* stamp;
    double seconds;
  } cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"2024-05-01T10:00:00+02:00", 1714550400},
      {"2024-05-01T08:00:00Z", 1714550400},
      {"2024-05-01t08:00:00z", 1714550400},
      {"2024-05-01T03:30:00-04:30", 1714550400},
      {"2024-02-29T00:00:00+00:00", 1709164800},
      {"2024-05-01T08:00:00.250Z", 1714550400.25},
      {"1969-12-31T23:59:59Z", -1},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(rfc3339_seconds(c.stamp).has_value()) << c.stamp;
    EXPECT_DOUBLE_EQ(*rfc3339_seconds(c.stamp), c.seconds) << c.stamp;
  }
}

TEST(Rfc3339Seconds, RefusesOtherShapes) {
  // Each stamp breaks one rule, such as a missing zone, a blank in place of the "T", an offset
  // without its colon, a point without digits or bytes left over after the zone.
  for (const char* stamp : {"May", "2024-05-01", "2024-05-01T10:00:00", "2024-05-01 10:00:00Z",
                            "2024-13-01T10:00:00Z", "2024-05-01T10:00:00+0200", "2024-05-01T10:00:00Zjunk",
                            "2024-05-01T10:00:00.Z", "2024-05-01T24:00:00Z", ""}) {
    EXPECT_EQ(rfc3339_seconds(stamp), std::nullopt) << stamp;
  }
}

std::string hex(const std::string& bytes) {
  std::string out;
  char buffer[3];
  // The bytes must be unsigned: a negative char would be widened to an int and print as more than
  // two digits.
  for (unsigned char c : bytes) {
    std::snprintf(buffer, sizeof buffer, "%02x", c);
    out += buffer;
  }
  return out;
}

TEST(ParseLine, CutsTheNormalFormIntoTheStoredPieces) {
  const std::string line = "2024-05-01T10:00:00+02:00 node07 sshd[0042]: Accepted: key for alice";
  // The 99 is a `now` that must not show up in the result, since the line has a readable stamp.
  const std::optional<LineEvent> event = parse_line(line, 99);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->ts, 1714550400);
  EXPECT_EQ(event->host, "node07");
  EXPECT_EQ(event->proc, "sshd");
  // The leading zeros of "0042" are gone in the normal form, so hashing the raw line would give
  // another digest.
  EXPECT_EQ(event->pid, "42");
  EXPECT_EQ(event->text, "Accepted: key for alice");
  // The digest is the one the client compares: that of the normal form.
  EXPECT_EQ(hex(event->digest), intake::sha256_hex(intake::normal_form(line)));
}

TEST(ParseLine, LinesWithoutNumberOrRfcStampStillStore) {
  // The text has a ": " of its own; the cut is made at the first one, after the process.
  const std::optional<LineEvent> kernel = parse_line("2024-05-01T10:00:00Z gpu1 kernel: eth0: link up\r", 5);
  ASSERT_TRUE(kernel);
  EXPECT_EQ(kernel->proc, "kernel");
  EXPECT_EQ(kernel->pid, "0");
  EXPECT_EQ(kernel->text, "eth0: link up\r");  // the client keeps the CR too

  // Neither reader knows "yesterday", so the event takes the time passed as `now`.
  const std::optional<LineEvent> other = parse_line("yesterday node1 cron[-7]: done", 1234);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->ts, 1234);
  EXPECT_EQ(other->host, "node1");
  EXPECT_EQ(other->pid, "-7");
}

// Traditional stamps carry neither year nor zone: the stand-in reads them in
// its local zone, in the year that puts them at most a day ahead of now.
TEST(ParseLine, TraditionalStampsGiveTimeHostAndProcess) {
  // tzset makes the C library take up the changed TZ before local times are converted.
  setenv("TZ", "UTC", 1);
  tzset();
  const double now = 1734220800;  // 2024-12-15T00:00:00Z
  const struct {
    const char* line;
    double ts;
    const char* host;
    const char* proc;
    const char* pid;
  } cases[] = {
      {"Dec 14 08:40:01 node1 sshd[042]: Accepted", 1734165601, "node1", "sshd", "42"},
      {"Dec  5 08:40:01 node1 cron: done", 1733388001, "node1", "cron", "0"},
      {"Dec 5 08:40:01 node1 cron[7]: done", 1733388001, "node1", "cron", "7"},
      {"Dec 15 23:59:59 n kernel: soon", 1734307199, "n", "kernel", "0"},   // within a day ahead
      {"Dec 17 00:00:00 n kernel: ahead", 1702771200, "n", "kernel", "0"},  // so last year's
      {"Feb 29 12:00:00 n x[1]: leap", 1709208000, "n", "x", "1"},          // only 2024 has it
  };
  for (const auto& c : cases) {
    const std::optional<LineEvent> event = parse_line(c.line, now);
    ASSERT_TRUE(event) << c.line;
    EXPECT_EQ(event->ts, c.ts) << c.line;
    EXPECT_EQ(event->host, c.host) << c.line;
    EXPECT_EQ(event->proc, c.proc) << c.line;
    EXPECT_EQ(event->pid, c.pid) << c.line;
    // The digest is still the one the client computes for the line.
    EXPECT_EQ(hex(event->digest), intake::sha256_hex(intake::normal_form(c.line))) << c.line;
  }
  // Not traditional stamps: the generic cut, timed by now.
  for (const char* line :
       {"Dec 32 08:40:01 n p[1]: x", "Dex 14 08:40:01 n p[1]: x", "Dec 14 08:40 n p[1]: x"}) {
    // These lines still have the general shape and are stored; only their time falls back to
    // `now`.
    const std::optional<LineEvent> event = parse_line(line, now);
    ASSERT_TRUE(event) << line;
    EXPECT_EQ(event->ts, now) << line;
  }
  // Removes the fixed zone again so that it does not carry over to later tests in the same
  // process.
  unsetenv("TZ");
  tzset();
}

// The line with \xff has the right shape and is refused for its invalid UTF-8; the others lack a
// separator, a host or a proper number, or are empty.
TEST(ParseLine, RefusesWhatTheClientWouldRefuse) {
  for (const char* line :
       {"no separator here", "host only: text", "a b c[x]: text", "a b c]: text", "a b \xff[1]: text", ""}) {
    EXPECT_EQ(parse_line(line, 0), std::nullopt) << line;
  }
}

}  // namespace
}  // namespace vestrimo::standin
