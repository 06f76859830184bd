// The check of a JSON text made while it arrives, piece by piece, through
// the lexer: whether the text is JSON (and why and where not), which of its
// objects repeat a member name, and where the members of a top-level object
// lie. A reply so checked needs no second pass to be taken apart or printed.
//
// One array member of the top-level object can be lifted out: its string
// elements are handed over as they complete, and only the text without the
// array's content is kept. A list of millions of items then never has to be
// held as text.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "json/lexer.h"

namespace vestrimo::json {

// The array member of the top-level object to lift out of a text.
struct Lift {
  std::string name;  // the member's name, as read (escapes decoded)
  // Called when such an array opens. A name repeated in the object means
  // that the last value counts, so what an earlier array handed over no
  // longer does.
  std::function<void()> open;
  // Each string element, as read (escapes decoded), valid during the call.
  std::function<void(std::string_view)> string_element;
  // The text without the content of every lifted array ("name": [] stands
  // in its place), filled as the check goes.
  std::string kept;
  // Whether the member's value is such an array (for a repeated name: its
  // last value), and the number of its elements.
  bool lifted = false;
  std::size_t count = 0;
};

// A member of the top-level object: its name (escapes decoded) and where
// its value lies in the text, [begin, end).
struct TopMember {
  std::string name;
  std::size_t begin = 0;
  std::size_t end = 0;
};

// What a check found about a text it accepted.
struct Checked {
  std::string_view text;
  bool object = false;  // the text holds an object
  // Where the '{' of each object that repeats a member name stands, in
  // ascending order (as a rule, none).
  std::vector<std::size_t> repeating;
  // The top-level object's members in their order, every occurrence of a
  // repeated name included (empty when the text holds no object).
  std::vector<TopMember> members;
};

// The value of member `name` of the top-level object (the last occurrence
// counts), or nullptr.
const TopMember* find_member(const Checked& checked, std::string_view name);

// A check in progress: check_piece for each piece, then finish_check. Set
// `lift` before the first piece to lift an array member out.
struct Check {
  Lift* lift = nullptr;
  Lexer lexer;
  Checked found;

  // The objects open now: where each starts, and its first name in `names`.
  struct OpenObject {
    std::size_t begin;
    std::size_t first_name;
    bool repeats;
  };
  std::vector<OpenObject> objects;
  std::vector<std::string> names;  // the names of every open object, in order
  // The names of each large open object, by where it starts: such an object
  // is searched through a hash set rather than name by name.
  struct LargeObject {
    std::size_t begin;
    std::unordered_set<std::string> names;
  };
  std::vector<LargeObject> large;
  std::string scratch;
  std::size_t value_depth = 0;  // where the value of the last top-level name lies
  bool lifting = false;         // inside a lifted array
  bool next_is_lifted = false;  // the value to come is the lifted member's
  std::size_t kept_upto = 0;    // text offset up to which `lift->kept` has been filled or dropped
};

// Checks the next piece of the text. The piece need not stay in place
// after the call.
void check_piece(Check& check, std::string_view piece);

// Ends the check at the end of the text: true when the text is JSON (then
// `check.found` says what was found), otherwise false with the fault in
// `check.lexer.fault`. A refused text may have handed elements to the lift
// before the fault.
bool finish_check(Check& check);

// Checks a whole text. Returns false and fills `fault` when it is no JSON.
bool check_text(std::string_view text, Checked& found, Fault& fault);

}  // namespace vestrimo::json
