#include "json/check.h"

#include <algorithm>

namespace vestrimo::json {

namespace {

// Objects with more names than this are searched for a repeated name
// through a hash set of their names rather than name by name.
constexpr std::size_t kIndexedObjectSize = 16;

// Notes `name` in the innermost open object, and whether it repeats one.
void note_name(Check::State& state, std::string_view name) {
  Check::State::OpenObject& object = state.open_objects.back();
  const std::size_t count = state.names.size() - object.first_name;
  if (count < kIndexedObjectSize) {
    for (std::size_t i = object.first_name; i < state.names.size(); ++i) {
      const std::string& other = state.names[i];
      object.repeats |=
          other.size() == name.size() && (name.empty() || (other[0] == name[0] && other == name));
    }
    state.names.emplace_back(name);
    return;
  }
  std::vector<Check::State::IndexedObject>& indexed = state.indexed_objects;
  if (indexed.empty() || indexed.back().begin != object.begin) {
    indexed.push_back({object.begin, {}});
    for (std::size_t i = object.first_name; i < state.names.size(); ++i)
      indexed.back().names.insert(state.names[i]);
  }
  object.repeats |= !indexed.back().names.insert(std::string(name)).second;
}

// Notes where the value of a top-level object's member starts and ends.
void note_member_value(Checked& found, const Lexer& lexer, Token token) {
  // Deeper than two, a token lies inside a member's value (most do).
  if (found.members.empty() || depth(lexer) > 2) return;
  if (value_depth(lexer, token) == 1) found.members.back().begin = lexer.begin;
  if (depth(lexer) == 1) found.members.back().end = lexer.end;
}

// next_checked's body, which the check's own loop (run) takes inline: a
// call per token added about 15% to the instructions of the check itself.
[[gnu::always_inline]] inline Token check_next_token(Check& check) {
  Lexer& lexer = check.lexer;
  Check::State& state = check.state;
  const Token token = next(lexer);
  const std::size_t depth = json::depth(lexer);
  switch (token) {
    case Token::More:
    case Token::Refused:
      return token;
    case Token::End:
      std::sort(check.found.repeating.begin(), check.found.repeating.end());
      return token;
    case Token::BeginArray:
      if (depth == 1) check.found.array = true;
      break;
    case Token::BeginObject:
      if (depth == 1) check.found.object = true;
      state.open_objects.push_back({lexer.begin, state.names.size(), false});
      break;
    case Token::EndObject:
      if (state.open_objects.back().repeats) check.found.repeating.push_back(state.open_objects.back().begin);
      if (!state.indexed_objects.empty() &&
          state.indexed_objects.back().begin == state.open_objects.back().begin)
        state.indexed_objects.pop_back();
      state.names.resize(state.open_objects.back().first_name);
      state.open_objects.pop_back();
      break;
    case Token::Name: {
      const std::string_view name = string_text(lexer.raw, lexer.escaped, state.scratch);
      note_name(state, name);
      if (depth == 1) check.found.members.push_back({std::string(name), 0, 0});
      return token;  // a name is no value
    }
    default:
      break;
  }
  note_member_value(check.found, lexer, token);
  return token;
}

// Checks tokens until the piece is used up or the text is over.
void run(Check& check) {
  for (;;) {
    const Token token = check_next_token(check);
    if (ends_piece(token)) return;
  }
}

}  // namespace

void feed_check(Check& check, std::string_view piece, bool last) {
  feed(check.lexer, piece, last);
}

Token next_checked(Check& check) {
  return check_next_token(check);
}

const TopMember* find_member(const Checked& checked, std::string_view name) {
  for (auto it = checked.members.rbegin(); it != checked.members.rend(); ++it)
    if (it->name == name) return &*it;
  return nullptr;
}

void check_piece(Check& check, std::string_view piece) {
  feed_check(check, piece, false);
  run(check);
}

bool finish_check(Check& check) {
  feed_check(check, {}, true);
  run(check);
  return !is_refused(check.lexer);
}

bool check_text(std::string_view text, Checked& found, Fault& fault) {
  Check check;
  feed_check(check, text, true);
  run(check);
  if (is_refused(check.lexer)) {
    fault = check.lexer.fault;
    return false;
  }
  found = std::move(check.found);
  found.text = text;
  return true;
}

}  // namespace vestrimo::json
