/*
 * Checks terminal_width() through the COLUMNS variable: texts that hold a positive integer must
 * come back as the width, and others must leave the result as if COLUMNS were unset.
 */
#include "present/terminal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace vestrimo::present {
namespace {

// Sets COLUMNS for one test and restores it afterwards.
struct ColumnsValue {
  // A copy, because setenv may invalidate the pointer that getenv returned. Without a value
  // COLUMNS was not set, so the destructor unsets it rather than leaving an empty string.
  std::optional<std::string> saved;
  ColumnsValue() {
    if (const char* value = std::getenv("COLUMNS")) saved = value;
  }
  ~ColumnsValue() {
    if (saved)
      setenv("COLUMNS", saved->c_str(), 1);
    else
      unsetenv("COLUMNS");
  }
};

TEST(TerminalWidth, ColumnsHoldingAPositiveIntegerOfAnyLengthIsTheWidth) {
  ColumnsValue restore;
  const std::pair<const char*, long long> cases[] = {
      {"1", 1},
      {"120", 120},
      {" +98 ", 98},
      {"0000000000000000000000042", 42},
      {"1000000000", 1'000'000'000},
      // Wider than any text: nothing wraps, however many digits.
      {"99999999999", 99'999'999'999},
      {"99999999999999999999999999999999", 1'000'000'000'000'000},
  };
  for (const auto& [value, width] : cases) {
    setenv("COLUMNS", value, 1);
    EXPECT_EQ(terminal_width(), width) << "COLUMNS=" << value;
  }
}

TEST(TerminalWidth, ColumnsThatHoldsNoPositiveIntegerIsIgnored) {
  ColumnsValue restore;
  unsetenv("COLUMNS");
  // Measured rather than written as 80, since standard output may be a terminal with its own
  // width.
  const long long fallback = terminal_width();
  for (const char* value : {"", "0", "-5", "12abc", "1 2", "0x50", "++3", " ", "000"}) {
    setenv("COLUMNS", value, 1);
    EXPECT_EQ(terminal_width(), fallback) << "COLUMNS=" << value;
  }
}

}  // namespace
}  // namespace vestrimo::present
