#include "standin/sample.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

#include "standin/labels_rules.h"
#include "standin/store_line.h"

namespace vestrimo::standin {
namespace {

std::vector<std::string> sample(long long count, std::uint64_t seed) {
  SampleState state = sample_start(seed);
  std::vector<std::string> lines;
  for (long long i = 0; i < count; ++i) lines.push_back(next_sample_line(state));
  return lines;
}

TEST(Sample, SameSeedSameLinesOtherSeedOtherLines) {
  EXPECT_EQ(sample(500, 7), sample(500, 7));
  EXPECT_NE(sample(500, 7), sample(500, 8));
}

// A stream started elsewhere in time has the same lines, shifted: the demo
// starts its sample shortly before now, so that a query of the last day
// finds it.
TEST(Sample, StartTimeShiftsEveryStamp) {
  SampleState fixed = sample_start(3);
  SampleState shifted = sample_start(3, kSampleFirstSecond + 86400 * 400 + 7);
  for (int i = 0; i < 300; ++i) {
    const std::optional<LineEvent> a = parse_line(next_sample_line(fixed), 0);
    const std::optional<LineEvent> b = parse_line(next_sample_line(shifted), 0);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->ts - a->ts, 86400 * 400 + 7);
    EXPECT_EQ(b->text, a->text);
  }
}

TEST(Sample, LinesAreImportableAndLookLikeAClusterLog) {
  const std::vector<std::string> lines = sample(20000, 42);
  const std::regex host(R"(node(0[1-9]|1[0-6])|gpu[1-4])");
  std::map<int, int> labels;
  std::set<std::string> procs;
  std::set<std::string> distinct;
  double previous = 0;
  for (const std::string& line : lines) {
    const std::optional<LineEvent> event = parse_line(line, 0);
    ASSERT_TRUE(event) << line;
    EXPECT_TRUE(std::regex_match(event->host, host)) << line;
    // Time stamps are RFC 3339 with an offset and go forwards, but for repeats.
    EXPECT_GE(event->ts, 1714514400) << line;
    EXPECT_GE(event->ts, previous - 4 * 16) << line;
    previous = std::max(previous, event->ts);
    ++labels[keyword_label(event->text)];
    procs.insert(event->proc);
    distinct.insert(line);
  }
  EXPECT_EQ(procs, (std::set<std::string>{"sshd", "kernel", "slurmd", "cron", "systemd", "systemd-logind"}));
  // A few percent each of warnings and errors, a few per thousand critical.
  EXPECT_GT(labels[4], 20000 * 2 / 1000);
  EXPECT_LT(labels[4], 20000 * 10 / 1000);
  EXPECT_GT(labels[3], 20000 * 2 / 100);
  EXPECT_LT(labels[3], 20000 * 5 / 100);
  EXPECT_GT(labels[2], 20000 * 2 / 100);
  EXPECT_LT(labels[2], 20000 * 5 / 100);
  // About one line in fifty repeats an earlier one.
  const std::size_t repeats = lines.size() - distinct.size();
  EXPECT_GT(repeats, lines.size() / 100);
  EXPECT_LT(repeats, lines.size() / 25);
}

}  // namespace
}  // namespace vestrimo::standin
