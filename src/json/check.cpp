#include "json/check.h"

#include <algorithm>

namespace vestrimo::json {

namespace {

// Objects with more names than this are searched for a repeated name
// through a hash set of their names rather than name by name.
constexpr std::size_t kIndexedObjectSize = 16;

// Notes `name` in the innermost open object, and whether it repeats one.
void note_name(Check& c, std::string_view name) {
  std::vector<Check::LargeObject>& indexes = c.large;
  Check::OpenObject& object = c.objects.back();
  const std::size_t count = c.names.size() - object.first_name;
  if (count < kIndexedObjectSize) {
    for (std::size_t i = object.first_name; i < c.names.size(); ++i) {
      const std::string& other = c.names[i];
      object.repeats |=
          other.size() == name.size() && (name.empty() || (other[0] == name[0] && other == name));
    }
    c.names.emplace_back(name);
    return;
  }
  if (indexes.empty() || indexes.back().begin != object.begin) {
    indexes.push_back({object.begin, {}});
    for (std::size_t i = object.first_name; i < c.names.size(); ++i) indexes.back().names.insert(c.names[i]);
  }
  object.repeats |= !indexes.back().names.insert(std::string(name)).second;
}

// The lift's kept text: the bytes of the piece from `kept_upto` to `upto`
// (text offsets).
void keep(Check& c, std::size_t upto) {
  const Lexer& x = c.lexer;
  if (!c.lift || upto <= c.kept_upto) return;
  if (!c.lifting) c.lift->kept.append(x.piece + (c.kept_upto - x.piece_offset), upto - c.kept_upto);
  c.kept_upto = upto;
}

void run(Check& c) {
  Lexer& x = c.lexer;
  for (;;) {
    const Token token = next(x);
    const std::size_t depth = json::depth(x);
    switch (token) {
      case Token::Refused:
        return;
      case Token::More:
      case Token::End:
        keep(c, x.piece_offset + static_cast<std::size_t>(x.piece_end - x.piece));
        if (token == Token::End) std::sort(c.found.repeating.begin(), c.found.repeating.end());
        return;
      case Token::BeginArray:
        if (depth == 1) c.found.array = true;
        break;
      case Token::BeginObject:
        if (depth == 1) c.found.object = true;
        c.objects.push_back({x.begin, c.names.size(), false});
        break;
      case Token::EndObject:
        if (c.objects.back().repeats) c.found.repeating.push_back(c.objects.back().begin);
        if (!c.large.empty() && c.large.back().begin == c.objects.back().begin) c.large.pop_back();
        c.names.resize(c.objects.back().first_name);
        c.objects.pop_back();
        break;
      case Token::Name: {
        const std::string_view name = string_text(x.raw, x.escaped, c.scratch);
        note_name(c, name);
        if (depth == 1) {
          c.found.members.push_back({std::string(name), 0, 0});
          c.next_is_lifted = c.lift && name == c.lift->name;
        }
        continue;  // a name is no value
      }
      default:
        break;
    }
    // Where the values of the top-level object's members start and end.
    const bool opens = token == Token::BeginObject || token == Token::BeginArray;
    const bool closes = token == Token::EndObject || token == Token::EndArray;
    if (!c.found.members.empty()) {
      if (depth == (opens ? 2u : 1u) && !closes) c.found.members.back().begin = x.begin;
      if (depth == 1) c.found.members.back().end = x.end;
    }
    if (!c.lift) continue;
    if (c.next_is_lifted && depth == (opens ? 2u : 1u) && !closes) {
      // The lifted member's value: an array is lifted, anything else counts
      // as its last value.
      c.next_is_lifted = false;
      c.lift->lifted = token == Token::BeginArray;
      c.lift->count = 0;
      if (c.lift->lifted) {
        keep(c, x.end);
        c.lifting = true;
        if (c.lift->open) c.lift->open();
      }
    } else if (c.lifting && depth == 1 && token == Token::EndArray) {
      c.lifting = false;
      c.kept_upto = x.begin;
    } else if (c.lifting && depth == (opens ? 3u : 2u) && !closes) {
      ++c.lift->count;
      if (token == Token::String && c.lift->string_element)
        c.lift->string_element(string_text(x.raw, x.escaped, c.scratch));
    }
  }
}

}  // namespace

const TopMember* find_member(const Checked& checked, std::string_view name) {
  for (auto it = checked.members.rbegin(); it != checked.members.rend(); ++it)
    if (it->name == name) return &*it;
  return nullptr;
}

void check_piece(Check& c, std::string_view piece) {
  feed(c.lexer, piece, false);
  run(c);
}

bool finish_check(Check& c) {
  feed(c.lexer, {}, true);
  run(c);
  return !c.lexer.refused;
}

bool check_text(std::string_view text, Checked& found, Fault& fault) {
  Check check;
  feed(check.lexer, text, true);
  run(check);
  if (check.lexer.refused) {
    fault = check.lexer.fault;
    return false;
  }
  found = std::move(check.found);
  found.text = text;
  return true;
}

}  // namespace vestrimo::json
