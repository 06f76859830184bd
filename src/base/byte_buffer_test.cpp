#include "base/byte_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace vestrimo::base {
namespace {

// Pieces of every size, across many growths: the bytes come back in order,
// and a moved buffer keeps them.
TEST(ByteBuffer, KeepsEveryByteAcrossGrowths) {
  ByteBuffer buffer;
  std::string expected;
  for (std::size_t i = 0; expected.size() < (std::size_t{5} << 20); ++i) {
    const std::string piece(i % 5000, static_cast<char>('a' + i % 26));
    buffer.append(piece);
    expected += piece;
  }
  buffer.append("");
  ASSERT_EQ(buffer.size(), expected.size());
  EXPECT_TRUE(buffer.view() == expected);
  ByteBuffer moved = std::move(buffer);
  EXPECT_EQ(buffer.size(), 0u);
  EXPECT_TRUE(moved.view() == expected);
  moved.release();
  EXPECT_EQ(moved.size(), 0u);
  moved.append("again");
  EXPECT_EQ(moved.view(), "again");
}

TEST(ByteBuffer, AnEmptyBufferHoldsNothing) {
  ByteBuffer buffer;
  EXPECT_EQ(buffer.view(), "");
  buffer.append("");
  EXPECT_EQ(buffer.size(), 0u);
}

}  // namespace
}  // namespace vestrimo::base
