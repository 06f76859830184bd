// The check of a JSON text made while it arrives, piece by piece, through
// the lexer: whether it is JSON (else why and where not), which objects
// repeat a member name, and where the top-level object's members lie, so
// that a reply needs no second pass to be taken apart or printed. One array
// member of the top-level object can be lifted out, its string elements
// handed over as they complete and only the rest kept as text: a list of
// millions of items is never held as text.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "json/lexer.h"

namespace vestrimo::json {

// The array member `name` (as read) of the top-level object, lifted out:
// `open` is called as such an array opens (for a repeated name the last
// counts, so what an earlier one handed over no longer does), then
// `string_element` with each string element (valid during the call). `kept`
// is the text with "name": [] in place of every lifted array; `lifted` tells
// whether the member's (last) value is an array, `count` its elements.
struct Lift {
  std::string name;
  std::function<void()> open;
  std::function<void(std::string_view)> string_element;
  std::string kept;
  bool lifted = false;
  std::size_t count = 0;
};

// A member of the top-level object: its name (as read) and where its value
// lies in the text, [begin, end).
struct TopMember {
  std::string name;
  std::size_t begin = 0;
  std::size_t end = 0;
};

// What a check found in a text it accepted: whether it holds an object or
// an array, where the '{' of each object that repeats a member name stands
// (ascending; as a rule none), and the top-level object's members in their
// order, repeated names included.
struct Checked {
  std::string_view text;
  bool object = false;
  bool array = false;
  std::vector<std::size_t> repeating;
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

  // The open objects (where each starts, its first name in `names`), and
  // for each large one a hash set of its names.
  struct OpenObject {
    std::size_t begin;
    std::size_t first_name;
    bool repeats;
  };
  std::vector<OpenObject> objects;
  std::vector<std::string> names;
  struct LargeObject {
    std::size_t begin;
    std::unordered_set<std::string> names;
  };
  std::vector<LargeObject> large;
  std::string scratch;
  bool lifting = false;         // inside a lifted array
  bool next_is_lifted = false;  // the value to come is the lifted member's
  std::size_t kept_upto = 0;    // where `lift->kept` has been filled (or dropped) up to
};

// Checks the next piece of the text (which need not stay in place after).
void check_piece(Check& check, std::string_view piece);

// Ends the check: true when the text is JSON (`check.found` says what was
// found), else false with the fault in `check.lexer.fault` (the lift may
// have had elements before it).
bool finish_check(Check& check);

// Checks a whole text. Returns false and fills `fault` when it is no JSON.
bool check_text(std::string_view text, Checked& found, Fault& fault);

}  // namespace vestrimo::json
