#include "json/reader.h"

#include <unordered_map>
#include <vector>

#include "base/failure.h"
#include "json/scalar.h"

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

Token next_or_throw(Reading& reading) {
  const Token token = reading.accepted ? next_accepted(reading.lexer) : next(reading.lexer);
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
Json read_value(Reading& reading, Token token) {
  switch (token) {
    case Token::BeginObject: {
      const std::size_t mark = reading.members.size();
      while ((token = next_or_throw(reading)) != Token::EndObject) {
        std::string name(string_text(reading.lexer.raw, reading.lexer.escaped, reading.scratch));
        Json value = read_value(reading, next_or_throw(reading));
        reading.members.push_back({std::move(name), std::move(value)});
      }
      JsonObject object(std::make_move_iterator(reading.members.begin() + static_cast<std::ptrdiff_t>(mark)),
                        std::make_move_iterator(reading.members.end()));
      reading.members.resize(mark);
      merge_repeated_names(object);
      return object;
    }
    case Token::BeginArray: {
      const std::size_t mark = reading.elements.size();
      while ((token = next_or_throw(reading)) != Token::EndArray)
        reading.elements.push_back(read_value(reading, token));
      JsonArray array(std::make_move_iterator(reading.elements.begin() + static_cast<std::ptrdiff_t>(mark)),
                      std::make_move_iterator(reading.elements.end()));
      reading.elements.resize(mark);
      return array;
    }
    case Token::String:
      return std::string(string_text(reading.lexer.raw, reading.lexer.escaped, reading.scratch));
    default:  // a scalar: the lexer hands out nothing else where a value starts
      break;
  }
  const Scalar scalar = scalar_value(token, reading.lexer.raw);
  switch (scalar.kind) {
    case Scalar::Kind::Boolean:
      return scalar.boolean;
    case Scalar::Kind::Integer:
      return JsonInteger{std::string(scalar.digits)};
    case Scalar::Kind::Double:
      return scalar.number;
    default:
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
