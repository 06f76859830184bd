// The lexer reads as far as the bytes it has decide. A string, number or
// word that a piece's end cuts is kept (held) with where its reading stopped
// (never inside an escape or a UTF-8 sequence, which are read again whole),
// and goes on with the start of the next piece: first through a short
// splice of that piece, then straight in the piece. So a token is read once,
// and only a cut token is copied. Every decision is the same whatever the
// cuts: the fuzzer json/lexer_fuzz holds it to that.
#include "json/lexer.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>

#include "base/bytes.h"
#include "base/text.h"
#include "base/utf8.h"

namespace vestrimo::json {

namespace {

// The faults, worded once.
constexpr const char* kExpectingValue = "Expecting value";
constexpr const char* kExpectingName = "Expecting property name enclosed in double quotes";
constexpr const char* kExpectingColon = "Expecting ':' delimiter";
constexpr const char* kExpectingComma = "Expecting ',' delimiter";
constexpr const char* kUnterminated = "Unterminated string starting at";
constexpr const char* kControlCharacter = "Invalid control character at";
constexpr const char* kBadEscape = "Invalid \\escape";
constexpr const char* kBadUnicodeEscape = "Invalid \\uXXXX escape";
constexpr const char* kBadUtf8 = "Invalid UTF-8 byte at";
constexpr const char* kExtraData = "Extra data";
constexpr const char* kTooDeep = "JSON nested deeper than 1000 levels";
constexpr const char* kByteOrderMark = "Unexpected UTF-8 byte order mark";

// How many bytes of a new piece are first joined to a cut token: more than
// its longest construct (a \u escape is six bytes, a UTF-8 sequence four, a
// word nine) and than most tokens.
constexpr std::size_t kSplice = 256;

constexpr std::size_t kNoStray = static_cast<std::size_t>(-1);

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The letters of the escapes that stand for one character: \" \\ \/ \b \f
// \n \r \t.
bool is_short_escape(char c) {
  return c == '"' || c == '\\' || c == '/' || c == 'b' || c == 'f' || c == 'n' || c == 'r' || c == 't';
}

// What one scan of a token found: its end (Done: the closing quote of a
// string, the byte after a number or word), the place to go on from once
// more bytes came (Wait), or a fault and where (nullptr: at the token's
// first byte).
struct Scan {
  enum Status : std::uint8_t { Done, Wait, Refuse } status;
  const char* at;
  const char* fault = nullptr;
};

// Reads string content from `p` towards the closing quote, before `end`;
// `more` when bytes may follow `end`. Sets `escaped` at a backslash.
Scan scan_string(const char* p, const char* end, bool more, bool& escaped) {
  for (;;) {
    p = base::find_string_stop(p, end);
    if (p == end) return more ? Scan{Scan::Wait, p} : Scan{Scan::Refuse, nullptr, kUnterminated};
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"') return {Scan::Done, p};
    if (c == '\\') {
      escaped = true;
      if (end - p < 2) return more ? Scan{Scan::Wait, p} : Scan{Scan::Refuse, nullptr, kUnterminated};
      if (p[1] == 'u') {
        if (end - p < 6) return more ? Scan{Scan::Wait, p} : Scan{Scan::Refuse, p, kBadUnicodeEscape};
        if (escape_unit(p + 2) < 0) return {Scan::Refuse, p, kBadUnicodeEscape};
        p += 6;
      } else if (is_short_escape(p[1])) {
        p += 2;
      } else {
        return {Scan::Refuse, p, kBadEscape};
      }
    } else if (c < 0x20) {
      return {Scan::Refuse, p, kControlCharacter};
    } else {
      const int length = base::utf8_sequence_length(reinterpret_cast<const unsigned char*>(p),
                                                    reinterpret_cast<const unsigned char*>(end));
      if (length > 0) {
        p += length;
      } else if (more && p - length == end) {
        return {Scan::Wait, p};  // a sequence that the end cuts, well-formed so far
      } else {
        return {Scan::Refuse, p, kBadUtf8};
      }
    }
  }
}

// A word the grammar knows, by the token it stands for.
struct Word {
  std::string_view text;
  Token token;
};
constexpr Word kWords[] = {{"null", Token::Null},         {"true", Token::True},
                           {"false", Token::False},       {"NaN", Token::NaN},
                           {"Infinity", Token::Infinity}, {"-Infinity", Token::MinusInfinity}};
constexpr std::string_view kByteOrderMarkBytes = "\xEF\xBB\xBF";

// Reads `word` at `start`: a fault `mismatch` where the bytes differ.
Scan scan_word(const char* start, const char* end, bool more, std::string_view word, const char* mismatch) {
  const std::size_t have = std::min(static_cast<std::size_t>(end - start), word.size());
  if (std::memcmp(start, word.data(), have) != 0) return {Scan::Refuse, start, mismatch};
  if (have < word.size()) return more ? Scan{Scan::Wait, start} : Scan{Scan::Refuse, start, mismatch};
  return {Scan::Done, start + word.size()};
}

// Reads a number, or a word, that starts at `start`, going on at `p` in the
// part `part` (Start: from `start`). Done sets `token`.
Scan scan_scalar(const char* start, const char* p, const char* end, bool more, bool text_start,
                 NumberPart& part, Token& token) {
  const auto done = [&](const char* at, bool integral) {
    token = integral ? Token::Integer : Token::Double;
    return Scan{Scan::Done, at};
  };
  const auto wait = [&](const char* at) { return Scan{Scan::Wait, at}; };
  for (;;) {
    switch (part) {
      case NumberPart::Start: {
        if (*start == '-' && end - start < 2)
          return more ? wait(start) : Scan{Scan::Refuse, start, kExpectingValue};
        const char* digit = start + (*start == '-');
        if (base::is_digit(*digit)) {
          p = digit + 1;
          part = *digit == '0' ? NumberPart::AfterInteger : NumberPart::IntegerDigits;
          break;
        }
        for (const Word& word : kWords) {
          if (*start != word.text[0] || (*start == '-' && start[1] != 'I')) continue;
          const Scan scan = scan_word(start, end, more, word.text, kExpectingValue);
          if (scan.status == Scan::Done) token = word.token;
          return scan;
        }
        if (text_start && *start == kByteOrderMarkBytes[0]) {
          const Scan scan = scan_word(start, end, more, kByteOrderMarkBytes, kExpectingValue);
          return scan.status == Scan::Done ? Scan{Scan::Refuse, start, kByteOrderMark} : scan;
        }
        return {Scan::Refuse, start, kExpectingValue};
      }
      case NumberPart::IntegerDigits:
      case NumberPart::FractionDigits:
      case NumberPart::ExponentDigits:
        while (p < end && base::is_digit(*p)) ++p;
        if (p == end && more) return wait(p);
        if (part == NumberPart::ExponentDigits) return done(p, false);
        part = part == NumberPart::IntegerDigits ? NumberPart::AfterInteger : NumberPart::AfterFraction;
        break;
      case NumberPart::AfterInteger:
      case NumberPart::AfterFraction: {
        const bool integral = part == NumberPart::AfterInteger;
        if (p == end) return more ? wait(p) : done(p, integral);
        // A '.' or an 'e' counts only with digits after it.
        if (*p == '.' && integral) {
          if (end - p < 2) return more ? wait(p) : done(p, integral);
          if (!base::is_digit(p[1])) return done(p, integral);
          p += 2;
          part = NumberPart::FractionDigits;
          break;
        }
        if (*p != 'e' && *p != 'E') return done(p, integral);
        const char* digits = p + 1;
        if (digits < end && (*digits == '+' || *digits == '-')) ++digits;
        if (digits == end) return more ? wait(p) : done(p, integral);
        if (!base::is_digit(*digits)) return done(p, integral);
        p = digits + 1;
        part = NumberPart::ExponentDigits;
        break;
      }
    }
  }
}

std::size_t offset_in_piece(const Lexer& x, const char* p) {
  return x.piece_offset + static_cast<std::size_t>(p - x.piece);
}

// Adds the bytes [from, to) to the characters and lines counted.
void count(Lexer& x, const char* from, const char* to) {
  if (to <= from) return;
  const base::TextCount counted = base::count_text(from, to);
  if (counted.line_feeds > 0) x.line_start = x.chars + counted.chars - counted.chars_after_last_line_feed;
  x.chars += counted.chars;
  x.line_feeds += counted.line_feeds;
  x.counted_offset += static_cast<std::size_t>(to - from);
}

// The piece is used up: counts its bytes that are not counted yet, up to a
// token that its end cut (whose bytes are counted once it is whole), so
// that the piece need not stay in place.
Token piece_done(Lexer& x) {
  const std::size_t upto =
      x.held != Held::None ? x.held_offset : x.piece_offset + static_cast<std::size_t>(x.piece_end - x.piece);
  if (upto > x.counted_offset && x.counted_offset >= x.piece_offset)
    count(x, x.piece + (x.counted_offset - x.piece_offset), x.piece + (upto - x.piece_offset));
  return Token::More;
}

// Refuses the text with the fault `name` at the byte `offset` of the text
// (no position for `has_position` false).
Token refuse(Lexer& x, const char* name, std::size_t offset, bool has_position = true) {
  x.refused = true;
  x.fault = Fault{name, has_position};
  if (!has_position) return Token::Refused;
  if (offset > x.counted_offset) {
    // The bytes not counted yet lie in the cut token when one is held, else
    // in the piece.
    const char* from = x.held != Held::None ? x.held_bytes.data() + (x.counted_offset - x.held_offset)
                                            : x.piece + (x.counted_offset - x.piece_offset);
    count(x, from, from + (offset - x.counted_offset));
  }
  x.fault.offset = x.chars;
  x.fault.line = x.line_feeds + 1;
  x.fault.column = x.chars - x.line_start + 1;
  return Token::Refused;
}

void after_value(Lexer& x) {
  x.expect = x.open.empty() ? Expect::Nothing : Expect::CommaOrEnd;
}

// Hands out the bracket at `p`, which opens or closes a container.
Token bracket(Lexer& x, const char* p) {
  x.raw = {};
  x.escaped = false;
  x.begin = offset_in_piece(x, p);
  x.end = x.begin + 1;
  x.p = p + 1;
  if (*p == '{' || *p == '[') {
    x.open += *p;
    x.expect = *p == '{' ? Expect::NameOrEnd : Expect::ElementOrEnd;
    return *p == '{' ? Token::BeginObject : Token::BeginArray;
  }
  x.open.pop_back();
  after_value(x);
  return *p == '}' ? Token::EndObject : Token::EndArray;
}

bool is_name(const Lexer& x) {
  return x.expect == Expect::Name || x.expect == Expect::NameOrEnd;
}

// Scans a string or scalar token of `kind` from `from` to `end`; `start` is
// its first byte (a string's quote).
Scan scan_token(Lexer& x, Held kind, const char* start, const char* from, const char* end, bool more,
                Token& token) {
  if (kind == Held::String) return scan_string(from, end, more, x.escaped);
  const bool text_start = x.held_offset == 0 && !x.one_value;
  return scan_scalar(start, from, end, more, text_start, x.number_part, token);
}

// Hands out the token of `kind` whose bytes are [start, token_end) (a
// string's with its quotes), starting at `begin` in the text.
Token deliver(Lexer& x, Held kind, Token token, const char* start, const char* token_end, std::size_t begin) {
  const bool quoted = kind == Held::String;
  x.raw = std::string_view(start + quoted, static_cast<std::size_t>(token_end - start) - 2 * quoted);
  x.begin = begin;
  x.end = begin + static_cast<std::size_t>(token_end - start);
  if (token == Token::Name) {
    x.expect = Expect::Colon;
  } else {
    after_value(x);
  }
  return token;
}

// Reads a string or scalar token that starts at `start` in the piece.
Token read_token(Lexer& x, const char* start, Held kind) {
  Token token = is_name(x) ? Token::Name : Token::String;
  x.escaped = false;
  x.number_part = NumberPart::Start;
  const std::size_t begin = offset_in_piece(x, start);
  x.held_offset = begin;
  const char* from = kind == Held::String ? start + 1 : start;
  const Scan scan = scan_token(x, kind, start, from, x.piece_end, !x.last, token);
  if (scan.status == Scan::Refuse)
    return refuse(x, scan.fault, scan.at ? offset_in_piece(x, scan.at) : begin);
  if (scan.status == Scan::Done) {
    x.p = scan.at + (kind == Held::String);
    return deliver(x, kind, token, start, x.p, begin);
  }
  x.held = kind;
  x.held_bytes.assign(start, x.piece_end);
  x.held_read = static_cast<std::size_t>(scan.at - start);
  x.p = x.piece_end;
  return piece_done(x);
}

// Goes on with a cut token, with the bytes of the new piece: a short splice
// of them first (most cut tokens end within it), then the rest of the piece,
// each read on from where the reading stopped. The bytes after the token's
// end are read again in the piece.
Token resume(Lexer& x) {
  const Held kind = x.held;
  Token token = is_name(x) ? Token::Name : Token::String;
  for (std::size_t step = kSplice;; step = static_cast<std::size_t>(-1)) {
    const std::size_t have = static_cast<std::size_t>(x.piece_end - x.p);
    const std::size_t taken = std::min(have, step);
    const std::size_t old_size = x.held_bytes.size();
    x.held_bytes.append(x.p, taken);
    const char* start = x.held_bytes.data();
    const Scan scan = scan_token(x, kind, start, start + x.held_read, start + x.held_bytes.size(),
                                 !x.last || taken < have, token);
    const std::size_t at = scan.at ? static_cast<std::size_t>(scan.at - start) : 0;
    if (scan.status == Scan::Refuse) return refuse(x, scan.fault, x.held_offset + at);
    if (scan.status == Scan::Wait) {
      x.held_read = at;
      x.p += taken;
      if (x.p == x.piece_end) return piece_done(x);
      continue;
    }
    const std::size_t length = at + (kind == Held::String);
    if (length >= old_size) {
      x.p += length - old_size;
    } else {
      // A number read ahead to a '.' or 'e' not its own: that byte, from an
      // earlier piece, cannot follow a value.
      x.stray = x.held_offset + length;
    }
    x.held_bytes.resize(length);
    break;
  }
  // The token is whole: count its bytes, which no piece's count took.
  const char* bytes = x.held_bytes.data();
  const char* token_end = bytes + x.held_bytes.size();
  count(x, bytes + (x.counted_offset - x.held_offset), token_end);
  x.held = Held::None;
  return deliver(x, kind, token, bytes, token_end, x.held_offset);
}

Token at_text_end(Lexer& x) {
  const std::size_t at = offset_in_piece(x, x.piece_end);
  switch (x.expect) {
    case Expect::Nothing:
      return Token::End;
    case Expect::NameOrEnd:
    case Expect::Name:
      return refuse(x, kExpectingName, at);
    case Expect::Colon:
      return refuse(x, kExpectingColon, at);
    case Expect::CommaOrEnd:
      return refuse(x, kExpectingComma, at);
    default:
      return refuse(x, kExpectingValue, at);
  }
}

}  // namespace

std::string describe(const Fault& fault) {
  if (!fault.has_position) return fault.name;
  return fault.name + ": line " + std::to_string(fault.line) + " column " + std::to_string(fault.column) +
         " (char " + std::to_string(fault.offset) + ")";
}

void feed(Lexer& x, std::string_view piece, bool last) {
  if (x.piece) x.piece_offset += static_cast<std::size_t>(x.piece_end - x.piece);
  x.piece = x.p = piece.data();
  x.piece_end = piece.data() + piece.size();
  x.last = last;
  if (!x.piece) x.piece = x.p = x.piece_end = "";  // an empty view may have no data
}

void start_value(Lexer& x, std::string_view text, std::size_t at) {
  x = Lexer{};
  x.one_value = true;
  feed(x, text, true);
  x.p = x.piece + std::min(at, text.size());
}

Token next(Lexer& x) {
  if (x.refused) return Token::Refused;
  if (x.held != Held::None) {
    if (x.p == x.piece_end && !x.last) return piece_done(x);
    return resume(x);
  }
  if (!x.held_bytes.empty()) x.held_bytes.clear();
  if (x.one_value && x.expect == Expect::Nothing) return Token::End;
  if (x.stray != kNoStray)
    return refuse(x, x.expect == Expect::Nothing ? kExtraData : kExpectingComma, x.stray);
  const char* p = x.p;
  const char* end = x.piece_end;
  for (;;) {
    while (p < end && is_blank(*p)) ++p;
    x.p = p;
    if (p == end) return x.last ? at_text_end(x) : piece_done(x);
    switch (x.expect) {
      case Expect::Nothing:
        return refuse(x, kExtraData, offset_in_piece(x, p));
      case Expect::Colon:
        if (*p != ':') return refuse(x, kExpectingColon, offset_in_piece(x, p));
        ++p;
        x.expect = Expect::Value;
        continue;
      case Expect::CommaOrEnd:
        if (*p == ',') {
          ++p;
          x.expect = x.open.back() == '{' ? Expect::Name : Expect::Value;
          continue;
        }
        if (*p == (x.open.back() == '{' ? '}' : ']')) return bracket(x, p);
        return refuse(x, kExpectingComma, offset_in_piece(x, p));
      case Expect::NameOrEnd:
        if (*p == '}') return bracket(x, p);
        [[fallthrough]];
      case Expect::Name:
        if (*p != '"') return refuse(x, kExpectingName, offset_in_piece(x, p));
        return read_token(x, p, Held::String);
      case Expect::ElementOrEnd:
        if (*p == ']') return bracket(x, p);
        [[fallthrough]];
      case Expect::Value:
        if (*p == '{' || *p == '[') {
          if (x.open.size() >= kMaxDepth) return refuse(x, kTooDeep, 0, false);
          return bracket(x, p);
        }
        return read_token(x, p, *p == '"' ? Held::String : Held::Scalar);
    }
    return Token::Refused;  // every expectation is handled above
  }
}

int escape_unit(const char* p) {
  int value = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = base::lower_ascii(p[i]);
    if (!base::is_digit(c) && (c < 'a' || c > 'f')) return -1;
    value = value * 16 + (base::is_digit(c) ? c - '0' : c - 'a' + 10);
  }
  return value;
}

namespace {

void append_string(std::string_view raw, std::string& out) {
  const char* p = raw.data();
  const char* end = p + raw.size();
  while (p < end) {
    const char* backslash = base::find_byte(p, end, '\\');
    out.append(p, backslash);
    p = backslash;
    if (p == end) break;
    if (end - p < 2) {  // never after the lexer; kept as it is
      out += '\\';
      break;
    }
    const char kind = p[1];
    int unit = kind == 'u' && end - p >= 6 ? escape_unit(p + 2) : -1;
    if (kind != 'u') {
      const char* from = "\"\\/bfnrt";
      const char* to = "\"\\/\b\f\n\r\t";
      const char* found = std::strchr(from, kind);
      out += found && kind ? to[found - from] : kind;
      p += 2;
      continue;
    }
    if (unit < 0) {  // never after the lexer; kept as it is
      out.append(p, 2);
      p += 2;
      continue;
    }
    p += 6;
    std::uint32_t code_point = static_cast<std::uint32_t>(unit);
    // A high surrogate directly followed by an escaped low one is one character.
    if (code_point >= 0xD800 && code_point <= 0xDBFF && end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
      const int low = escape_unit(p + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        code_point = 0x10000 + ((code_point - 0xD800) << 10) + (static_cast<std::uint32_t>(low) - 0xDC00);
        p += 6;
      }
    }
    base::append_utf8(out, code_point);
  }
}

}  // namespace

std::size_t string_end(std::string_view text, std::size_t quote) {
  const char* end = text.data() + text.size();
  for (const char* p = text.data() + std::min(quote + 1, text.size()); p < end;) {
    p = base::find_string_stop(p, end);
    if (p == end) break;
    if (*p == '"') return static_cast<std::size_t>(p - text.data());
    p += *p == '\\' ? 2 : 1;
  }
  return std::string_view::npos;
}

std::string_view string_text(std::string_view raw, bool escaped, std::string& scratch) {
  if (!escaped) return raw;
  scratch.clear();
  append_string(raw, scratch);
  return scratch;
}

double double_value(std::string_view raw) {
  double value = 0;
  if (std::from_chars(raw.data(), raw.data() + raw.size(), value).ec == std::errc::result_out_of_range) {
    // Beyond the range of a double: strtod gives the infinity or the zero.
    value = std::strtod(std::string(raw).c_str(), nullptr);
  }
  return value;
}

}  // namespace vestrimo::json
