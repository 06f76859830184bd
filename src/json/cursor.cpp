/*
 * Walks a JSON text by pulling one token at a time from the lexer, which takes in commas and
 * colons itself; a nested value must be skipped before its next sibling is asked for.
 */
#include "json/cursor.h"

namespace vestrimo::json {

namespace {

Token advance(Cursor& cursor) {
  return cursor.token = next_accepted(cursor.lexer);
}

}  // namespace

void open_cursor(Cursor& cursor, std::string_view text, std::size_t at) {
  start_value(cursor.lexer, text, at);
  advance(cursor);
}

bool next_member(Cursor& cursor) {
  if (advance(cursor) != Token::Name) return false;
  // The name's bytes stay in place: the cursor reads a whole text.
  cursor.name = string_text(cursor.lexer.raw, cursor.lexer.escaped, cursor.name_bytes);
  advance(cursor);
  return true;
}

bool next_element(Cursor& cursor) {
  return advance(cursor) != Token::EndArray;
}

void skip_value(Cursor& cursor) {
  if (cursor.token != Token::BeginObject && cursor.token != Token::BeginArray) return;
  // The bracket just opened already counts: on the '[' in {"x": [2]} the depth is 2, so the walk
  // stops at the ']' that brings it back to 1.
  const std::size_t outer = depth(cursor.lexer) - 1;
  while (depth(cursor.lexer) > outer) advance(cursor);
}

std::string_view string_value(Cursor& cursor) {
  return string_text(cursor.lexer.raw, cursor.lexer.escaped, cursor.scratch);
}

}  // namespace vestrimo::json
