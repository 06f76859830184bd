/*
 * Checks grouped() on both sides of the first comma, with full and partial leading groups, and at
 * the largest 64-bit value, where six commas are needed.
 */
#include "base/operator_notes.h"

#include <gtest/gtest.h>

namespace vestrimo::base {
namespace {

TEST(GroupedTest, ThousandsSeparators) {
  const std::pair<unsigned long long, const char*> cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {123456, "123,456"},
      {1234567, "1,234,567"},
      {18446744073709551615ull, "18,446,744,073,709,551,615"},
  };
  for (const auto& [count, text] : cases) EXPECT_EQ(grouped(count), text) << count;
}

}  // namespace
}  // namespace vestrimo::base
