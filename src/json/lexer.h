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

// What may come next; a token cut by a piece's end; where a number's scan
// stopped.
enum class Expect : std::uint8_t { Value, ElementOrEnd, NameOrEnd, Name, Colon, CommaOrEnd, Nothing };
enum class Held : std::uint8_t { None, String, Scalar };
enum class NumberPart : std::uint8_t {
  Start,
  IntegerDigits,
  AfterInteger,
  FractionDigits,
  AfterFraction,
  ExponentDigits
};

// A lexer: a default one reads a text from its first piece on; start_value
// sets one to a single value inside a whole text. Below the token's members,
// the state is the lexer's own.
struct Lexer {
  // The last token: `raw` (valid until the next call) holds a string's bytes
  // between its quotes, escapes unread, or a number's text; `begin` and
  // `end` are its place in the text (a string's from its opening quote).
  std::string_view raw;
  bool escaped = false;
  std::size_t begin = 0;
  std::size_t end = 0;
  Fault fault;  // once Refused

  const char* piece = nullptr;  // the piece being read, which starts at `piece_offset` of the text
  const char* p = nullptr;
  const char* piece_end = nullptr;
  std::size_t piece_offset = 0;
  bool last = false;       // no piece follows
  bool one_value = false;  // End right after the first value
  Expect expect = Expect::Value;
  std::string open;  // the open containers, innermost last: '{' or '['
  bool refused = false;
  // A token cut by a piece's end: its bytes from its first, where they start
  // in the text, and how far they are read; a byte a number was read ahead
  // to that is not its own, when it came in an earlier piece.
  Held held = Held::None;
  std::string held_bytes;
  std::size_t held_offset = 0;
  std::size_t held_read = 0;
  NumberPart number_part = NumberPart::Start;
  std::size_t stray = static_cast<std::size_t>(-1);
  // Characters and lines counted for a fault's position, up to `counted_offset`.
  std::size_t counted_offset = 0;
  std::size_t chars = 0;
  std::size_t line_feeds = 0;
  std::size_t line_start = 0;  // the character offset at which the current line starts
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

// How many arrays and objects are open.
inline std::size_t depth(const Lexer& lexer) {
  return lexer.open.size();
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

// The value of the four hexadecimal digits at `p` (either case), or -1.
int escape_unit(const char* p);

// The double of a number's text: infinity beyond the range of a double,
// zero below it.
double double_value(std::string_view raw);

}  // namespace vestrimo::json
