// The result table's forms and syslog lines, run through the built client
// against the scripted stand-in.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/harness.h"

namespace vestrimo::e2e {
namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

// Runs the client with `args` against a stand-in whose query reply holds
// `entries` (a JSON array text).
RunResult run_with_entries(const std::string& entries, std::vector<std::string> args,
                           Env env = {{"TZ", "UTC"}, {"COLUMNS", "80"}}) {
  // The entries are spliced in as raw text, so they must already be a valid JSON array.
  Standin standin(Script{{"query", {json_reply(R"({"success": true, "entries": )" + entries + "}")}}});
  EtcDir etc;
  RunOptions options;
  options.args = std::move(args);
  // The address goes in front so that a case ending in a bare option, such as {"-f"} or {"-c"},
  // really leaves it without a value; appended, "-u" would follow it.
  options.args.insert(options.args.begin(), {"-u", standin.uri()});
  options.env = std::move(env);
  options.etc = &etc;
  // The options hold a pointer to etc, and the client talks to standin, so both locals have to
  // live until the run returns.
  return run_client(options);
}

const std::string kReset = "\x1b[0;0m";
// The reset comes before the colour as well as after it, so red("") still yields escape codes, as
// the empty relabel cell of the text form shows.
std::string red(const std::string& s) {
  return kReset + "\x1b[1;31m" + s + kReset;
}
// Nested in red, the closing reset ends the red too: in red("disk " + green("quota") + "
// exceeded") the last word comes out without colour.
std::string green(const std::string& s) {
  return kReset + "\x1b[4;32m" + s + kReset;
}

// An ERROR entry standing for two events with a marked span, and a NEUTRAL
// one relabelled WARNING without a pid. 2023-11-14 22:13:20 UTC.
const std::string kEntries =
    R"([{"label": "ERROR", "relabel": null, "kind": "k", "ts": 1700000000, "host": "node7", "proc": "sshd",)"
    R"( "pid": 4242, "text": "disk <#%@quota@%#> exceeded", "count": 2},)"
    R"( {"label": "NEUTRAL", "relabel": "WARNING", "kind": "k", "ts": 1700000001.5, "host": "n1", "proc": "cron",)"
    R"( "text": "a & b, \"c\"", "count": 1}])";

TEST(ResultTable, EachForm) {
  // The ERROR entry's row with the message wrapped at 18 columns.
  const std::string kRedRow = "| " + red("ERROR") + "   | " + red("disk " + green("quota")) + " |\n" +
                              "|         | " + red("exceeded") + "   |\n";
  // Each case pins the whole standard output. The first entry's count of 2 gives two equal rows,
  // except in the syslog form, which prints it once. A null relabel shows as "-" in the table and
  // as nothing in text, csv and html; a missing pid is "N/A", but 0 in syslog. The half second of
  // 1700000001.5 is dropped. With "-c 18" the piece "disk <#%@quota@%#>" is exactly 18 characters
  // with its markers, so it stays on one line, while at 12 the break falls after "disk <#%@quo".
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      // 80 columns leave 12 for the message; the markers count, so the
      // marked span is broken across two lines.
      {{"--no-color"},
       "+---------+---------+---------------------+-------+------+------+------------+\n"
       "| Label   | R       | Time                | Host  | Proc | PID  | Text       |\n"
       "+---------+---------+---------------------+-------+------+------+------------+\n"
       "| ERROR   | -       | 2023-11-14 22:13:20 | node7 | sshd | 4242 | disk quo   |\n"
       "|         |         |                     |       |      |      | ta         |\n"
       "|         |         |                     |       |      |      | exceeded   |\n"
       "| ERROR   | -       | 2023-11-14 22:13:20 | node7 | sshd | 4242 | disk quo   |\n"
       "|         |         |                     |       |      |      | ta         |\n"
       "|         |         |                     |       |      |      | exceeded   |\n"
       "| NEUTRAL | WARNING | 2023-11-14 22:13:21 | n1    | cron | N/A  | a & b, \"c\" |\n"
       "+---------+---------+---------------------+-------+------+------+------------+\n"},
      {{"-f", "table", "-F", "Label,Text", "-c", "18"},
       "+---------+------------+\n| Label   | Text       |\n+---------+------------+\n" + kRedRow + kRedRow +
           "| NEUTRAL | a & b, \"c\" |\n+---------+------------+\n"},
      {{"-f", "text"},
       "Label\tR\tTime\tHost\tProc\tPID\tText\n" + red("ERROR") + "\t" + red("") + "\t" +
           red("2023-11-14 22:13:20") + "\t" + red("node7") + "\t" + red("sshd") + "\t" + red("4242") + "\t" +
           red("disk " + green("quota") + " exceeded") +
           "\nNEUTRAL\tWARNING\t2023-11-14 22:13:21\tn1\tcron\tN/A\ta & b, \"c\"\n"},
      {{"-f", "text", "-nc", "-nh", "-d", ";", "-F", "Host,PID"}, "node7;4242\nn1;N/A\n"},
      {{"-f", "csv", "-nc"},
       "Label,R,Time,Host,Proc,PID,Text\r\n"
       "ERROR,,2023-11-14 22:13:20,node7,sshd,4242,disk quota exceeded\r\n"
       "ERROR,,2023-11-14 22:13:20,node7,sshd,4242,disk quota exceeded\r\n"
       "NEUTRAL,WARNING,2023-11-14 22:13:21,n1,cron,N/A,\"a & b, \"\"c\"\"\"\r\n"},
      {{"-f", "csv", "-F", "Label,Text"},
       "Label,Text\r\nERROR,disk " + green("quota") + " exceeded\r\nERROR,disk " + green("quota") +
           " exceeded\r\nNEUTRAL,\"a & b, \"\"c\"\"\"\r\n"},
      {{"-f", "html", "-nc", "-F", "R,Text"},
       "<table>\n  <thead>\n    <tr><th>R</th><th>Text</th></tr>\n  </thead>\n  <tbody>\n"
       "    <tr><td></td><td>disk quota exceeded</td></tr>\n"
       "    <tr><td></td><td>disk quota exceeded</td></tr>\n"
       "    <tr><td>WARNING</td><td>a &amp; b, &quot;c&quot;</td></tr>\n"
       "  </tbody>\n</table>\n"},
      {{"-f", "latex", "-nc", "-F", "Host,Text"},
       "\\begin{tabular}{ll}\n\\hline\nHost & Text \\\\\n\\hline\n"
       "node7 & disk quota exceeded \\\\\nnode7 & disk quota exceeded \\\\\nn1 & a \\& b, \"c\" \\\\\n"
       "\\hline\n\\end{tabular}\n"},
      {{"-f", "syslog"},
       "2023-11-14T22:13:20+00:00 node7 sshd[4242]: disk quota exceeded\n"
       "2023-11-14T22:13:21+00:00 n1 cron[0]: a & b, \"c\"\n"},
  };
  for (const Case& c : cases) {
    RunResult result = run_with_entries(kEntries, c.args);
    EXPECT_EQ(result.status, 0) << describe(result);
    // A successful run must also be silent on standard error.
    EXPECT_EQ(result.err, "") << describe(result);
    // The first two arguments name the failing case, which is why every case needs at least one.
    EXPECT_EQ(result.out, c.out) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
  }
}

// The six widths add up to 44, and seven columns take 7 * 3 + 1 = 22 more for borders and padding,
// which makes the 66 below. The relabel column is budgeted at 7 but drawn only 1 wide, as its
// heading is "R" and its value "-"; so the grid is 66 + 54 - 6 = 114 wide, not 120.
TEST(ResultTable, WrapsTheMessageToTheTerminalWidth) {
  // The worked budget: label 5, relabel 7, ts 19, host 5, proc 4, pid 4 give
  // 66, so 120 columns leave 54 for the message and the grid is 114 wide.
  const std::string entries =
      R"([{"label": "ERROR", "relabel": null, "ts": 1700000000, "host": "node7", "proc": "sshd", "pid": 4242,)"
      R"( "text": ")" +
      std::string(60, 'w') + R"("}])";
  // The message is a single word of 60 letters without a space, so it has to be broken inside the
  // word: 54 letters, then 6. The entry has no count and still gives a row.
  RunResult result = run_with_entries(entries, {"-nc"}, {{"TZ", "UTC"}, {"COLUMNS", "120"}});
  EXPECT_EQ(result.status, 0) << describe(result);
  EXPECT_NE(result.out.find("| " + std::string(54, 'w') + " |\n"), std::string::npos) << result.out;
  // The first line feed ends the top border, so its offset is the width of the grid.
  EXPECT_EQ(result.out.find('\n'), 114u) << result.out;
  // A width of any number of digits is wider than the message: no wrapping.
  result = run_with_entries(entries, {"-nc"}, {{"TZ", "UTC"}, {"COLUMNS", "99999999999"}});
  // All 60 letters on one line show that the huge width was neither refused nor cut down to a
  // small one.
  EXPECT_NE(result.out.find("| " + std::string(60, 'w') + " |\n"), std::string::npos) << result.out;
  // Without COLUMNS and without a terminal the width is 80: 14 remain.
  result = run_with_entries(entries, {"-nc"}, {{"TZ", "UTC"}});
  // COLUMNS is left out of the environment here, and 80 - 66 = 14.
  EXPECT_NE(result.out.find("| " + std::string(14, 'w') + " |\n"), std::string::npos) << result.out;
}

TEST(ResultTable, EdgeCases) {
  // Failing cases pin what was printed before the failure as well as the status. "Host\n" shows
  // that the text header is out before the first row is built, while a bare delimiter fails with
  // nothing printed once there is a header or a row to join. Field names must match exactly: in
  // "label, Host" the first differs in case and the second has a leading space, so neither selects
  // a column, and the three line feeds equal the three rows that kEntries gives.
  struct Case {
    // Names the case in failure messages, since the arguments alone do not tell some of them
    // apart.
    const char* what;
    std::string entries;
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {"no entries, text", "[]", {"-f", "text"}, 0, "Label\tR\tTime\tHost\tProc\tPID\tText\n"},
      {"no entries, text without header", "[]", {"-f", "text", "-nh"}, 0, ""},
      {"no entries, table", "[]", {"-F", "Label"}, 0, "+-------+\n| Label |\n+-------+\n"},
      {"empty selection, text", kEntries, {"-f", "text", "-F", "label, Host"}, 0, "\n\n\n"},
      {"count 0 and below give no row",
       R"([{"label": "ERROR", "ts": 0, "proc": "p", "text": "t", "count": 0}])",
       {"-f", "csv", "-F", "Text"},
       0,
       "Text\r\n"},
      {"count not an integer",
       R"([{"label": "ERROR", "ts": 0, "proc": "p", "text": "t", "count": 1.5}])",
       {"-f", "csv", "-F", "Text"},
       1,
       ""},
      {"columns bare fails at the first message", kEntries, {"-c"}, 1, ""},
      {"columns bare without messages",
       kEntries,
       {"-c", "-F", "Host", "-nc"},
       0,
       "+-------+\n| Host  |\n+-------+\n| node7 |\n| node7 |\n| n1    |\n+-------+\n"},
      {"delimiter bare with header", kEntries, {"-f", "text", "-d"}, 1, ""},
      {"delimiter bare without header fails at the first row", kEntries, {"-f", "text", "-d", "-nh"}, 1, ""},
      {"delimiter bare without header or entries", "[]", {"-f", "text", "-d", "-nh"}, 0, ""},
      {"format bare prints nothing and fails", kEntries, {"-f"}, 1, ""},
      {"missing proc fails", R"([{"label": "ERROR", "ts": 0, "text": "t"}])", {"-f", "csv"}, 1, ""},
      {"missing host fails in the text form after the header",
       R"([{"label": "N", "ts": 0, "proc": "p", "text": "t"}])",
       {"-f", "text", "-F", "Host"},
       1,
       "Host\n"},
  };
  for (const Case& c : cases) {
    // The default environment applies, so these tables are laid out for 80 columns and times are
    // in UTC.
    RunResult result = run_with_entries(c.entries, c.args);
    EXPECT_EQ(result.status, c.status) << c.what << ": " << describe(result);
    EXPECT_EQ(result.out, c.out) << c.what;
    // A failing run has to say something on standard error, but the wording is left open here. For
    // status 0 that stream is not checked.
    if (c.status == 1) {
      EXPECT_NE(result.err, "") << c.what;
    }
  }
}

}  // namespace
}  // namespace vestrimo::e2e
