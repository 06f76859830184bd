// The one reader of JSON text: a lexer that knows the whole grammar the
// client accepts (standard JSON plus NaN, Infinity and -Infinity; exact
// integers of any length; lone surrogates kept), checks strings for UTF-8,
// counts positions, limits nesting, and alone words the faults. It is fed
// the text in pieces of any size as they arrive, or whole, and hands out one
// token at a time; every parser of JSON in the client (the check made while
// a reply arrives, the value-tree reader, the cursor over a text, the
// printers, the import's digest lift) reads through it.
// Every scan takes the end of the bytes it has: nothing is read past them,
// whatever the text holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vestrimo::json {

// Deepest nesting of arrays and objects that is accepted. Each level costs
// the value-tree reader a few stack frames, so this stays far from the
// stack's end even under AddressSanitizer.
inline constexpr std::size_t kMaxDepth = 1000;

// Why and where a text was refused. `offset` counts characters (code
// points), not bytes, from zero; `line` and `column` count from one.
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
  More,  // the bytes fed so far are used up: feed the next piece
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
  End,      // the value is whole (and, for a whole text, only blanks follow it)
  Refused,  // the text is no JSON: `fault`
};

// Where the lexer stands in the grammar.
enum class Expect : std::uint8_t {
  Value,         // a value
  ElementOrEnd,  // after '[': a value or ']'
  NameOrEnd,     // after '{': a name or '}'
  Name,          // after ',' in an object
  Colon,         // after a name
  CommaOrEnd,    // after a value inside an array or object
  Nothing,       // after the whole value: blanks only
};

// A token cut by the end of a piece, kept until the pieces after it finish
// it.
enum class Held : std::uint8_t { None, String, Scalar };

// Where in a number a scan stopped (see lexer.cpp).
enum class NumberPart : std::uint8_t {
  Start,
  IntegerDigits,
  AfterInteger,
  FractionDigits,
  AfterFraction,
  ExponentDigits
};

// A lexer; start from a default one for a text that starts with its first
// piece, or from start_value() for one value inside a whole text. The
// members below the token's are the lexer's own.
struct Lexer {
  // The last token handed out. `raw` is valid until the next call: a
  // string's bytes between its quotes (escapes unread), a number's text.
  std::string_view raw;
  bool escaped = false;   // the string holds a backslash
  std::size_t begin = 0;  // the token's first byte (a string's opening quote), as an offset in the text
  std::size_t end = 0;    // the byte after it
  Fault fault;            // once Refused

  // The piece being read.
  const char* piece = nullptr;
  const char* p = nullptr;
  const char* piece_end = nullptr;
  std::size_t piece_offset = 0;  // where `piece` starts in the text
  bool last = false;             // no piece follows this one
  bool one_value = false;        // End right after the first value, whatever follows

  Expect expect = Expect::Value;
  std::string open;  // the open containers, innermost last: '{' or '['
  bool refused = false;

  // A token cut by a piece's end: its bytes so far (from its first byte),
  // where they start in the text, and how far they have been read.
  Held held = Held::None;
  std::string held_bytes;
  std::size_t held_offset = 0;
  std::size_t held_read = 0;
  NumberPart number_part = NumberPart::Start;
  // Where a byte lies that a number was read ahead to and that is not its
  // own ('.' or 'e' without digits after it), when it came in an earlier
  // piece: the next token is refused there.
  std::size_t stray = static_cast<std::size_t>(-1);

  // Characters and lines counted so far, for a fault's position: bytes of
  // finished pieces are counted when the next piece comes.
  std::size_t counted_offset = 0;
  std::size_t chars = 0;
  std::size_t line_feeds = 0;
  std::size_t line_start = 0;  // the character offset at which the current line starts
};

// Gives the lexer the next piece of the text; `last` when nothing follows
// it. An empty last piece ends a text fed in pieces. The bytes must stay in
// place until next() returns More or a final token.
void feed(Lexer& lexer, std::string_view piece, bool last);

// Sets `lexer` to read the one value that starts at byte `at` of the whole
// `text` (blanks before it allowed); offsets and positions count from the
// text's start. After the value it returns End, whatever follows.
void start_value(Lexer& lexer, std::string_view text, std::size_t at);

// The next token. After End or Refused it returns the same again.
Token next(Lexer& lexer);

// How many arrays and objects are open.
inline std::size_t depth(const Lexer& lexer) {
  return lexer.open.size();
}

// Appends the characters of a string token's `raw` bytes to `out`: escapes
// read, an escaped high surrogate and an escaped low one right after it
// joined into one character, a lone surrogate kept in the three-byte form
// that prints back as the same escape.
void append_string(std::string_view raw, std::string& out);

// The characters of a string token: `raw` itself when it holds no escape,
// otherwise `scratch`, into which they are read.
std::string_view string_text(std::string_view raw, bool escaped, std::string& scratch);

// Where the string that opens at byte `quote` of `text` ends: the offset of
// its closing quotation mark, escapes passed over and nothing else checked,
// or npos when the text ends first. For texts that are not JSON, such as a
// refused input document.
std::size_t string_end(std::string_view text, std::size_t quote);

// The double of a Double token's text: infinity beyond the range of a
// double, zero below it.
double double_value(std::string_view raw);

}  // namespace vestrimo::json
