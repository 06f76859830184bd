#include "cli/zsh_completion.h"

#include <gtest/gtest.h>

#include "cli/completion_words.h"
#include "cli/shell_for_test.h"

namespace vestrimo::cli {
namespace {

TEST(ZshCompletion, ScriptIsValidZsh) {
  if (!on_path("zsh")) GTEST_SKIP() << "zsh is not installed: the zsh script is not checked";
  TempFolder folder;
  std::string script = folder.write("_vestrimo-client", zsh_completion_script());
  ShellRun run = run_shell("zsh -n " + shell_quote(script));
  EXPECT_EQ(run.status, 0) << run.out;
}

// What _arguments receives, as zsh reads the script: one word per option
// form, which must name every visible option and no hidden one.
TEST(ZshCompletion, SpecsNameTheVisibleOptionsOnly) {
  if (!on_path("zsh")) GTEST_SKIP() << "zsh is not installed: the zsh script is not checked";
  TempFolder folder;
  std::string script = folder.write("_vestrimo-client", zsh_completion_script());
  // _arguments is replaced by a function that prints its arguments.
  ShellRun run = run_shell(
      "zsh -f -c " + shell_quote("_arguments() { printf '%s\\n' \"$@\"; }; source " + shell_quote(script)));
  ASSERT_EQ(run.status, 0) << run.out;
  for (const OptionSpec& spec : option_table()) {
    for (std::string_view form : {spec.short_name, spec.long_name}) {
      if (form.empty()) continue;
      // A spec word starts with the exclusion list, "(-f --format)-f+[...".
      bool named = run.out.find(")" + std::string(form) + "[") != std::string::npos ||
                   run.out.find(")" + std::string(form) + "+[") != std::string::npos ||
                   run.out.find(")" + std::string(form) + "=[") != std::string::npos;
      EXPECT_EQ(named, !spec.hidden()) << form << "\n" << run.out;
    }
  }
}

}  // namespace
}  // namespace vestrimo::cli
