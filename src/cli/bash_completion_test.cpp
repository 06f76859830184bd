/*
 * Tests the generated script by running it in a real bash rather than by comparing its text. The
 * fixture writes the script and a small driver into a temporary folder; each completion then
 * starts a fresh bash that sources the script, sets the COMP_ variables as bash would and prints
 * what the registered function left in COMPREPLY. The tests compare those candidates, sorted, with
 * tables of expected words. Since bash does not split the line here, a table must give "=" as a
 * word of its own wherever bash would.
 */
#include "cli/bash_completion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "cli/completion_words.h"
#include "cli/shell_for_test.h"

namespace vestrimo::cli {
namespace {

// Runs the completion function that the script registers for
// vestrimo-client on `words` (the command line as bash splits it, the word
// under the cursor last) and returns the candidates, sorted.
class BashCompletion : public testing::Test {
 protected:
  // A skip raised in SetUp keeps the test body from running, so a machine without bash reports
  // these tests as skipped, not failed.
  void SetUp() override {
    if (!on_path("bash")) GTEST_SKIP() << "bash is not installed";
    script_ = folder_.write("vestrimo-client", bash_completion_script());
    // After the shift, $# is the number of words and also the index of the last one, because the
    // command name takes index 0. The function's name is read from `complete -p`, so a script that
    // fails to register itself ends with status 1. Bash is not really completing here, so the
    // script's compopt call fails, and the script discards its message.
    driver_ = folder_.write(
        "complete.sh",
        "source \"$1\"; shift\n"
        "COMP_WORDS=(vestrimo-client \"$@\"); COMP_CWORD=$#\n"
        "COMP_LINE=\"${COMP_WORDS[*]}\"; COMP_POINT=${#COMP_LINE}\n"
        "function=$(complete -p vestrimo-client | sed -n 's/.* -F \\([^ ]*\\) .*/\\1/p')\n"
        "[ -n \"$function\" ] || { echo 'no completion function registered'; exit 1; }\n"
        "\"$function\" vestrimo-client \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\"\n"
        "printf '%s\\n' \"${COMPREPLY[@]}\"\n");
  }

  // Each word is quoted, so an empty word reaches the driver as an argument of its own, and "^" or
  // a path arrives unchanged.
  std::vector<std::string> complete(const std::vector<std::string>& words) {
    std::string command = "bash --norc --noprofile " + shell_quote(driver_) + " " + shell_quote(script_);
    for (const std::string& word : words) command += " " + shell_quote(word);
    ShellRun run = run_shell(command);
    EXPECT_EQ(run.status, 0) << command << "\n" << run.out;
    std::vector<std::string> candidates;
    std::istringstream lines(run.out);
    // With no candidates printf still prints one empty line, which must not count as a candidate.
    for (std::string line; std::getline(lines, line);)
      if (!line.empty()) candidates.push_back(line);
    // Sorting makes the result independent of the order in which compgen lists the words, but
    // expected lists must then be in byte order as well.
    std::sort(candidates.begin(), candidates.end());
    return candidates;
  }

  TempFolder folder_;
  std::string script_;
  std::string driver_;
};

using Words = std::vector<std::string>;

const Words kFormatNames = {"csv", "html", "json", "latex", "syslog", "table", "text"};
// Kept in byte order to match the sorted candidates: "--" comes before "-A", and capitals before
// small letters. A new visible option has to be added here at its sorted place.
const Words kVisibleForms = {"--all",    "--auth",     "--begin",     "--columns", "--count", "--delimiter",
                             "--end",    "--fields",   "--format",    "--help",    "--hosts", "--import",
                             "--labels", "--no-color", "--no-header", "--page",    "--pids",  "--procs",
                             "--search", "--uri",      "-A",          "-B",        "-E",      "-F",
                             "-H",       "-L",         "-P",          "-S",        "-a",      "-c",
                             "-d",       "-f",         "-h",          "-nc",       "-nh",     "-u"};

// One command line and its outcome: `words` leaves out the command name and ends with the word
// under the cursor, `want` is sorted, and `name` is printed on failure.
struct Case {
  const char* name;
  Words words;
  Words want;
};

TEST_F(BashCompletion, OffersTheVisibleOptionsAndNoHiddenOne) {
  // Filtering keeps the order, so this list is sorted as well.
  Words long_forms;
  for (const std::string& form : kVisibleForms)
    if (form.starts_with("--")) long_forms.push_back(form);
  const Case cases[] = {
      {"a lone dash offers every visible form", {"-"}, kVisibleForms},
      {"two dashes offer every visible long form", {"--"}, long_forms},
      {"after a flag an empty word offers every form", {"-A", ""}, kVisibleForms},
      {"a prefix of one option", {"--fo"}, {"--format"}},
      {"a prefix shared with hidden options offers the visible one", {"--de"}, {"--delimiter"}},
      {"a prefix of hidden options only", {"--w"}, {}},
      {"hidden --metadata is not offered", {"--me"}, {}},
      {"two-letter short options", {"-n"}, {"-nc", "-nh"}},
      {"no option starts so", {"--x"}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(complete(c.words), c.want) << c.name;
}

// The "=" rows cover both places of the cursor. For "--format", "=", "l" the word before the
// cursor is "=", so the script looks one word further back. For "--format", "=" the cursor word is
// the "=" itself and is treated as empty, which offers every format.
TEST_F(BashCompletion, CompletesFormats) {
  const Case cases[] = {
      {"next word", {"-f", "j"}, {"json"}},
      {"every format for an empty word", {"-f", ""}, kFormatNames},
      {"after the long form", {"--format", "t"}, {"table", "text"}},
      {"after an abbreviation the parser reads as --format", {"--form", "s"}, {"syslog"}},
      {"after \"=\" (bash makes it a word of its own)", {"--format", "=", "l"}, {"latex"}},
      {"right after \"=\"", {"--format", "="}, kFormatNames},
      {"after -f=", {"-f", "=", "c"}, {"csv"}},
      {"attached to -f", {"-fh"}, {"-fhtml"}},
      {"formats are matched with their case", {"-f", "J"}, {}},
      {"an option still completes after -f", {"-f", "--fo"}, {"--format"}},
  };
  for (const Case& c : cases) EXPECT_EQ(complete(c.words), c.want) << c.name;
}

// Candidates repeat the part of the word before the last comma, because bash replaces the whole
// word. In the last row "^" sorts before small letters, so the negated names come first, and "bad"
// is offered again although it is already in the list.
TEST_F(BashCompletion, CompletesLabelNamesAfterEachComma) {
  const Case cases[] = {
      {"a name", {"-L", "err"}, {"error"}},
      {"after a comma", {"-L", "error,cr"}, {"error,critical"}},
      {"negated names", {"--labels", "^"}, {"^bad", "^critical", "^error", "^neutral", "^warning"}},
      {"after a comma, negated", {"-L", "^error,^w"}, {"^error,^warning"}},
      {"attached to -L", {"-Lerror,c"}, {"-Lerror,critical"}},
      {"after --labels=", {"--labels", "=", "n"}, {"neutral"}},
      {"an empty piece after a comma offers every name",
       {"-L", "bad,"},
       {"bad,^bad", "bad,^critical", "bad,^error", "bad,^neutral", "bad,^warning", "bad,bad", "bad,critical",
        "bad,error", "bad,neutral", "bad,warning"}},
  };
  for (const Case& c : cases) EXPECT_EQ(complete(c.words), c.want) << c.name;
}

// "R" is a whole field name and also the start of "Relabel", so both are expected.
TEST_F(BashCompletion, CompletesFieldNamesAfterEachComma) {
  const Case cases[] = {
      {"a name", {"-F", "Ti"}, {"Time"}},
      {"names that share a prefix", {"-F", "Label,R"}, {"Label,R", "Label,Relabel"}},
      {"attached to -F", {"-FP"}, {"-FPID", "-FProc"}},
      {"after --fields", {"--fields", "H"}, {"Host"}},
      {"field names are matched with their case", {"-F", "ti"}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(complete(c.words), c.want) << c.name;
}

TEST_F(BashCompletion, CompletesFileNamesForTheKeyOnly) {
  std::string key = folder_.write("auth.key", "secret\n");
  // Cutting "th.key" leaves a path that ends in "au". The script and the driver lie in the same
  // folder but do not start that way, so the key file is the one match.
  std::string prefix = key.substr(0, key.size() - std::string("th.key").size());
  EXPECT_EQ(complete({"-a", prefix}), Words{key});
  EXPECT_EQ(complete({"--auth", "=", prefix}), Words{key});
  // Values with nothing to offer get no candidates, file names included.
  for (const char* option : {"-u", "-d", "-c", "-S", "-B", "-E", "-H", "-P", "--pids", "--page", "--count"})
    EXPECT_EQ(complete({option, prefix}), Words{}) << option;
}

}  // namespace
}  // namespace vestrimo::cli
