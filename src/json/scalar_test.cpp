/*
 * Checks how texts of scalars become values. A table runs each text through a fresh lexer and
 * scalar_value and compares the kind and a printed form, and a second test calls double_value
 * directly with texts inside and outside a double's range.
 */
#include "json/scalar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace vestrimo::json {
namespace {

TEST(Scalar, EachTokenReadsAsItsValue) {
  struct Case {
    const char* text;
    Scalar::Kind kind;
    const char* printed;  // the digits, the double as %.17g, or the boolean
  };
  // "-0" is an Integer and loses its sign, while "-0.0" is a Double and keeps it.
  const Case cases[] = {
      {"null", Scalar::Kind::Null, ""},
      {"true", Scalar::Kind::Boolean, "true"},
      {"false", Scalar::Kind::Boolean, "false"},
      {"0", Scalar::Kind::Integer, "0"},
      {"-0", Scalar::Kind::Integer, "0"},
      {"-17", Scalar::Kind::Integer, "-17"},
      {"123456789012345678901234567890", Scalar::Kind::Integer, "123456789012345678901234567890"},
      {"-0.0", Scalar::Kind::Double, "-0"},
      {"1.25", Scalar::Kind::Double, "1.25"},
      {"1e400", Scalar::Kind::Double, "inf"},
      {"NaN", Scalar::Kind::Double, "nan"},
      {"Infinity", Scalar::Kind::Double, "inf"},
      {"-Infinity", Scalar::Kind::Double, "-inf"},
  };
  for (const Case& c : cases) {
    Lexer lexer;
    start_value(lexer, c.text, 0);
    const Scalar scalar = scalar_value(next(lexer), lexer.raw);
    EXPECT_EQ(scalar.kind, c.kind) << c.text;
    // Comparing printed forms lets NaN be checked, which equals nothing, not even itself; Null
    // leaves the string empty.
    std::string printed;
    if (scalar.kind == Scalar::Kind::Boolean) printed = scalar.boolean ? "true" : "false";
    if (scalar.kind == Scalar::Kind::Integer) printed = scalar.digits;
    if (scalar.kind == Scalar::Kind::Double) {
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "%.17g", scalar.number);
      printed = buffer;
    }
    EXPECT_EQ(printed, c.printed) << c.text;
  }
}

TEST(Scalar, DoubleOfANumberText) {
  EXPECT_EQ(double_value("1700000000"), 1700000000.0);
  EXPECT_EQ(double_value("1.25"), 1.25);
  EXPECT_EQ(double_value("123456789012345678901234567890"), 1.2345678901234568e29);
  // 400 nines are near 1e400, past the largest double of about 1.8e308.
  std::string huge(400, '9');
  EXPECT_EQ(double_value(huge), std::numeric_limits<double>::infinity());
  EXPECT_EQ(double_value("-" + huge), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(double_value("1e-400"), 0.0);
  // -0.0 == 0.0 holds, so only the sign bit shows that the underflow kept its sign.
  EXPECT_TRUE(std::signbit(double_value("-1e-400")));
}

}  // namespace
}  // namespace vestrimo::json
