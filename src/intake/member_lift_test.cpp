#include "intake/member_lift.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/check.h"

namespace vestrimo::intake {
namespace {

// What a lift made of a text checked in two pieces, split at `split`.
struct Outcome {
  std::string kept;
  std::vector<std::string> elements;  // those after the last array opened
  std::size_t count = 0;
  bool lifted = false;
};
Outcome lifted_in_two(std::string_view text, std::size_t split, bool& accepted) {
  Outcome outcome;
  MemberLift lift("hashes");
  json::Check check;
  // The tokens of the piece fed last, each through the lift.
  const auto read_tokens = [&] {
    for (;;) {
      const json::Token token = json::next_checked(check);
      switch (lift_token(lift, check.lexer, token)) {
        case Lifted::ArrayOpens:
          outcome.elements.clear();
          break;
        case Lifted::StringElement:
          outcome.elements.emplace_back(lift.element);
          break;
        case Lifted::Nothing:
          break;
      }
      if (json::ends_piece(token)) return;
    }
  };
  for (const std::string_view piece : {text.substr(0, split), text.substr(split)}) {
    json::feed_check(check, piece, false);
    read_tokens();
  }
  json::feed_check(check, {}, true);
  read_tokens();
  accepted = !json::is_refused(check.lexer);
  outcome.kept = lift.kept;
  outcome.count = lift.count;
  outcome.lifted = lift.lifted;
  return outcome;
}

// The lift: string elements of the top-level member handed over in order,
// the rest of the text kept with an empty array in place, the last array of
// a repeated name counting.
TEST(MemberLift, HandsOverTheElementsAndKeepsTheRest) {
  struct LiftCase {
    std::string text;
    std::string kept;
    std::vector<std::string> elements;  // those after the last open
    std::size_t count;
    bool lifted;  // the member's last value is an array
  };
  const LiftCase lift_cases[] = {
      {R"({"success": true, "hashes": ["ab", "c\u0064", 5, {"x": ["y"]}], "named_pipe": "/p"})",
       R"({"success": true, "hashes": [], "named_pipe": "/p"})",
       {"ab", "cd"},
       4,
       true},
      {R"({"hashes": [], "x": 1})", R"({"hashes": [], "x": 1})", {}, 0, true},
      {R"({"hashes": ["a"], "hashes": ["b", "c"]})", R"({"hashes": [], "hashes": []})", {"b", "c"}, 2, true},
      {R"({"hashes": ["a"], "hashes": "no"})", R"({"hashes": [], "hashes": "no"})", {"a"}, 0, false},
      {R"({"hashes": null, "hashes": ["a"]})", R"({"hashes": null, "hashes": []})", {"a"}, 1, true},
      {R"({"x": {"hashes": ["a"]}, "hashes": "no"})",
       R"({"x": {"hashes": ["a"]}, "hashes": "no"})",
       {},
       0,
       false},
      {R"({"h\u0061shes": [ "a" , "b" ]})", R"({"h\u0061shes": []})", {"a", "b"}, 2, true},
      {R"(["hashes", ["a"]])", R"(["hashes", ["a"]])", {}, 0, false},
  };
  for (const LiftCase& c : lift_cases) {
    for (std::size_t split = 0; split <= c.text.size(); ++split) {
      bool accepted = false;
      const Outcome outcome = lifted_in_two(c.text, split, accepted);
      ASSERT_TRUE(accepted) << c.text;
      EXPECT_EQ(outcome.kept, c.kept) << c.text << " split at " << split;
      EXPECT_EQ(outcome.elements, c.elements) << c.text << " split at " << split;
      EXPECT_EQ(outcome.count, c.count) << c.text << " split at " << split;
      EXPECT_EQ(outcome.lifted, c.lifted) << c.text << " split at " << split;
    }
  }
}

}  // namespace
}  // namespace vestrimo::intake
