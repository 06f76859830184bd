/*
 * Runs print_table on small lists of query entries written as JSON and compares the captured
 * output, and whether the call failed, with what each form must give. A test builds its entries
 * with entry() or by hand, takes options from form() and changes single fields, then passes both
 * to print(), which returns the output together with the failure state and message. Expected
 * output is mostly spelled out byte by byte; the later grid tests instead build the same table
 * from wrap_text, highlight, red and render. The time zone and terminal width come from the
 * environment variables TZ and COLUMNS, which the fixture sets before each test and which some
 * tests change midway.
 */
#include "present/table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "base/failure.h"
#include "json/printer.h"
#include "json/reader.h"
#include "present/grid_for_test.h"
#include "present/measure.h"
#include "present/print_entries_for_test.h"
#include "present/style.h"
#include "present/wrap.h"

namespace vestrimo::present {
namespace {

using json::Json;
using json::JsonArray;

// Runs print_table on the entries of a JSON array text, capturing stdout.
Printed print(const std::string& entries_json, const base::Options& args) {
  // The lambda holds args by reference, which works because print_entries calls it before print
  // returns. A failure comes back as Printed::failed and Printed::message, next to whatever was
  // printed before it, so a test can check both.
  return print_entries(entries_json, [&args](const EntryList& entries, base::OutputBuffer& out) {
    print_table(entries, args, out);
  });
}

// Sets the format alone and leaves the other options at their defaults, which select the seven
// columns Label, R, Time, Host, Proc, PID and Text. Tests that need something else change the
// returned copy.
base::Options form(const char* format) {
  base::Options args;
  args.format = format;
  return args;
}

// Splits at line feeds and drops them: "a\nb\n" gives "a" and "b", with no empty item after the
// last line feed. The text has to end in a line feed, as the table form's output does.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

const std::string kReset = "\x1b[0;0m";
// Spells out the bytes of a red cell (reset, bold red, text, reset) without calling red(), so a
// change to the style shows up as a failing test. It adds 19 bytes that take no room on the
// screen.
std::string R(const std::string& s) {
  return kReset + "\x1b[1;31m" + s + kReset;
}

// One entry in JSON, 2023-11-14 22:13:20 UTC.
std::string entry(const std::string& label, const std::string& extra = "") {
  // The extra text goes after the fixed members, so it can also replace one of them: with ,"pid":0
  // the object holds "pid" twice, and the tests count on the reader keeping the later value. It
  // must start with a comma and be valid JSON members.
  return R"({"label":")" + label +
         R"(","relabel":null,"kind":"k","ts":1700000000,"host":"node7","proc":"sshd","pid":4242,"text":"msg")" +
         extra + "}";
}

// Pins what the output takes from the environment: UTC for the Time column and 120 columns for the
// width budget. Without this the expected times and wrap widths would depend on the machine.
class TableTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    // Needed after each change of TZ, since the C library need not look at the variable again by
    // itself when it converts to local time.
    tzset();
    setenv("COLUMNS", "120", 1);
  }
  void TearDown() override {
    unsetenv("COLUMNS");
    unsetenv("TZ");
    tzset();
  }
};

// The budget counts 5 + 7 + 19 + 5 + 4 + 4 = 44 for the six other columns and 22 for borders and
// padding, so 120 - 66 leaves 54 for the message. The relabel is counted as 7 wide although the R
// column shows only "-", hence the widest line is 120 - 6 = 114.
TEST_F(TableTest, WidthBudgetOfTheWorkedExample) {
  std::string word(300, 'w');
  std::string entries =
      R"([{"label":"ERROR","relabel":null,"ts":1700000000,"host":"node7","proc":"sshd","pid":4242,)"
      R"("text":"a )" +
      word + R"("}])";
  Printed p = print(entries, form("table"));
  ASSERT_FALSE(p.failed);
  size_t widest = 0;
  // Measured with visible_width because the row is red: size() would count the escape sequences of
  // each cell as well.
  for (const std::string& line : lines_of(p.out)) widest = std::max(widest, visible_width(line));
  EXPECT_EQ(widest, 114u);
  std::vector<std::string> lines = lines_of(p.out);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[1],
            "| Label | R | Time                | Host  | Proc | PID  | Text" + std::string(50, ' ') + " |");
  // Rows are red cell by cell; the R column shows "-" for a null relabel.
  EXPECT_EQ(lines[3].substr(0, 2 + R("ERROR").size()), "| " + R("ERROR"));
  EXPECT_NE(lines[3].find(R("-") + " | " + R("2023-11-14 22:13:20")), std::string::npos);
  EXPECT_NE(lines[3].find(R("a " + std::string(52, 'w')) + " |"), std::string::npos);
  EXPECT_NE(lines[4].find(R(std::string(54, 'w')) + " |"), std::string::npos);
}

TEST_F(TableTest, WrapWidthRules) {
  std::string text = std::string(100, 'x');
  std::string entries = "[" + entry("NEUTRAL", R"(,"text":")" + text + R"(")") + "]";
  // Returns the length of the message on each line that carries a part of it. The label is NEUTRAL
  // so that the rows hold no escape sequences, which would be counted too.
  auto text_lines = [&](const base::Options& args) {
    Printed p = print(entries, args);
    EXPECT_FALSE(p.failed);
    std::vector<size_t> widths;
    for (const std::string& line : lines_of(p.out)) {
      // The search starts before the closing bar, so it finds the bar that opens the last column,
      // Text. The piece of message then runs from two characters after it to the next blank.
      // Looking for "xx" rather than "x" keeps out the header line, whose "Text" has a single x.
      size_t bar = line.rfind("| ", line.size() - 2);
      if (line.find("xx") != std::string::npos) widths.push_back(line.find(' ', bar + 2) - bar - 2);
    }
    return widths;
  };
  base::Options args = form("table");
  // A positive value is the wrap width itself, whatever COLUMNS says: 100 letters at 30 give 30,
  // 30, 30 and 10.
  args.columns = 30;
  EXPECT_EQ(text_lines(args), (std::vector<size_t>{30, 30, 30, 10}));
  // A negative value turns wrapping off, so the message stays on one line.
  args.columns = -1;
  EXPECT_EQ(text_lines(args), (std::vector<size_t>{100}));
  // Budget: label 7, relabel 7, ts 19, host 5, proc 4, pid 4 -> total 68.
  args.columns = 0;
  // Zero asks for the budget, which is COLUMNS less the 68 taken by the other columns, borders and
  // padding. Here 68 - 68 = 0, and nothing left over means a wrap width of 80.
  setenv("COLUMNS", "68", 1);
  EXPECT_EQ(text_lines(args), (std::vector<size_t>{80, 20}));
  // 50 - 68 = -18: a negative budget acts like a negative option value, and the message is not
  // wrapped.
  setenv("COLUMNS", "50", 1);
  EXPECT_EQ(text_lines(args), (std::vector<size_t>{100}));
  // 98 - 68 = 30, the same result as giving 30 outright.
  setenv("COLUMNS", "98", 1);
  EXPECT_EQ(text_lines(args), (std::vector<size_t>{30, 30, 30, 10}));
}

TEST_F(TableTest, ColumnsGivenBareFailsAtTheFirstTextCell) {
  base::Options args = form("table");
  // An empty optional stands for the option given without a value. It matters only once a message
  // has to be wrapped, so the runs without entries, without the Text column or in the text form
  // succeed. In the failing run nothing is printed, because the table form reads the messages
  // before it prints.
  args.columns = std::nullopt;
  Printed p = print("[" + entry("NEUTRAL") + "]", args);
  EXPECT_TRUE(p.failed);
  EXPECT_EQ(p.out, "");
  EXPECT_FALSE(print("[]", args).failed);
  args.fields = "Label,Host";
  EXPECT_FALSE(print("[" + entry("NEUTRAL") + "]", args).failed);
  base::Options text = form("text");
  text.columns = std::nullopt;
  EXPECT_FALSE(print("[" + entry("NEUTRAL") + "]", text).failed);
}

TEST_F(TableTest, TextForm) {
  struct Case {
    const char* what;
    std::string entries;
    base::Options args;
    std::string expected;
  };
  base::Options plain = form("text");
  base::Options no_color = plain;
  no_color.no_color = true;
  base::Options no_header = plain;
  no_header.no_header = true;
  base::Options comma = plain;
  comma.delim = ",";
  base::Options text_label = plain;
  text_label.fields = "Text,Label";
  base::Options relabels = plain;
  relabels.fields = "R,Relabel";
  base::Options unmatched = plain;
  // Names are compared exactly and are not trimmed: "label" has the wrong case and " Host" keeps
  // its blank, so only "Label" selects a column.
  unmatched.fields = "label,Label, Host";
  base::Options nothing = plain;
  nothing.fields = "";
  const std::string header = "Label\tR\tTime\tHost\tProc\tPID\tText\n";
  // Starts at the Time column, so a case puts the label and relabel in front. "NEUTRAL\t\t" has an
  // empty cell between its tabs, as a null relabel prints as nothing here, unlike the "-" of the
  // table form.
  const std::string row = "2023-11-14 22:13:20\tnode7\tsshd\t4242\tmsg\n";
  // Three rules run through the red cases: the entry's label decides, with exact case (ERROR,
  // WARNING and CRITICAL are red, "error" is not); the relabel has no say; and the colour applies
  // to each cell of the line, even an empty one, but not to the header.
  const Case cases[] = {
      {"no entries", "[]", plain, header},
      {"no entries, no header", "[]", no_header, ""},
      {"null relabel is empty", "[" + entry("NEUTRAL") + "]", plain, header + "NEUTRAL\t\t" + row},
      {"count plays no part",
       "[" + entry("NEUTRAL", R"(,"count":3)") + "," + entry("NEUTRAL", R"(,"count":0)") + "]", no_header,
       "NEUTRAL\t\t" + row + "NEUTRAL\t\t" + row},
      {"count of any type ignored", "[" + entry("NEUTRAL", R"(,"count":"x")") + "]", no_header,
       "NEUTRAL\t\t" + row},
      {"pid 0 and missing",
       "[" + entry("NEUTRAL", R"(,"pid":0)") +
           R"(,{"label":"NEUTRAL","relabel":"ERROR",)"
           R"("ts":1700000000.9,"host":"h","proc":"p","text":"t"}])",
       no_header,
       "NEUTRAL\t\t2023-11-14 22:13:20\tnode7\tsshd\tN/A\tmsg\nNEUTRAL\tERROR\t2023-11-14 "
       "22:13:20\th\tp\tN/A\tt\n"},
      {"delimiter as typed, not escaped in cells", "[" + entry("NEUTRAL", R"(,"text":"a,b")") + "]", comma,
       "Label,R,Time,Host,Proc,PID,Text\nNEUTRAL,,2023-11-14 22:13:20,node7,sshd,4242,a,b\n"},
      {"message keeps its line breaks", "[" + entry("NEUTRAL", R"(,"text":"a\nb\tc")") + "]", no_header,
       "NEUTRAL\t\t2023-11-14 22:13:20\tnode7\tsshd\t4242\ta\nb\tc\n"},
      {"fields reorder", "[" + entry("NEUTRAL") + "]", text_label, "Text\tLabel\nmsg\tNEUTRAL\n"},
      {"R and Relabel both show relabel", "[" + entry("NEUTRAL", R"(,"relabel":"ERROR")") + "]", relabels,
       "R\tRelabel\nERROR\tERROR\n"},
      {"unmatched names dropped", "[" + entry("NEUTRAL") + "]", unmatched, "Label\nNEUTRAL\n"},
      {"empty selection", "[" + entry("NEUTRAL") + "," + entry("ERROR") + "]", nothing, "\n\n\n"},
      {"bad label is red", "[" + entry("WARNING") + "]", text_label,
       "Text\tLabel\n" + R("msg") + "\t" + R("WARNING") + "\n"},
      {"red empty cell still styled", "[" + entry("CRITICAL") + "]", relabels,
       "R\tRelabel\n" + R("") + "\t" + R("") + "\n"},
      {"no-color never red", "[" + entry("ERROR") + "]",
       [&] {
         base::Options o = no_color;
         o.fields = "Label";
         return o;
       }(),
       "Label\nERROR\n"},
      {"lower-case label not red", "[" + entry("error") + "]", text_label, "Text\tLabel\nmsg\terror\n"},
      {"relabel never decides red", "[" + entry("NEUTRAL", R"(,"relabel":"ERROR")") + "]", relabels,
       "R\tRelabel\nERROR\tERROR\n"},
      {"red although Label not selected", "[" + entry("ERROR") + "]",
       [&] {
         // The label is read for the colour even when its column is not shown, so leaving out
         // Label does not lose the red.
         base::Options o = plain;
         o.fields = "Host";
         return o;
       }(),
       "Host\n" + R("node7") + "\n"},
      {"highlight green unless no-color",
       "[" + entry("NEUTRAL", R"(,"text":"x<#%@y@%#>z","proc":"<#%@p@%#>")") + "]",
       [&] {
         // The marks <#%@ and @%#> are replaced by green in Proc as well as in Text. The entry is
         // NEUTRAL, so no red mixes with the green.
         base::Options o = plain;
         o.fields = "Proc,Text";
         return o;
       }(),
       "Proc\tText\n" + green("p") + "\tx" + green("y") + "z\n"},
      {"highlight removed with no-color", "[" + entry("ERROR", R"(,"text":"x<#%@y@%#>z")") + "]",
       [&] {
         // no_color drops both colours, the red of the ERROR label and the green of the highlight,
         // but the marks are still taken out: "x<#%@y@%#>z" prints as "xyz".
         base::Options o = no_color;
         o.fields = "Text";
         return o;
       }(),
       "Text\nxyz\n"},
  };
  for (const Case& c : cases) {
    Printed p = print(c.entries, c.args);
    EXPECT_FALSE(p.failed) << c.what;
    EXPECT_EQ(p.out, c.expected) << c.what;
  }
}

// Outside the text form an entry is printed as many times as its count says. Count 3 gives three
// rows for "a", 0 and -4 give none for "b" and "c", and a missing count gives one for "d".
TEST_F(TableTest, RepetitionByCount) {
  base::Options csv = form("csv");
  csv.fields = "Host";
  std::string entries =
      "[" + entry("ERROR", R"(,"count":3,"host":"a")") + "," + entry("ERROR", R"(,"count":0,"host":"b")") +
      "," + entry("ERROR", R"(,"count":-4,"host":"c")") + "," + entry("ERROR", R"(,"host":"d")") + "]";
  EXPECT_EQ(print(entries, csv).out, "Host\r\na\r\na\r\na\r\nd\r\n");
  base::Options table = form("table");
  table.fields = "Host";
  // The entries are ERROR, so without this the table's cells would be red; csv needs no such
  // setting because it never shows a row in red.
  table.no_color = true;
  EXPECT_EQ(print(entries, table).out,
            "+------+\n| Host |\n+------+\n| a    |\n| a    |\n| a    |\n| d    |\n+------+\n");
  // Only an integer will do: 2.0 fails although its value is whole, and null is not taken as
  // missing. The output stays empty because the entries are checked before the csv header is
  // printed.
  for (const char* bad : {R"(,"count":2.0)", R"(,"count":"3")", R"(,"count":null)", R"(,"count":true)"}) {
    Printed p = print("[" + entry("ERROR", bad) + "]", csv);
    EXPECT_TRUE(p.failed) << bad;
    EXPECT_EQ(p.out, "") << bad;
  }
}

// The label is ERROR, yet the csv cells carry no red, while the marked part of the message is
// still green until no_color is set.
TEST_F(TableTest, OtherFormsAreNeverRedButKeepGreenAndNulls) {
  std::string entries = "[" + entry("ERROR", R"(,"text":"<#%@hit@%#>")") + "]";
  base::Options csv = form("csv");
  EXPECT_EQ(print(entries, csv).out,
            "Label,R,Time,Host,Proc,PID,Text\r\nERROR,,2023-11-14 22:13:20,node7,sshd,4242," + green("hit") +
                "\r\n");
  csv.no_color = true;
  EXPECT_EQ(print(entries, csv).out,
            "Label,R,Time,Host,Proc,PID,Text\r\nERROR,,2023-11-14 22:13:20,node7,sshd,4242,hit\r\n");
  // label, relabel, kind and host go to the formatter untested.
  base::Options html = form("html");
  // The entry has no label or relabel, its host is null and its kind is a number. Missing and null
  // values become empty cells and 5 is shown as it is, with no failure.
  html.fields = "Label,Kind,Host,R";
  EXPECT_EQ(
      print(R"([{"ts":1,"proc":"p","text":"t","host":null,"kind":5}])", html).out,
      "<table>\n  <thead>\n    <tr><th>Label</th><th>Kind</th><th>Host</th><th>R</th></tr>\n  </thead>\n"
      "  <tbody>\n    <tr><td></td><td>5</td><td></td><td></td></tr>\n  </tbody>\n</table>\n");
  base::Options latex = form("latex");
  // The formatter escapes characters that LaTeX would read as commands: "50% of_disk" must come
  // out as "50\% of\_disk".
  latex.fields = "Label,Text";
  EXPECT_EQ(
      print("[" + entry("ERROR", R"(,"text":"50% of_disk")") + "]", latex).out,
      "\\begin{tabular}{ll}\n\\hline\nLabel & Text \\\\\n\\hline\nERROR & 50\\% of\\_disk \\\\\n\\hline\n"
      "\\end{tabular}\n");
}

// With no entries each column is as wide as its name plus a blank on either side, so "Label" gets
// 7 dashes. The rule below the header also closes the grid.
TEST_F(TableTest, TableFormShowsHeaderAloneWithoutEntries) {
  EXPECT_EQ(print("[]", form("table")).out,
            "+-------+---+------+------+------+-----+------+\n"
            "| Label | R | Time | Host | Proc | PID | Text |\n"
            "+-------+---+------+------+------+-----+------+\n");
}

TEST_F(TableTest, Failures) {
  struct Case {
    const char* what;
    std::string entries;
    base::Options args;
    bool fails;
    std::string out;  // printed before the failure, or all of it
  };
  base::Options text = form("text");
  base::Options csv = form("csv");
  base::Options table = form("table");
  base::Options bare_delim = text;
  // The delimiter is needed only when a line is joined: the header already fails without it, and
  // with no header the failure waits for the first entry. With neither there is nothing to join
  // and the call succeeds.
  bare_delim.delim = std::nullopt;
  base::Options bare_delim_no_header = bare_delim;
  bare_delim_no_header.no_header = true;
  base::Options bare_format;
  // The format is looked at before the entries, so this fails for an empty list too.
  bare_format.format = std::nullopt;
  const std::string ok = entry("NEUTRAL");
  const std::string no_ts = R"({"label":"NEUTRAL","relabel":null,"host":"h","proc":"p","text":"t"})";
  // The text and table forms insist on a label, while csv shows its absence as an empty cell. The
  // other members are good, so the label alone decides the outcome.
  const std::string no_label = R"({"relabel":null,"ts":1,"host":"h","proc":"p","text":"t"})";
  const std::string header = "Label\tR\tTime\tHost\tProc\tPID\tText\n";
  const Case cases[] = {
      {"missing ts, text form keeps earlier lines", "[" + ok + "," + no_ts + "]", text, true,
       header + "NEUTRAL\t\t2023-11-14 22:13:20\tnode7\tsshd\t4242\tmsg\n"},
      {"missing ts, csv", "[" + no_ts + "]", csv, true, ""},
      {"missing ts, table", "[" + no_ts + "]", table, true, ""},
      {"ts not a number", "[" + entry("NEUTRAL", R"(,"ts":"1")") + "]", csv, true, ""},
      {"ts beyond local time", "[" + entry("NEUTRAL", R"(,"ts":1e300)") + "]", csv, true, ""},
      {"missing label, text", "[" + no_label + "]", text, true, header},
      {"missing label, table", "[" + no_label + "]", table, true, ""},
      {"missing label, csv is a null cell", "[" + no_label + "]", csv, false,
       "Label,R,Time,Host,Proc,PID,Text\r\n,,1970-01-01 00:00:01,h,p,N/A,t\r\n"},
      {"proc not text", "[" + entry("NEUTRAL", R"(,"proc":7)") + "]", csv, true, ""},
      {"text missing", R"([{"label":"E","relabel":null,"ts":1,"host":"h","proc":"p"}])", csv, true, ""},
      {"pid not an integer", "[" + entry("NEUTRAL", R"(,"pid":"12")") + "]", text, true, header},
      {"entry not an object", "[5]", csv, true, ""},
      {"delimiter bare with header", "[" + ok + "]", bare_delim, true, ""},
      {"delimiter bare, no header, no entries", "[]", bare_delim_no_header, false, ""},
      {"delimiter bare, no header, an entry", "[" + ok + "]", bare_delim_no_header, true, ""},
      {"format bare", "[" + ok + "]", bare_format, true, ""},
      {"format bare, no entries", "[]", bare_format, true, ""},
  };
  for (const Case& c : cases) {
    Printed p = print(c.entries, c.args);
    // Output is compared in failing cases too, which pins how far printing got: the text form
    // keeps its header and the lines of earlier entries, the other forms leave nothing.
    EXPECT_EQ(p.failed, c.fails) << c.what;
    EXPECT_EQ(p.out, c.out) << c.what;
  }
}

TEST_F(TableTest, TimeColumnIsLocalTimeOfTheContainingSecond) {
  base::Options args = form("text");
  args.no_header = true;
  // With Time as the only column an entry needs no more than its label and "ts", which is all the
  // loop below gives it.
  args.fields = "Time";
  // A null shown marks a time that must fail. Fractions round down, not toward zero: -0.5 belongs
  // to second -1 and shows 23:59:59 of the day before the epoch. Berlin covers winter (UTC+1) and
  // summer time (UTC+2). In the last zone the offset has the POSIX sign, hours west of UTC, so
  // 22:13:20 becomes 18:43:20.
  struct Case {
    const char* tz;
    const char* ts;
    const char* shown;
  } cases[] = {
      {"UTC", "1700000000", "2023-11-14 22:13:20"},
      {"UTC", "1700000000.999", "2023-11-14 22:13:20"},
      {"UTC", "-0.5", "1969-12-31 23:59:59"},
      {"UTC", "123456789012345678901234567890", nullptr},
      {"Europe/Berlin", "1700000000", "2023-11-14 23:13:20"},
      {"Europe/Berlin", "1690000000", "2023-07-22 06:26:40"},
      {"<-0330>3:30", "1700000000", "2023-11-14 18:43:20"},
  };
  for (const Case& c : cases) {
    // Replaces the fixture's UTC for this case; TearDown clears it after the test.
    setenv("TZ", c.tz, 1);
    tzset();
    Printed p = print(std::string(R"([{"label":"N","ts":)") + c.ts + "}]", args);
    if (c.shown) {
      EXPECT_EQ(p.out, std::string(c.shown) + "\n") << c.tz << " " << c.ts;
    } else {
      EXPECT_TRUE(p.failed) << c.ts;
    }
  }
}

}  // namespace
}  // namespace vestrimo::present

namespace vestrimo::present {
namespace {

// The bordered grid that the formatter draws from cells built one by one as
// the rules say: the message wrapped, then highlighted; a bad row red.
std::string grid_by_definition(const std::vector<std::string>& texts, const char* label, long long wrap,
                               bool no_color) {
  Grid grid;
  grid.header = {"Label", "Text"};
  // Knows ERROR alone as a bad label, which is enough for the NEUTRAL and ERROR that its caller
  // passes. Another red label, such as WARNING, would have to be added here first.
  const bool bad = !no_color && std::string(label) == "ERROR";
  for (const std::string& text : texts) {
    // Wrapping comes first, so wrap_text sees the highlight marks as part of the text and a span
    // can be cut by a line break before it turns green. A negative width skips the wrapping, as in
    // print_table.
    std::string message = highlight(wrap < 0 ? text : wrap_text(text, wrap), no_color);
    Row row = {std::string(label), message};
    // Runs after the message is highlighted, so red is put around text that may already hold
    // green. Both cells were filled with strings above, so neither is null when it is read.
    if (bad)
      for (Cell& cell : row) *cell = red(*cell);
    add_row(grid, std::move(row));
  }
  return render(grid, GridForm::kGrid);
}

// Lets the JSON printer quote the message, since some of the texts hold tabs, line feeds and
// escape characters that may not stand bare in a JSON string.
std::string json_text(const std::string& text) {
  return json::to_printed(json::Json(text));
}

TEST_F(TableTest, GridMatchesCellsBuiltOneByOne) {
  // Messages whose width the table form measures without building them:
  // spans across wrapped lines, spans that are not replaced where they
  // stand, SGR sequences of their own, tabs, wide characters, continuation
  // lines of a shorter cell in a red row.
  const std::vector<std::string> texts = {
      "short",
      "disk <#%@quota@%#> exceeded on <#%@/home/user@%#> again",
      "<#%@a span that runs over several wrapped lines@%#> then plain",
      "<#%@<#%@@%#>x@%#> and <#%@x@%#> twice",
      "x < y and <#%@z@%#> > w",
      "own \x1b[1msequence\x1b[0m in <#%@the@%#> text",
      "tab\tand\nline feed, then é語 wide-ish compound-words",
      "averyveryverylongwordwithoutanyblankthatmustbebroken<#%@mark@%#>",
      "",
  };
  // Each message alone, so that its own lines make the column's width; then
  // all of them together.
  std::vector<std::vector<std::string>> tables;
  for (const std::string& text : texts) tables.push_back({text});
  tables.push_back(texts);
  // Ten tables, two labels, five wrap widths and colour on or off make 200 runs, each compared
  // with the grid built by definition.
  for (const std::vector<std::string>& table : tables) {
    for (const char* label : {"NEUTRAL", "ERROR"}) {
      std::string entries = "[";
      for (const std::string& text : table) {
        // The list starts as "[", so a size above 1 means that an entry is already there and a
        // comma is due.
        if (entries.size() > 1) entries += ',';
        entries += R"({"label":")" + std::string(label) +
                   R"(","relabel":null,"ts":0,"host":"h","proc":"p","text":)" + json_text(text) + "}";
      }
      entries += "]";
      for (long long wrap : {1LL, 7LL, 12LL, 30LL, -1LL}) {
        for (bool no_color : {false, true}) {
          base::Options args = form("table");
          args.fields = "Label,Text";
          // None of the widths is 0, which would bring in the budget and make the result depend on
          // COLUMNS, something grid_by_definition knows nothing of.
          args.columns = wrap;
          args.no_color = no_color;
          Printed p = print(entries, args);
          ASSERT_FALSE(p.failed) << p.message;
          EXPECT_EQ(p.out, grid_by_definition(table, label, wrap, no_color))
              << entries << " wrap " << wrap << " no-color " << no_color;
        }
      }
    }
  }
}

TEST_F(TableTest, RedRowLeavesTheEmptyLinesOfShorterCellsPlain) {
  base::Options args = form("table");
  args.fields = "Label,Text";
  // Breaks "aaaa bbbb" at its blank into two lines. The label has just one, so below it the cell
  // is 7 plain blanks between the bars, while "bbbb" has its own red start and reset.
  args.columns = 4;
  Printed p = print(R"([{"label":"ERROR","ts":0,"host":"h","proc":"p","text":"aaaa bbbb"}])", args);
  EXPECT_EQ(p.out,
            "+-------+------+\n"
            "| Label | Text |\n"
            "+-------+------+\n"
            "| " +
                R("ERROR") + " | " + R("aaaa") +
                " |\n"
                "|       | " +
                R("bbbb") +
                " |\n"
                "+-------+------+\n");
}

// Every entry is read for the width budget before any row is built, so a
// budget failure of a later entry comes before a row failure of an earlier
// one; among rows, the first entry's failure counts.
TEST_F(TableTest, FailuresComeInTheOrderOfTheReadings) {
  // Each bad entry lacks or spoils one member, so the message tells which reading failed first.
  // The budget reads the host of each entry but neither message nor count: a missing host in the
  // third entry is reported before a missing text in the second. Within a row the message is read
  // before the count. Csv has no budget and accepts an entry without a host.
  const std::string ok = entry("NEUTRAL");
  const std::string no_text = R"({"label":"N","relabel":null,"ts":0,"host":"h","proc":"p","pid":1})";
  const std::string no_host = R"({"label":"N","relabel":null,"ts":0,"proc":"p","pid":1,"text":"t"})";
  const std::string bad_count = entry("NEUTRAL", R"(,"count":"x")");
  struct Case {
    const char* what;
    const char* format;
    std::string entries;
    std::string message;
  } cases[] = {
      {"budget after row", "table", "[" + ok + "," + no_text + "," + no_host + "]",
       "query entry has no \"host\""},
      {"first row failure", "table", "[" + ok + "," + bad_count + "," + no_text + "]",
       "query entry's \"count\" is not an integer: x"},
      {"message before count in a row", "table",
       "[" + ok + ", " +
           R"({"label":"N","relabel":null,"ts":0,)"
           R"("host":"h","proc":"p","count":1.5})" +
           "]",
       "query entry has no \"text\""},
      {"entry no object", "table", "[" + ok + ",[1,2]," + no_host + "]",
       "query entry is not an object: [1, 2]"},
      {"csv: host never needed", "csv", "[" + ok + "," + no_host + "," + bad_count + "]",
       "query entry's \"count\" is not an integer: x"},
      {"csv: text string element", "csv", "[" + ok + ",\"just text\"]",
       "query entry is not an object: just text"},
  };
  for (const Case& c : cases) {
    Printed p = print(c.entries, form(c.format));
    EXPECT_TRUE(p.failed) << c.what;
    EXPECT_EQ(p.message, c.message) << c.what;
    EXPECT_EQ(p.out, "") << c.what;
  }
}

TEST_F(TableTest, TimeColumnBeyondFourDigitYears) {
  base::Options args = form("table");
  args.fields = "Time";
  args.no_color = true;
  // Years are printed without padding or cutting, so the column has to be measured. The first time
  // is 20 characters, one more than usual, and the second 18. -30610224001.5 rounds down to
  // -30610224002, two seconds before the year 1000.
  Printed p = print(R"([{"label":"N","ts":253402300800},{"label":"N","ts":-30610224001.5}])", args);
  ASSERT_FALSE(p.failed) << p.message;
  // Built by the formatter from the expected texts, so the comparison also shows whether
  // print_table measured the column as 20 wide and padded the shorter time to fit.
  Grid grid;
  grid.header = {"Time"};
  add_row(grid, {"10000-01-01 00:00:00"});
  add_row(grid, {"999-12-31 23:59:58"});
  EXPECT_EQ(p.out, render(grid, GridForm::kGrid));
}

}  // namespace
}  // namespace vestrimo::present
