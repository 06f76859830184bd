/*
 * Copies a JSON text into `kept` piece by piece, leaving out the elements of one top-level array
 * member. lift_token() follows the tokens; keep() copies up to an offset or, inside a lifted
 * array, only moves past the bytes. For {"hashes": ["a"], "x": 1}, the opening bracket keeps
 * {"hashes": [ and the end of the piece keeps the rest from the closing bracket on.
 */
#include "intake/member_lift.h"

namespace vestrimo::intake {

namespace {

// Keeps the bytes of the current piece from `kept_upto` to `upto` (text
// offsets), unless they are a lifted array's.
void keep(MemberLift& lift, const json::Lexer& lexer, std::size_t upto) {
  MemberLift::State& state = lift.state;
  if (upto <= state.kept_upto) return;
  if (!state.lifting) {
    const std::string_view piece = json::current_piece(lexer);
    lift.kept.append(piece.data() + (state.kept_upto - json::piece_offset(lexer)), upto - state.kept_upto);
  }
  // Moves on even when nothing was copied: if kept_upto lagged behind the start of the next piece,
  // the offset into that piece would wrap.
  state.kept_upto = upto;
}

}  // namespace

Lifted lift_token(MemberLift& lift, const json::Lexer& lexer, json::Token token) {
  using json::Token;
  MemberLift::State& state = lift.state;
  const std::size_t depth = json::depth(lexer);
  switch (token) {
    case Token::Refused:
      return Lifted::Nothing;
    case Token::More:
    case Token::End:
      keep(lift, lexer, json::piece_offset(lexer) + json::current_piece(lexer).size());
      return Lifted::Nothing;
    case Token::Name:
      if (depth == 1)
        state.next_is_member = json::string_text(lexer.raw, lexer.escaped, state.scratch) == lift.name;
      return Lifted::Nothing;
    default:
      break;
  }
  const std::size_t value_depth = json::value_depth(lexer, token);
  if (state.next_is_member && value_depth == 1) {
    // The member's value: an array is lifted, anything else counts as its
    // last value.
    state.next_is_member = false;
    lift.lifted = token == Token::BeginArray;
    lift.count = 0;
    if (!lift.lifted) return Lifted::Nothing;
    keep(lift, lexer, lexer.end);
    state.lifting = true;
    return Lifted::ArrayOpens;
  }
  if (state.lifting && depth == 1 && token == Token::EndArray) {
    state.lifting = false;
    state.kept_upto = lexer.begin;
  } else if (state.lifting && value_depth == 2) {
    // Values nested deeper are not counted: ["ab", 5, {"x": ["y"]}] gives 3, with only "ab" handed
    // over.
    ++lift.count;
    if (token == Token::String) {
      lift.element = json::string_text(lexer.raw, lexer.escaped, state.scratch);
      return Lifted::StringElement;
    }
  }
  return Lifted::Nothing;
}

}  // namespace vestrimo::intake
