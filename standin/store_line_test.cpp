#include "standin/store_line.h"

#include <gtest/gtest.h>

#include "intake/digest.h"
#include "intake/normal_form.h"

namespace vestrimo::standin {
namespace {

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
  for (const char* stamp : {"May", "2024-05-01", "2024-05-01T10:00:00", "2024-05-01 10:00:00Z",
                            "2024-13-01T10:00:00Z", "2024-05-01T10:00:00+0200", "2024-05-01T10:00:00Zjunk",
                            "2024-05-01T10:00:00.Z", "2024-05-01T24:00:00Z", ""}) {
    EXPECT_EQ(rfc3339_seconds(stamp), std::nullopt) << stamp;
  }
}

std::string hex(const std::string& bytes) {
  std::string out;
  char buffer[3];
  for (unsigned char c : bytes) {
    std::snprintf(buffer, sizeof buffer, "%02x", c);
    out += buffer;
  }
  return out;
}

TEST(ParseLine, CutsTheNormalFormIntoTheStoredPieces) {
  const std::string line = "2024-05-01T10:00:00+02:00 node07 sshd[0042]: Accepted: key for alice";
  const std::optional<LineEvent> event = parse_line(line, 99);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->ts, 1714550400);
  EXPECT_EQ(event->host, "node07");
  EXPECT_EQ(event->proc, "sshd");
  EXPECT_EQ(event->pid, "42");
  EXPECT_EQ(event->text, "Accepted: key for alice");
  // The digest is the one the client compares: that of the normal form.
  EXPECT_EQ(hex(event->digest), intake::sha256_hex(intake::normal_form(line)));
}

TEST(ParseLine, LinesWithoutNumberOrRfcStampStillStore) {
  const std::optional<LineEvent> kernel = parse_line("2024-05-01T10:00:00Z gpu1 kernel: eth0: link up\r", 5);
  ASSERT_TRUE(kernel);
  EXPECT_EQ(kernel->proc, "kernel");
  EXPECT_EQ(kernel->pid, "0");
  EXPECT_EQ(kernel->text, "eth0: link up\r");  // the client keeps the CR too

  const std::optional<LineEvent> bsd = parse_line("May 1 10:00:00 node1 cron[-7]: done", 1234);
  ASSERT_TRUE(bsd);
  EXPECT_EQ(bsd->ts, 1234);
  EXPECT_EQ(bsd->host, "1");
  EXPECT_EQ(bsd->proc, "10:00:00 node1 cron");
  EXPECT_EQ(bsd->pid, "-7");
}

TEST(ParseLine, RefusesWhatTheClientWouldRefuse) {
  for (const char* line :
       {"no separator here", "host only: text", "a b c[x]: text", "a b c]: text", "a b \xff[1]: text", ""}) {
    EXPECT_EQ(parse_line(line, 0), std::nullopt) << line;
  }
}

}  // namespace
}  // namespace vestrimo::standin
