// What a scalar token stands for: a number's text, a word. The one reading
// of a token as a value, which the value-tree reader, the printer of a
// checked text and the query entries' reader share.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "json/lexer.h"

namespace vestrimo::json {

// The canonical digits of an Integer token's `raw` text: the text itself,
// but for "-0", which is the integer 0 and reads as "0". (The lexer takes no
// leading zeros, so no other text of an integer has another form.)
inline std::string_view integer_digits(std::string_view raw) {
  return raw == "-0" ? std::string_view("0") : raw;
}

// The double of a number's text: infinity beyond the range of a double,
// zero below it.
double double_value(std::string_view raw);

// The value of a scalar token.
struct Scalar {
  enum class Kind : std::uint8_t { Null, Boolean, Integer, Double };
  Kind kind = Kind::Null;
  bool boolean = false;     // Boolean: true or false
  std::string_view digits;  // Integer: integer_digits of the token's text (as long lived as that text)
  double number = 0;        // Double: a Double token's value, NaN, Infinity or -Infinity
};

// The value of the token `token` whose text is `raw` (the lexer's `raw`):
// Null for null, Boolean for true and false, Integer for an Integer, Double
// for a Double, NaN, Infinity and -Infinity. Any other token (a string, a
// name, a bracket, End, More, Refused) is no scalar and reads as Null: the
// caller handles those first.
inline Scalar scalar_value(Token token, std::string_view raw) {
  Scalar scalar;
  switch (token) {
    case Token::True:
    case Token::False:
      scalar.kind = Scalar::Kind::Boolean;
      scalar.boolean = token == Token::True;
      break;
    case Token::Integer:
      scalar.kind = Scalar::Kind::Integer;
      scalar.digits = integer_digits(raw);
      break;
    case Token::Double:
      scalar.kind = Scalar::Kind::Double;
      scalar.number = double_value(raw);
      break;
    case Token::NaN:
      scalar.kind = Scalar::Kind::Double;
      scalar.number = std::numeric_limits<double>::quiet_NaN();
      break;
    case Token::Infinity:
    case Token::MinusInfinity:
      scalar.kind = Scalar::Kind::Double;
      scalar.number = token == Token::Infinity ? std::numeric_limits<double>::infinity()
                                               : -std::numeric_limits<double>::infinity();
      break;
    default:
      break;
  }
  return scalar;
}

}  // namespace vestrimo::json
