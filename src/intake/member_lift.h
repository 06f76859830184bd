// An array member of a JSON text's top-level object lifted out of the text
// while the check reads it, token by token (json::next_checked): each string
// element handed over as it completes, and only the rest of the text kept,
// with "name": [] in place of the array. The import reads the server's
// digest list so: a list of millions of items is never held as text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "json/lexer.h"

namespace vestrimo::intake {

struct MemberLift {
  explicit MemberLift(std::string member) : name(std::move(member)) {}

  std::string name;          // the member lifted, as read ("hashes")
  std::string kept;          // the text without the lifted arrays' elements
  bool lifted = false;       // the member's (last) value is an array
  std::size_t count = 0;     // its elements
  std::string_view element;  // the string element just handed over

  // Where the lift stands: member_lift.cpp alone reads and writes it.
  struct State {
    bool lifting = false;         // inside a lifted array
    bool next_is_member = false;  // the value to come is the member's
    std::size_t kept_upto = 0;    // where `kept` has been filled (or dropped) up to
    std::string scratch;          // a name's or an element's text, when it holds an escape
  } state;
};

// What a token meant to the lift.
enum class Lifted {
  Nothing,
  ArrayOpens,     // an array of the member opens (a repeated member: the last one counts,
                  // so what an earlier one handed over no longer does)
  StringElement,  // `element` holds a string element of it (valid until the next token)
};

// Takes the token that json::next_checked handed out last (`lexer` is the
// check's): notes the text to keep and says what the token meant. Call it
// with every token, Token::More (the piece is used up: its text is kept up
// to its end) and Token::End included.
Lifted lift_token(MemberLift& lift, const json::Lexer& lexer, json::Token token);

}  // namespace vestrimo::intake
