// The check of a JSON text made while it arrives, piece by piece, through
// the lexer: whether it is JSON (else why and where not), which objects
// repeat a member name, and where the top-level object's members lie, so
// that a reply needs no second pass to be taken apart or printed. It hands
// each token on as it checks it (next_checked), so that a reader stacked on
// it (the import's digest list) sees the tokens without a second lexer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "json/lexer.h"

namespace vestrimo::json {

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

// A check in progress: check_piece for each piece, then finish_check; or,
// to see each token, feed_check and next_checked. `lexer` holds the token
// that next_checked handed out last; `found` what the check has found.
struct Check {
  Lexer lexer;
  Checked found;

  // The names of the open objects, to find a repeated one: check.cpp alone
  // reads and writes it.
  struct State {
    // Each open object: where it starts, its first name in `names`, and
    // whether a name repeats in it.
    struct OpenObject {
      std::size_t begin;
      std::size_t first_name;
      bool repeats;
    };
    std::vector<OpenObject> open_objects;
    std::vector<std::string> names;
    // The names of each open object too large to search name by name.
    struct IndexedObject {
      std::size_t begin;
      std::unordered_set<std::string> names;
    };
    std::vector<IndexedObject> indexed_objects;
    std::string scratch;  // a name's text, when it holds an escape
  } state;
};

// Hands the check the next piece of the text, `last` when nothing follows;
// the bytes must stay in place until next_checked returns Token::More or a
// final token.
void feed_check(Check& check, std::string_view piece, bool last);

// The next token of the text, once the check has noted it: as next() of the
// lexer, whose members describe it. Token::More asks for the next piece;
// End and Refused are final (finish_check says which).
Token next_checked(Check& check);

// Checks the next piece of the text (which need not stay in place after).
void check_piece(Check& check, std::string_view piece);

// Ends the check: true when the text is JSON (`check.found` says what was
// found), else false with the fault in `check.lexer.fault`.
bool finish_check(Check& check);

// Checks a whole text. Returns false and fills `fault` when it is no JSON.
bool check_text(std::string_view text, Checked& found, Fault& fault);

}  // namespace vestrimo::json
