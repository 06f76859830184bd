#include "json/check.h"

#include <algorithm>

namespace vestrimo::json {

namespace {

// Objects with more names than this are searched for a repeated name
// through a hash set of their names rather than name by name.
constexpr std::size_t kIndexedObjectSize = 16;

// Notes `name` in the innermost open object, and whether it repeats one.
void note_name(Check& check, std::string_view name) {
  std::vector<Check::LargeObject>& indexes = check.large;
  Check::OpenObject& object = check.objects.back();
  const std::size_t count = check.names.size() - object.first_name;
  if (count < kIndexedObjectSize) {
    for (std::size_t i = object.first_name; i < check.names.size(); ++i) {
      const std::string& other = check.names[i];
      object.repeats |=
          other.size() == name.size() && (name.empty() || (other[0] == name[0] && other == name));
    }
    check.names.emplace_back(name);
    return;
  }
  if (indexes.empty() || indexes.back().begin != object.begin) {
    indexes.push_back({object.begin, {}});
    for (std::size_t i = object.first_name; i < check.names.size(); ++i)
      indexes.back().names.insert(check.names[i]);
  }
  object.repeats |= !indexes.back().names.insert(std::string(name)).second;
}

// The lift's kept text: the bytes of the piece from `kept_upto` to `upto`
// (text offsets).
void keep(Check& check, std::size_t upto) {
  if (!check.lift || upto <= check.kept_upto) return;
  if (!check.lifting) {
    const std::string_view piece = current_piece(check.lexer);
    check.lift->kept.append(piece.data() + (check.kept_upto - piece_offset(check.lexer)),
                            upto - check.kept_upto);
  }
  check.kept_upto = upto;
}

void run(Check& check) {
  Lexer& lexer = check.lexer;
  for (;;) {
    const Token token = next(lexer);
    const std::size_t depth = json::depth(lexer);
    switch (token) {
      case Token::Refused:
        return;
      case Token::More:
      case Token::End:
        keep(check, piece_offset(lexer) + current_piece(lexer).size());
        if (token == Token::End) std::sort(check.found.repeating.begin(), check.found.repeating.end());
        return;
      case Token::BeginArray:
        if (depth == 1) check.found.array = true;
        break;
      case Token::BeginObject:
        if (depth == 1) check.found.object = true;
        check.objects.push_back({lexer.begin, check.names.size(), false});
        break;
      case Token::EndObject:
        if (check.objects.back().repeats) check.found.repeating.push_back(check.objects.back().begin);
        if (!check.large.empty() && check.large.back().begin == check.objects.back().begin)
          check.large.pop_back();
        check.names.resize(check.objects.back().first_name);
        check.objects.pop_back();
        break;
      case Token::Name: {
        const std::string_view name = string_text(lexer.raw, lexer.escaped, check.scratch);
        note_name(check, name);
        if (depth == 1) {
          check.found.members.push_back({std::string(name), 0, 0});
          check.next_is_lifted = check.lift && name == check.lift->name;
        }
        continue;  // a name is no value
      }
      default:
        break;
    }
    // Where the values of the top-level object's members start and end.
    const bool opens = token == Token::BeginObject || token == Token::BeginArray;
    const bool closes = token == Token::EndObject || token == Token::EndArray;
    if (!check.found.members.empty()) {
      if (depth == (opens ? 2u : 1u) && !closes) check.found.members.back().begin = lexer.begin;
      if (depth == 1) check.found.members.back().end = lexer.end;
    }
    if (!check.lift) continue;
    if (check.next_is_lifted && depth == (opens ? 2u : 1u) && !closes) {
      // The lifted member's value: an array is lifted, anything else counts
      // as its last value.
      check.next_is_lifted = false;
      check.lift->lifted = token == Token::BeginArray;
      check.lift->count = 0;
      if (check.lift->lifted) {
        keep(check, lexer.end);
        check.lifting = true;
        if (check.lift->open) check.lift->open();
      }
    } else if (check.lifting && depth == 1 && token == Token::EndArray) {
      check.lifting = false;
      check.kept_upto = lexer.begin;
    } else if (check.lifting && depth == (opens ? 3u : 2u) && !closes) {
      ++check.lift->count;
      if (token == Token::String && check.lift->string_element)
        check.lift->string_element(string_text(lexer.raw, lexer.escaped, check.scratch));
    }
  }
}

}  // namespace

const TopMember* find_member(const Checked& checked, std::string_view name) {
  for (auto it = checked.members.rbegin(); it != checked.members.rend(); ++it)
    if (it->name == name) return &*it;
  return nullptr;
}

void check_piece(Check& check, std::string_view piece) {
  feed(check.lexer, piece, false);
  run(check);
}

bool finish_check(Check& check) {
  feed(check.lexer, {}, true);
  run(check);
  return !is_refused(check.lexer);
}

bool check_text(std::string_view text, Checked& found, Fault& fault) {
  Check check;
  feed(check.lexer, text, true);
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
