/*
 * Checks the exact bytes of each table form by rendering small tables whole. Most tests build a
 * table with make_grid, or with add_row where repeat counts matter, and compare the rendered text
 * with a literal. The CSV round trip instead parses the output with a reader written here, so that
 * quoting is judged by what a reader gets back. The expected grid strings also depend on how red()
 * and green() style text and on how widths are measured.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "present/grid_for_test.h"
#include "present/style.h"

namespace vestrimo::present {
namespace {

// Each row goes in with the default count of one, so none is dropped and their order is kept.
Grid make_grid(std::vector<std::string> header, std::vector<Row> rows) {
  Grid grid;
  grid.header = std::move(header);
  for (Row& row : rows) add_row(grid, std::move(row));
  return grid;
}

// A strict RFC 4180 reader: records end with CRLF, quoted fields may hold
// anything with inner quotes doubled.
std::vector<std::vector<std::string>> read_csv(const std::string& text) {
  // `field` and `record` gather the piece being read; a comma closes the field, and a line end
  // closes both.
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '"') {
      ++i;
      while (true) {
        EXPECT_LT(i, text.size()) << "unterminated quoted field";
        // The expectation above does not stop the function, so this return keeps the next line
        // from reading past the end.
        if (i >= text.size()) return records;
        if (text[i] == '"') {
          // Two quotation marks in a row stand for one and the field goes on; a single one closes
          // it. The doubled mark must be tried first, or the field would end at its first inner
          // quote.
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += text[i++];
      }
    }
    // Reads an unquoted field. After a quoted one it normally stops at once, on the comma or CR
    // that follows.
    while (i < text.size() && text[i] != ',' && text[i] != '\r') {
      EXPECT_NE(text[i], '"') << "quote inside an unquoted field";
      EXPECT_NE(text[i], '\n') << "bare line feed";
      field += text[i++];
    }
    if (i < text.size() && text[i] == ',') {
      record.push_back(field);
      field.clear();
      ++i;
    } else {
      // Also reached at the end of the text, where substr gives an empty string and the
      // expectation fails. The step of two is taken even then, so the loop always moves on.
      EXPECT_EQ(text.substr(i, 2), "\r\n");
      record.push_back(field);
      field.clear();
      records.push_back(record);
      record.clear();
      i += 2;
    }
  }
  // A text that ends right after a comma leaves the loop with fields still in `record`, which is
  // caught here.
  EXPECT_TRUE(record.empty() && field.empty()) << "last record not ended by CRLF";
  return records;
}

TEST(Grid, BorderedLeftAlignedColumns) {
  Grid grid = make_grid({"A", "Bb"}, {{"x", "yyy"}, {"long", "z"}});
  EXPECT_EQ(render(grid, GridForm::kGrid),
            "+------+-----+\n"
            "| A    | Bb  |\n"
            "+------+-----+\n"
            "| x    | yyy |\n"
            "| long | z   |\n"
            "+------+-----+\n");
}

TEST(Grid, MultiLineCellsNullsAndStylingDoNotWiden) {
  // The second column is 9 wide, from "two-three" alone: the styling bytes count nothing and the
  // two lines are not added together. "one" is therefore followed by 9 - 3 + 1 = 7 spaces. The
  // expected text also needs green() to style each line by itself, so that no colour runs across a
  // border.
  Grid grid = make_grid({"Name", "T"}, {{red("ab"), green("one\ntwo-three")}, {std::nullopt, "é"}});
  EXPECT_EQ(render(grid, GridForm::kGrid),
            "+------+-----------+\n"
            "| Name | T         |\n"
            "+------+-----------+\n"
            "| " +
                red("ab") + "   | " + green("one").substr(0) +
                "       |\n"
                "|      | " +
                green("two-three") +
                " |\n"
                "|      | é         |\n"
                "+------+-----------+\n");
}

TEST(Grid, HeaderOnlyAndEmptySelection) {
  // Without rows there are only two rules, as render() leaves out the closing one and the rule
  // under the header ends the table.
  EXPECT_EQ(render(make_grid({"Label", "Text"}, {}), GridForm::kGrid),
            "+-------+------+\n"
            "| Label | Text |\n"
            "+-------+------+\n");
  // Two rows without cells. CSV still writes a line end for the header and for each row, and HTML
  // an empty <tr>, while the grid and LaTeX forms give nothing.
  Grid no_columns = make_grid({}, {{}, {}});
  EXPECT_EQ(render(no_columns, GridForm::kGrid), "");
  EXPECT_EQ(render(no_columns, GridForm::kCsv), "\r\n\r\n\r\n");
  EXPECT_EQ(render(no_columns, GridForm::kLatex), "");
  EXPECT_EQ(
      render(no_columns, GridForm::kHtml),
      "<table>\n  <thead>\n    <tr></tr>\n  </thead>\n  <tbody>\n    <tr></tr>\n    <tr></tr>\n  </tbody>\n"
      "</table>\n");
}

TEST(Grid, RepeatedRowsAreStoredOnce) {
  Grid grid;
  grid.header = {"N"};
  add_row(grid, {"a"}, 3);
  // Counts of zero and below add no row, which is why two rows are stored below.
  add_row(grid, {"skip"}, 0);
  add_row(grid, {"skip"}, -2);
  add_row(grid, {"b"}, 1);
  EXPECT_EQ(grid.rows.size(), 2u);
  EXPECT_EQ(render(grid, GridForm::kGrid), "+---+\n| N |\n+---+\n| a |\n| a |\n| a |\n| b |\n+---+\n");
  EXPECT_EQ(render(grid, GridForm::kCsv), "N\r\na\r\na\r\na\r\nb\r\n");

  Grid big;
  big.header = {"N"};
  add_row(big, {"xy"}, 2'000'000);
  EXPECT_EQ(big.rows.size(), 1u);
  // The header "N" with CRLF takes 3 bytes, and each "xy" with CRLF takes 4.
  EXPECT_EQ(render(big, GridForm::kCsv).size(), 3 + 4 * 2'000'000u);
}

TEST(Csv, RoundTripsAwkwardFields) {
  std::vector<std::string> header = {"plain", "comma,here", "say \"hi\""};
  std::vector<std::vector<std::string>> rows = {
      {"line\nbreak", "cr\rinside", "crlf\r\nboth"},
      {"", " spaced ", "\"\""},
      {"ünïcode", "a,\"b\"\nc", "'single'"},
  };
  Grid grid;
  grid.header = header;
  // Built from iterators to turn each string into a cell that holds a value, so the empty string
  // here is a text and not a null.
  for (const auto& row : rows) add_row(grid, Row(row.begin(), row.end()));
  std::string csv = render(grid, GridForm::kCsv);
  std::vector<std::vector<std::string>> expected = {header};
  expected.insert(expected.end(), rows.begin(), rows.end());
  EXPECT_EQ(read_csv(csv), expected);
  // No header name contains CRLF, so the first one found ends the header record. The round trip
  // alone would also accept needless quotes; this pins "plain" as unquoted.
  EXPECT_EQ(csv.substr(0, csv.find("\r\n")), "plain,\"comma,here\",\"say \"\"hi\"\"\"");
}

TEST(Csv, NullCellIsAnEmptyField) {
  Grid grid = make_grid({"A", "B", "C"}, {{std::nullopt, "x", std::nullopt}});
  EXPECT_EQ(render(grid, GridForm::kCsv), "A,B,C\r\n,x,\r\n");
}

TEST(Html, EscapesCellsAndHeader) {
  Grid grid = make_grid({"<h&>"}, {{"a<b>&\"c\" 'd'"}, {std::nullopt}});
  EXPECT_EQ(render(grid, GridForm::kHtml),
            "<table>\n"
            "  <thead>\n"
            "    <tr><th>&lt;h&amp;&gt;</th></tr>\n"
            "  </thead>\n"
            "  <tbody>\n"
            "    <tr><td>a&lt;b&gt;&amp;&quot;c&quot; &#x27;d&#x27;</td></tr>\n"
            "    <tr><td></td></tr>\n"
            "  </tbody>\n"
            "</table>\n");
}

TEST(Latex, EscapesSpecialCharacters) {
  // One cell holds every escaped character, with spaces between them to show where each
  // replacement ends. The null cell leaves nothing before the separator, hence the row that starts
  // with " & ".
  Grid grid = make_grid({"A_b", "C"}, {{"& % $ # _ { } ~ ^ \\", "two\nlines"}, {std::nullopt, "x"}});
  EXPECT_EQ(render(grid, GridForm::kLatex),
            "\\begin{tabular}{ll}\n"
            "\\hline\n"
            "A\\_b & C \\\\\n"
            "\\hline\n"
            "\\& \\% \\$ \\# \\_ \\{ \\} \\textasciitilde{} \\textasciicircum{} \\textbackslash{} & two "
            "lines \\\\\n"
            " & x \\\\\n"
            "\\hline\n"
            "\\end{tabular}\n");
}

// Each cell as its LaTeX row gives it: specials next to each other, at the
// start and the end, carriage returns, and bytes beyond ASCII (which stand
// as they are).
TEST(Latex, EscapesEachCellAlone) {
  // Expected texts cover the cell alone; the loop adds the fixed lines around it. In "a\r\nb\r"
  // the CR and the LF become a space each, so two spaces stand between the letters.
  const struct {
    const char* cell;
    const char* escaped;
  } cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"__", "\\_\\_"},
      {"{}", "\\{\\}"},
      {"\\\\", "\\textbackslash{}\\textbackslash{}"},
      {"~x^", "\\textasciitilde{}x\\textasciicircum{}"},
      {"a\r\nb\r", "a  b "},
      {"caf\xC3\xA9 100%", "caf\xC3\xA9 100\\%"},
      {"\xFF$\x80#", "\xFF\\$\x80\\#"},
      {"&", "\\&"},
  };
  for (const auto& c : cases) {
    Grid grid = make_grid({"A"}, {{c.cell}});
    const std::string head = "\\begin{tabular}{l}\n\\hline\nA \\\\\n\\hline\n";
    EXPECT_EQ(render(grid, GridForm::kLatex), head + c.escaped + " \\\\\n\\hline\n\\end{tabular}\n")
        << c.cell;
  }
}

}  // namespace
}  // namespace vestrimo::present
