#include "cli/driver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace vestrimo::cli {
namespace {

// Runs the driver on `args` in a child process that ends with run()'s status.
[[noreturn]] void run_and_exit(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::exit(run(static_cast<int>(args.size()), argv.data()));
}

// The parser returns help and usage errors; the driver writes them and ends
// the run with their status.
TEST(Run, WritesHelpAndUsageErrorsAndEndsWithTheirStatus) {
  EXPECT_EXIT(
      run_and_exit({"/opt/x/vestrimo-client", "-f", "JSON"}), testing::ExitedWithCode(2),
      "usage: /opt/x/vestrimo-client .*\n/opt/x/vestrimo-client: error: option -f/--format: invalid choice");
  EXPECT_EXIT(
      {
        std::freopen("/dev/null", "w", stdout);
        run_and_exit({"vc", "--help"});
      },
      testing::ExitedWithCode(0), "");
}

// Help that cannot be written ends like any other output that cannot.
TEST(Run, HelpThatCannotBeWrittenIsAFailure) {
  EXPECT_EXIT(
      {
        std::freopen("/dev/full", "w", stdout);
        run_and_exit({"vc", "--help"});
      },
      testing::ExitedWithCode(1), "vc: cannot write standard output: No space left on device");
}

}  // namespace
}  // namespace vestrimo::cli
