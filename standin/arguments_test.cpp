/*
 * Tests how parse_arguments and value_or treat repeated, absent, unknown and incomplete options,
 * comparing the exact wording of each problem.
 */
#include "standin/arguments.h"

#include <gtest/gtest.h>

namespace vestrimo::standin {
namespace {

TEST(Arguments, PairsOfNameAndValue) {
  const Arguments arguments = parse_arguments({"--cert", "a.pem", "--listen", "h:1", "--cert", "b.pem"},
                                              {"--cert", "--listen", "--log"}, {"--cert"});
  EXPECT_EQ(arguments.problem, "");
  EXPECT_EQ(value_or(arguments, "--cert"), "b.pem");  // the last one counts
  EXPECT_EQ(value_or(arguments, "--listen", "x:2"), "h:1");
  EXPECT_EQ(value_or(arguments, "--log", "none"), "none");
}

TEST(Arguments, NamesTheFirstProblem) {
  struct Case {
    std::vector<std::string> args;
    std::string problem;
  };
  // The second case has two faults, but reading stops at "--bogus", so the bare "--cert" goes
  // unreported. The empty list has no pair to read and fails only in the check of required names.
  const Case cases[] = {
      {{"--cert"}, "option --cert needs a value"}, {{"--bogus", "1", "--cert"}, "unknown option --bogus"},
      {{"cert", "a.pem"}, "unknown option cert"},  {{"--listen", "h:1"}, "option --cert is required"},
      {{}, "option --cert is required"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_arguments(c.args, {"--cert", "--listen"}, {"--cert"}).problem, c.problem)
        << testing::PrintToString(c.args);
  }
}

}  // namespace
}  // namespace vestrimo::standin
