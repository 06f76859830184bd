/*
 * Pins down the grading rules: which keyword wins, how codes are named, and how filter rules are
 * ordered and tied to one field. The cases cover overlaps, where more than one rule or word would
 * match, and inputs that match nothing.
 */
#include "standin/labels_rules.h"

#include <gtest/gtest.h>

namespace vestrimo::standin {
namespace {

TEST(KeywordLabel, GradesMessagesByTheMostSevereWordFound) {
  const struct {
    const char* text;
    int label;
  } cases[] = {
      {"Kernel panic - not syncing", 4},
      {"python3[12]: segfault at 0 ip 0 error 4", 4},  // critical wins over "error"
      {"Out of memory: Killed process 1", 4},
      {"kernel BUG at mm/slub.c:412!", 4},
      {"ERROR: disk quota", 3},
      {"prolog failed for job 7", 3},
      {"status=1/FAILURE", 3},
      {"Warning: clock skew", 2},
      {"nfs: server not responding, timeout", 2},
      {"Timed out waiting for device", 2},
      {"Accepted publickey for alice", 1},
      {"", 1},
  };
  // The message is streamed so that a failure names its case; the loop goes on to the remaining
  // cases.
  for (const auto& c : cases) EXPECT_EQ(keyword_label(c.text), c.label) << c.text;
}

TEST(LabelName, NamesCodesAsTheClientKnowsThem) {
  EXPECT_EQ(label_name(0), "NEUTRAL");
  EXPECT_EQ(label_name(1), "NEUTRAL");
  EXPECT_EQ(label_name(2), "WARNING");
  EXPECT_EQ(label_name(3), "ERROR");
  EXPECT_EQ(label_name(4), "CRITICAL");
  EXPECT_EQ(label_name(7), "UNKNOWN");
}

TEST(FilterRules, FirstMatchingRuleWinsAndLooksOnlyAtItsField) {
  const std::vector<FilterRule> rules = {
      {1, "Publickey", 2, RuleField::kText},
      {2, "gpu", 4, RuleField::kHost},
      {3, "cron", 0, RuleField::kProc},
      {4, "alice", 3, RuleField::kText},
  };
  // Rules 1 and 4 both match; rule 1 stands first, so the label is 2 and not 3.
  EXPECT_EQ(filter_label(rules, "node01", "sshd", "Accepted PUBLICKEY for alice"), 2);
  EXPECT_EQ(filter_label(rules, "gpu3", "sshd", "session for alice"), 4);
  // Rule 4 would match "alice" too, but rule 3 stands first, and its label 0 counts as a result.
  EXPECT_EQ(filter_label(rules, "node01", "cron", "(alice) CMD"), 0);
  EXPECT_EQ(filter_label(rules, "node01", "sshd", "session for alice"), 3);
  // "gpu" in the text is not the host, "cron" in the text is not the process.
  EXPECT_EQ(filter_label(rules, "node01", "sshd", "gpu cron"), std::nullopt);
  EXPECT_EQ(filter_label({}, "h", "p", "t"), std::nullopt);
}

TEST(FilterRules, FieldNamesRoundTrip) {
  for (RuleField field : {RuleField::kText, RuleField::kProc, RuleField::kHost}) {
    EXPECT_EQ(parse_field(field_name(field)), field);
  }
  // Field names are compared exactly, unlike patterns and messages.
  EXPECT_EQ(parse_field("Text"), std::nullopt);
}

}  // namespace
}  // namespace vestrimo::standin
