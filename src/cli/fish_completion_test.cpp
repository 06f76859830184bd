#include "cli/fish_completion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "cli/completion_words.h"
#include "cli/shell_for_test.h"

namespace vestrimo::cli {
namespace {

using Words = std::vector<std::string>;

// fish itself completes command lines with the script loaded
// (`complete -C`), so that the cases below run what a user gets.
class FishCompletion : public testing::Test {
 protected:
  void SetUp() override {
    if (!on_path("fish")) GTEST_SKIP() << "fish is not installed: the fish script is not checked";
    script_ = folder_.write("vestrimo-client.fish", fish_completion_script());
  }

  // The candidates for `line` (the command line up to the cursor), without
  // their descriptions, sorted.
  Words complete(const std::string& line) {
    std::string command = "HOME=" + shell_quote(folder_.path.string()) + " fish --no-config -c " +
                          shell_quote("source " + shell_quote(script_) + "; complete -C " +
                                      shell_quote("vestrimo-client " + line));
    ShellRun run = run_shell(command);
    EXPECT_EQ(run.status, 0) << command << "\n" << run.out;
    Words candidates;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) candidates.push_back(line.substr(0, line.find('\t')));
    std::sort(candidates.begin(), candidates.end());
    return candidates;
  }

  TempFolder folder_;
  std::string script_;
};

TEST_F(FishCompletion, ScriptIsValidFish) {
  ShellRun run = run_shell("fish --no-config --no-execute " + shell_quote(script_));
  EXPECT_EQ(run.status, 0) << run.out;
}

TEST_F(FishCompletion, CompletesOptionsAndTheirValues) {
  struct Case {
    const char* line;
    Words want;
  };
  const Case cases[] = {
      {"--fo", {"--format"}},
      {"--de", {"--delimiter"}},  // --debug and --debug-filters are hidden
      {"--w", {}},
      {"-n", {"-nc", "-nh"}},
      {"-f j", {"json"}},
      {"--format=t", {"--format=table", "--format=text"}},
      {"-L err", {"error"}},
      {"-L error,cr", {"error,critical"}},
      {"--labels=^w", {"--labels=^warning"}},
      {"-Lerr", {"-Lerror"}},
      {"-F Ti", {"Time"}},
      {"-F Label,Re", {"Label,Relabel"}},
      {"-S x", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(complete(c.line), c.want) << c.line;
}

}  // namespace
}  // namespace vestrimo::cli
