#include "json/reader.h"

#include <limits>
#include <unordered_map>
#include <vector>

#include "base/failure.h"

namespace vestrimo::json {

namespace {

struct Refusal {};

// One read. The scratch stacks hold the elements and members of every open
// container; a container moves its own range into an exactly sized vector
// when it closes. A text checked before is read through next_accepted.
struct Reading {
  Lexer& lexer;
  bool accepted = false;
  std::string scratch;
  std::vector<Json> elements;
  std::vector<JsonMember> members;
};

Token next_or_throw(Reading& r) {
  const Token token = r.accepted ? next_accepted(r.lexer) : next(r.lexer);
  if (token == Token::Refused) throw Refusal{};
  return token;
}

// Keeps the last value of each repeated member name at the place where the
// name first occurred, then drops the later duplicates.
void merge_repeated_names(JsonObject& object) {
  if (object.size() < 2) return;
  std::unordered_map<std::string_view, std::size_t> first_place;
  std::vector<bool> dropped(object.size());
  bool any = false;
  for (std::size_t i = 0; i < object.size(); ++i) {
    auto [it, inserted] = first_place.try_emplace(object[i].name, i);
    if (!inserted) {
      object[it->second].value = std::move(object[i].value);
      dropped[i] = any = true;
    }
  }
  if (!any) return;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < object.size(); ++i) {
    if (dropped[i]) continue;
    if (kept != i) object[kept] = std::move(object[i]);
    ++kept;
  }
  object.resize(kept);
}

// The value whose first token is `token`.
Json read_value(Reading& r, Token token) {
  switch (token) {
    case Token::BeginObject: {
      const std::size_t mark = r.members.size();
      while ((token = next_or_throw(r)) != Token::EndObject) {
        std::string name(string_text(r.lexer.raw, r.lexer.escaped, r.scratch));
        Json value = read_value(r, next_or_throw(r));
        r.members.push_back({std::move(name), std::move(value)});
      }
      JsonObject object(std::make_move_iterator(r.members.begin() + static_cast<std::ptrdiff_t>(mark)),
                        std::make_move_iterator(r.members.end()));
      r.members.resize(mark);
      merge_repeated_names(object);
      return object;
    }
    case Token::BeginArray: {
      const std::size_t mark = r.elements.size();
      while ((token = next_or_throw(r)) != Token::EndArray) r.elements.push_back(read_value(r, token));
      JsonArray array(std::make_move_iterator(r.elements.begin() + static_cast<std::ptrdiff_t>(mark)),
                      std::make_move_iterator(r.elements.end()));
      r.elements.resize(mark);
      return array;
    }
    case Token::String:
      return std::string(string_text(r.lexer.raw, r.lexer.escaped, r.scratch));
    case Token::Integer:
      return JsonInteger{r.lexer.raw == "-0" ? "0" : std::string(r.lexer.raw)};
    case Token::Double:
      return double_value(r.lexer.raw);
    case Token::True:
      return true;
    case Token::False:
      return false;
    case Token::NaN:
      return std::numeric_limits<double>::quiet_NaN();
    case Token::Infinity:
      return std::numeric_limits<double>::infinity();
    case Token::MinusInfinity:
      return -std::numeric_limits<double>::infinity();
    default:  // Null; the lexer hands out nothing else where a value starts
      return nullptr;
  }
}

}  // namespace

bool read_json(std::string_view text, Json& out, Fault& fault) {
  Lexer lexer;
  feed(lexer, text, true);
  Reading reading{lexer, false, {}, {}, {}};
  try {
    Json value = read_value(reading, next_or_throw(reading));
    if (next_or_throw(reading) != Token::End) throw Refusal{};
    out = std::move(value);
    return true;
  } catch (const Refusal&) {
    fault = lexer.fault;
    return false;
  }
}

Json read_json_or_fail(std::string_view text, std::string_view what) {
  Json value;
  Fault fault;
  if (!read_json(text, value, fault)) base::fail(std::string(what) + ": " + describe(fault));
  return value;
}

Json read_value_at(std::string_view text, std::size_t at, std::size_t& end) {
  Lexer lexer;
  start_value(lexer, text, at);
  Reading reading{lexer, true, {}, {}, {}};
  Json value = read_value(reading, next_or_throw(reading));
  end = lexer.end;
  return value;
}

}  // namespace vestrimo::json
