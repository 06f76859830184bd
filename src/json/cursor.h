// Reading the values of a JSON text where they stand, token by token through
// the lexer, without building a value tree: a query reply's entries are read
// so, one at a time, and a member's value is found by where it lies.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "json/lexer.h"

namespace vestrimo::json {

// A cursor stands on one token of a text: `token`, with the lexer's `raw`,
// `escaped`, `begin` and `end` for it.
struct Cursor {
  Lexer lexer;
  Token token = Token::End;
  std::string_view name;   // the name of the member whose value the cursor is on (escapes read)
  std::string name_bytes;  // the name, when it held an escape
  std::string scratch;     // for string_value()
};

// Puts the cursor on the first token of the value that starts at byte `at`
// of `text` (blanks before it allowed).
void open_cursor(Cursor& cursor, std::string_view text, std::size_t at);

// With the cursor on an object's '{' or on the last token of one of its
// member values: moves to the first token of the next member's value, its
// name in `cursor.name`, and returns true; or to the '}' and returns false.
bool next_member(Cursor& cursor);

// With the cursor on an array's '[' or on the last token of one of its
// elements: moves to the first token of the next element and returns true;
// or to the ']' and returns false.
bool next_element(Cursor& cursor);

// With the cursor on the first token of a value: moves to its last token
// (the value itself for a scalar, the closing bracket of an array or
// object).
void skip_value(Cursor& cursor);

// The characters of the string the cursor is on (escapes read).
std::string_view string_value(Cursor& cursor);

// Every move fails as an unexpected failure, naming the lexer's fault, when
// the text turns out to be no JSON: a text is checked before it is walked,
// but nothing depends on that for its safety.

}  // namespace vestrimo::json
