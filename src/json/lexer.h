// The one reader of JSON text: a lexer that knows the whole grammar the
// client accepts (standard JSON plus NaN, Infinity and -Infinity; integers of
// any length; lone surrogates kept), checks strings for UTF-8, counts
// positions, limits nesting, and alone words the faults. It is fed the text
// in pieces of any size as they arrive, or whole, and hands out one token at
// a time: the check made while a reply arrives, the value-tree reader, the
// cursor, the printer and the import's digest lift all read through it.
// Every scan takes the end of the bytes it has and never reads past it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/failure.h"

namespace vestrimo::json {

// Deepest nesting of arrays and objects accepted; the value-tree reader
// recurses once per level, far from the stack's end even under ASan.
inline constexpr std::size_t kMaxDepth = 1000;

// Why and where a text was refused: `offset` counts characters (code
// points) from zero, `line` and `column` count from one.
struct Fault {
  std::string name;  // e.g. "Expecting value", "Extra data"
  bool has_position = true;
  std::size_t line = 1;
  std::size_t column = 1;
  std::size_t offset = 0;
};

// "<name>: line L column C (char O)", or the name alone without a position.
std::string describe(const Fault& fault);

enum class Token : std::uint8_t {
  More,  // the bytes fed are used up: feed the next piece
  BeginObject,
  EndObject,
  BeginArray,
  EndArray,
  Name,     // a member's name: `raw`, `escaped`
  String,   // a string value: `raw`, `escaped`
  Integer,  // a number without fraction and exponent: `raw`
  Double,   // any other number: `raw`
  True,
  False,
  Null,
  NaN,
  Infinity,
  MinusInfinity,
  End,      // the value is whole (and for a whole text only blanks follow)
  Refused,  // the text is no JSON: `fault`
};

// A lexer: a default one reads a text from its first piece on; start_value
// sets one to a single value inside a whole text.
struct Lexer {
  // The token that next() handed out last, which callers read (its kind is
  // what next() returned):
  // - `raw`: a string's or a name's bytes between its quotes, escapes unread
  //   (string_text reads them), or a number's or a word's text ("12",
  //   "true", "NaN"); empty for a bracket; valid until the next call.
  // - `escaped`: whether a string's or a name's `raw` holds an escape.
  // - `begin`, `end`: its place in the text, [begin, end), a string's from
  //   its opening quote.
  // - `fault`: why and where the text was refused, once next() returned
  //   Refused.
  std::string_view raw;
  bool escaped = false;
  std::size_t begin = 0;
  std::size_t end = 0;
  Fault fault;

  // Where the reading stands between two calls: lexer.cpp alone reads and
  // writes it; callers ask the functions below.
  struct State {
    // What may come next.
    enum class Expect : std::uint8_t { Value, ElementOrEnd, NameOrEnd, Name, Colon, CommaOrEnd, Nothing };
    // The kind of a token that a piece's end cut.
    enum class Held : std::uint8_t { None, String, Scalar };
    // Where the scan of a number stopped.
    enum class NumberPart : std::uint8_t {
      Start,
      IntegerDigits,
      AfterInteger,
      FractionDigits,
      AfterFraction,
      ExponentDigits
    };
    static constexpr std::size_t kNoStray = static_cast<std::size_t>(-1);

    // The piece being read, [piece_start, piece_end), which starts at byte
    // `piece_offset` of the text; the reading goes on at `next_byte`.
    const char* piece_start = nullptr;
    const char* next_byte = nullptr;
    const char* piece_end = nullptr;
    std::size_t piece_offset = 0;
    bool last_piece = false;  // no piece follows
    bool one_value = false;   // End right after the first value
    bool refused = false;     // Refused was handed out; `fault` says why
    Expect expect = Expect::Value;
    std::string open_containers;  // the open arrays and objects, innermost last: '{' or '['
    // A token cut by a piece's end: its kind, its bytes from its first, the
    // offset in the text where they start, and how many of them are read;
    // where its number's scan stopped.
    Held held = Held::None;
    std::string held_bytes;
    std::size_t held_offset = 0;
    std::size_t held_scanned = 0;
    NumberPart number_part = NumberPart::Start;
    // The offset of a byte that a number was read ahead to but is not its
    // own, when it came in an earlier piece (it cannot follow a value), or
    // kNoStray.
    std::size_t stray_offset = kNoStray;
    // The characters and line feeds of the text's bytes up to
    // `counted_offset`, and the character offset at which the line of the
    // last of them starts: for a fault's position.
    std::size_t counted_offset = 0;
    std::size_t counted_chars = 0;
    std::size_t counted_line_feeds = 0;
    std::size_t line_start_char = 0;
  };
  State state;
};

// Gives the lexer the next piece of the text, `last` when nothing follows
// (an empty last piece ends a text fed in pieces). The bytes must stay in
// place until next() returns More or a final token.
void feed(Lexer& lexer, std::string_view piece, bool last);

// Sets `lexer` to the one value that starts at byte `at` of the whole `text`
// (blanks before it allowed); after it, End, whatever follows.
void start_value(Lexer& lexer, std::string_view text, std::size_t at);

// The next token. After End or Refused it returns the same again.
Token next(Lexer& lexer);

// The next token of a whole text that was checked before, so never More or
// Refused: a refusal ends the run as an unexpected failure naming the fault
// (nothing depends on the earlier check for its safety). Inline, as the
// cursor and the printer take every token through it.
inline Token next_accepted(Lexer& lexer) {
  const Token token = next(lexer);
  if (token == Token::Refused || token == Token::More) [[unlikely]]
    base::fail("JSON text that was accepted before is refused now: " + describe(lexer.fault));
  return token;
}

// Whether next() handed out More, End or Refused: the piece is used up
// (feed the next) or the text is over, so a loop over the tokens of a piece
// stops there.
inline bool ends_piece(Token token) {
  return token == Token::More || token == Token::End || token == Token::Refused;
}

// How many arrays and objects are open.
inline std::size_t depth(const Lexer& lexer) {
  return lexer.state.open_containers.size();
}

// How many arrays and objects hold the value that `token`, the token next()
// handed out last, is or opens: 0 for the text's own value, 1 for a member
// or element of it, and so on; kNoValue for a token that is no value and
// opens none (a name, a closing bracket, More, End, Refused).
inline constexpr std::size_t kNoValue = static_cast<std::size_t>(-1);
inline std::size_t value_depth(const Lexer& lexer, Token token) {
  switch (token) {
    case Token::BeginObject:
    case Token::BeginArray:
      return depth(lexer) - 1;  // its own bracket is open already
    case Token::Name:
    case Token::EndObject:
    case Token::EndArray:
    case Token::More:
    case Token::End:
    case Token::Refused:
      return kNoValue;
    default:
      return depth(lexer);
  }
}

// Whether the lexer refused the text (`lexer.fault` says why and where).
inline bool is_refused(const Lexer& lexer) {
  return lexer.state.refused;
}

// The piece being read, as fed (empty before the first), and the offset in
// the text at which it starts: a caller that keeps a copy of the text reads
// the bytes of the tokens it wants from it while the piece stays in place.
inline std::string_view current_piece(const Lexer& lexer) {
  return {lexer.state.piece_start, static_cast<std::size_t>(lexer.state.piece_end - lexer.state.piece_start)};
}
inline std::size_t piece_offset(const Lexer& lexer) {
  return lexer.state.piece_offset;
}

// The characters of a string token's `raw` bytes: `raw` itself without an
// escape, else `scratch`, into which the escapes are read (an escaped
// surrogate pair joined, a lone surrogate kept in the three-byte form that
// prints back as the same escape).
std::string_view string_text(std::string_view raw, bool escaped, std::string& scratch);

// The offset of the quotation mark that closes the string opening at byte
// `quote` of `text`, escapes passed over and nothing else checked, or npos:
// for texts that are not JSON, such as a refused input document.
std::size_t string_end(std::string_view text, std::size_t quote);

// The value of the four hexadecimal digits at `digits` (either case), or -1.
int escape_unit(const char* digits);

}  // namespace vestrimo::json
