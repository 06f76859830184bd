// The lexer reads as far as the bytes it has decide. A string, number or
// word that a piece's end cuts is kept (held) with where its reading stopped
// (never inside an escape or a UTF-8 sequence, which are read again whole),
// and goes on with the start of the next piece: first through a short
// splice of that piece, then straight in the piece. So a token is read once,
// and only a cut token is copied. Every decision is the same whatever the
// cuts: the fuzz target json_lexer_fuzz (fuzz/json_lexer_fuzz.cpp) holds it
// to that.
#include "json/lexer.h"

#include <algorithm>
#include <cstring>

#include "base/bytes.h"
#include "base/text.h"
#include "base/utf8.h"

namespace vestrimo::json {

namespace {

using Expect = Lexer::State::Expect;
using Held = Lexer::State::Held;
using NumberPart = Lexer::State::NumberPart;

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

bool is_blank(char byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

// The letters of the escapes that stand for one character: \" \\ \/ \b \f
// \n \r \t.
bool is_short_escape(char letter) {
  return letter == '"' || letter == '\\' || letter == '/' || letter == 'b' || letter == 'f' ||
         letter == 'n' || letter == 'r' || letter == 't';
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

// Reads string content from `here` towards the closing quote, before `end`;
// `more` when bytes may follow `end`. Sets `escaped` at a backslash.
Scan scan_string(const char* here, const char* end, bool more, bool& escaped) {
  for (;;) {
    here = base::find_string_stop(here, end);
    if (here == end) return more ? Scan{Scan::Wait, here} : Scan{Scan::Refuse, nullptr, kUnterminated};
    const unsigned char byte = static_cast<unsigned char>(*here);
    if (byte == '"') return {Scan::Done, here};
    if (byte == '\\') {
      escaped = true;
      if (end - here < 2) return more ? Scan{Scan::Wait, here} : Scan{Scan::Refuse, nullptr, kUnterminated};
      if (here[1] == 'u') {
        if (end - here < 6)
          return more ? Scan{Scan::Wait, here} : Scan{Scan::Refuse, here, kBadUnicodeEscape};
        if (escape_unit(here + 2) < 0) return {Scan::Refuse, here, kBadUnicodeEscape};
        here += 6;
      } else if (is_short_escape(here[1])) {
        here += 2;
      } else {
        return {Scan::Refuse, here, kBadEscape};
      }
    } else if (byte < 0x20) {
      return {Scan::Refuse, here, kControlCharacter};
    } else {
      const int length = base::utf8_sequence_length(reinterpret_cast<const unsigned char*>(here),
                                                    reinterpret_cast<const unsigned char*>(end));
      if (length > 0) {
        here += length;
      } else if (more && here - length == end) {
        return {Scan::Wait, here};  // a sequence that the end cuts, well-formed so far
      } else {
        return {Scan::Refuse, here, kBadUtf8};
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

// Reads a number, or a word, that starts at `start`, going on at `here` in the
// part `part` (Start: from `start`). Done sets `token`.
Scan scan_scalar(const char* start, const char* here, const char* end, bool more, bool text_start,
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
          here = digit + 1;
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
        while (here < end && base::is_digit(*here)) ++here;
        if (here == end && more) return wait(here);
        if (part == NumberPart::ExponentDigits) return done(here, false);
        part = part == NumberPart::IntegerDigits ? NumberPart::AfterInteger : NumberPart::AfterFraction;
        break;
      case NumberPart::AfterInteger:
      case NumberPart::AfterFraction: {
        const bool integral = part == NumberPart::AfterInteger;
        if (here == end) return more ? wait(here) : done(here, integral);
        // A '.' or an 'e' counts only with digits after it.
        if (*here == '.' && integral) {
          if (end - here < 2) return more ? wait(here) : done(here, integral);
          if (!base::is_digit(here[1])) return done(here, integral);
          here += 2;
          part = NumberPart::FractionDigits;
          break;
        }
        if (*here != 'e' && *here != 'E') return done(here, integral);
        const char* digits = here + 1;
        if (digits < end && (*digits == '+' || *digits == '-')) ++digits;
        if (digits == end) return more ? wait(here) : done(here, integral);
        if (!base::is_digit(*digits)) return done(here, integral);
        here = digits + 1;
        part = NumberPart::ExponentDigits;
        break;
      }
    }
  }
}

std::size_t offset_in_piece(const Lexer::State& state, const char* byte) {
  return state.piece_offset + static_cast<std::size_t>(byte - state.piece_start);
}

// Adds the bytes [from, to) to the characters and lines counted.
void count(Lexer::State& state, const char* from, const char* to) {
  if (to <= from) return;
  const base::TextCount counted = base::count_text(from, to);
  if (counted.line_feeds > 0)
    state.line_start_char = state.counted_chars + counted.chars - counted.chars_after_last_line_feed;
  state.counted_chars += counted.chars;
  state.counted_line_feeds += counted.line_feeds;
  state.counted_offset += static_cast<std::size_t>(to - from);
}

// The piece is used up: counts its bytes that are not counted yet, up to a
// token that its end cut (whose bytes are counted once it is whole), so
// that the piece need not stay in place.
Token piece_done(Lexer::State& state) {
  const std::size_t upto =
      state.held != Held::None ? state.held_offset : offset_in_piece(state, state.piece_end);
  if (upto > state.counted_offset && state.counted_offset >= state.piece_offset)
    count(state, state.piece_start + (state.counted_offset - state.piece_offset),
          state.piece_start + (upto - state.piece_offset));
  return Token::More;
}

// Refuses the text with the fault `name` at the byte `offset` of the text
// (no position for `has_position` false).
Token refuse(Lexer& lexer, const char* name, std::size_t offset, bool has_position = true) {
  Lexer::State& state = lexer.state;
  state.refused = true;
  lexer.fault = Fault{name, has_position};
  if (!has_position) return Token::Refused;
  if (offset > state.counted_offset) {
    // The bytes not counted yet lie in the cut token when one is held, else
    // in the piece.
    const char* from = state.held != Held::None
                           ? state.held_bytes.data() + (state.counted_offset - state.held_offset)
                           : state.piece_start + (state.counted_offset - state.piece_offset);
    count(state, from, from + (offset - state.counted_offset));
  }
  lexer.fault.offset = state.counted_chars;
  lexer.fault.line = state.counted_line_feeds + 1;
  lexer.fault.column = state.counted_chars - state.line_start_char + 1;
  return Token::Refused;
}

void after_value(Lexer::State& state) {
  state.expect = state.open_containers.empty() ? Expect::Nothing : Expect::CommaOrEnd;
}

// Hands out the bracket at `byte`, which opens or closes a container.
Token bracket(Lexer& lexer, const char* byte) {
  Lexer::State& state = lexer.state;
  lexer.raw = {};
  lexer.escaped = false;
  lexer.begin = offset_in_piece(state, byte);
  lexer.end = lexer.begin + 1;
  state.next_byte = byte + 1;
  if (*byte == '{' || *byte == '[') {
    state.open_containers += *byte;
    state.expect = *byte == '{' ? Expect::NameOrEnd : Expect::ElementOrEnd;
    return *byte == '{' ? Token::BeginObject : Token::BeginArray;
  }
  state.open_containers.pop_back();
  after_value(state);
  return *byte == '}' ? Token::EndObject : Token::EndArray;
}

bool is_name(const Lexer::State& state) {
  return state.expect == Expect::Name || state.expect == Expect::NameOrEnd;
}

// Scans a string or scalar token of `kind` from `from` to `end`; `start` is
// its first byte (a string's quote).
Scan scan_token(Lexer& lexer, Held kind, const char* start, const char* from, const char* end, bool more,
                Token& token) {
  Lexer::State& state = lexer.state;
  if (kind == Held::String) return scan_string(from, end, more, lexer.escaped);
  const bool text_start = state.held_offset == 0 && !state.one_value;
  return scan_scalar(start, from, end, more, text_start, state.number_part, token);
}

// Hands out the token of `kind` whose bytes are [start, token_end) (a
// string's with its quotes), starting at `begin` in the text.
Token deliver(Lexer& lexer, Held kind, Token token, const char* start, const char* token_end,
              std::size_t begin) {
  const bool quoted = kind == Held::String;
  lexer.raw = std::string_view(start + quoted, static_cast<std::size_t>(token_end - start) - 2 * quoted);
  lexer.begin = begin;
  lexer.end = begin + static_cast<std::size_t>(token_end - start);
  if (token == Token::Name) {
    lexer.state.expect = Expect::Colon;
  } else {
    after_value(lexer.state);
  }
  return token;
}

// Reads a string or scalar token that starts at `start` in the piece.
Token read_token(Lexer& lexer, const char* start, Held kind) {
  Lexer::State& state = lexer.state;
  Token token = is_name(state) ? Token::Name : Token::String;
  lexer.escaped = false;
  state.number_part = NumberPart::Start;
  const std::size_t begin = offset_in_piece(state, start);
  state.held_offset = begin;
  const char* from = kind == Held::String ? start + 1 : start;
  const Scan scan = scan_token(lexer, kind, start, from, state.piece_end, !state.last_piece, token);
  if (scan.status == Scan::Refuse)
    return refuse(lexer, scan.fault, scan.at ? offset_in_piece(state, scan.at) : begin);
  if (scan.status == Scan::Done) {
    state.next_byte = scan.at + (kind == Held::String);
    return deliver(lexer, kind, token, start, state.next_byte, begin);
  }
  state.held = kind;
  state.held_bytes.assign(start, state.piece_end);
  state.held_scanned = static_cast<std::size_t>(scan.at - start);
  state.next_byte = state.piece_end;
  return piece_done(state);
}

// Goes on with a cut token, with the bytes of the new piece: a short splice
// of them first (most cut tokens end within it), then the rest of the piece,
// each read on from where the reading stopped. The bytes after the token's
// end are read again in the piece.
Token resume(Lexer& lexer) {
  Lexer::State& state = lexer.state;
  const Held kind = state.held;
  Token token = is_name(state) ? Token::Name : Token::String;
  for (std::size_t step = kSplice;; step = static_cast<std::size_t>(-1)) {
    const std::size_t have = static_cast<std::size_t>(state.piece_end - state.next_byte);
    const std::size_t taken = std::min(have, step);
    const std::size_t old_size = state.held_bytes.size();
    state.held_bytes.append(state.next_byte, taken);
    const char* start = state.held_bytes.data();
    const Scan scan = scan_token(lexer, kind, start, start + state.held_scanned,
                                 start + state.held_bytes.size(), !state.last_piece || taken < have, token);
    const std::size_t at = scan.at ? static_cast<std::size_t>(scan.at - start) : 0;
    if (scan.status == Scan::Refuse) return refuse(lexer, scan.fault, state.held_offset + at);
    if (scan.status == Scan::Wait) {
      state.held_scanned = at;
      state.next_byte += taken;
      if (state.next_byte == state.piece_end) return piece_done(state);
      continue;
    }
    const std::size_t length = at + (kind == Held::String);
    if (length >= old_size) {
      state.next_byte += length - old_size;
    } else {
      // A number read ahead to a '.' or 'e' not its own: that byte, from an
      // earlier piece, cannot follow a value.
      state.stray_offset = state.held_offset + length;
    }
    state.held_bytes.resize(length);
    break;
  }
  // The token is whole: count its bytes, which no piece's count took.
  const char* bytes = state.held_bytes.data();
  const char* token_end = bytes + state.held_bytes.size();
  count(state, bytes + (state.counted_offset - state.held_offset), token_end);
  state.held = Held::None;
  return deliver(lexer, kind, token, bytes, token_end, state.held_offset);
}

Token at_text_end(Lexer& lexer) {
  const std::size_t at = offset_in_piece(lexer.state, lexer.state.piece_end);
  switch (lexer.state.expect) {
    case Expect::Nothing:
      return Token::End;
    case Expect::NameOrEnd:
    case Expect::Name:
      return refuse(lexer, kExpectingName, at);
    case Expect::Colon:
      return refuse(lexer, kExpectingColon, at);
    case Expect::CommaOrEnd:
      return refuse(lexer, kExpectingComma, at);
    default:
      return refuse(lexer, kExpectingValue, at);
  }
}

}  // namespace

std::string describe(const Fault& fault) {
  if (!fault.has_position) return fault.name;
  return fault.name + ": line " + std::to_string(fault.line) + " column " + std::to_string(fault.column) +
         " (char " + std::to_string(fault.offset) + ")";
}

void feed(Lexer& lexer, std::string_view piece, bool last) {
  Lexer::State& state = lexer.state;
  if (state.piece_start) state.piece_offset += static_cast<std::size_t>(state.piece_end - state.piece_start);
  state.piece_start = state.next_byte = piece.data();
  state.piece_end = piece.data() + piece.size();
  state.last_piece = last;
  if (!state.piece_start)
    state.piece_start = state.next_byte = state.piece_end = "";  // an empty view may have no data
}

void start_value(Lexer& lexer, std::string_view text, std::size_t at) {
  lexer = Lexer{};
  lexer.state.one_value = true;
  feed(lexer, text, true);
  lexer.state.next_byte = lexer.state.piece_start + std::min(at, text.size());
}

Token next(Lexer& lexer) {
  Lexer::State& state = lexer.state;
  if (state.refused) return Token::Refused;
  if (state.held != Held::None) {
    if (state.next_byte == state.piece_end && !state.last_piece) return piece_done(state);
    return resume(lexer);
  }
  if (!state.held_bytes.empty()) state.held_bytes.clear();
  if (state.one_value && state.expect == Expect::Nothing) return Token::End;
  if (state.stray_offset != Lexer::State::kNoStray)
    return refuse(lexer, state.expect == Expect::Nothing ? kExtraData : kExpectingComma, state.stray_offset);
  const char* byte = state.next_byte;
  const char* end = state.piece_end;
  for (;;) {
    while (byte < end && is_blank(*byte)) ++byte;
    state.next_byte = byte;
    if (byte == end) return state.last_piece ? at_text_end(lexer) : piece_done(state);
    switch (state.expect) {
      case Expect::Nothing:
        return refuse(lexer, kExtraData, offset_in_piece(state, byte));
      case Expect::Colon:
        if (*byte != ':') return refuse(lexer, kExpectingColon, offset_in_piece(state, byte));
        ++byte;
        state.expect = Expect::Value;
        continue;
      case Expect::CommaOrEnd:
        if (*byte == ',') {
          ++byte;
          state.expect = state.open_containers.back() == '{' ? Expect::Name : Expect::Value;
          continue;
        }
        if (*byte == (state.open_containers.back() == '{' ? '}' : ']')) return bracket(lexer, byte);
        return refuse(lexer, kExpectingComma, offset_in_piece(state, byte));
      case Expect::NameOrEnd:
        if (*byte == '}') return bracket(lexer, byte);
        [[fallthrough]];
      case Expect::Name:
        if (*byte != '"') return refuse(lexer, kExpectingName, offset_in_piece(state, byte));
        return read_token(lexer, byte, Held::String);
      case Expect::ElementOrEnd:
        if (*byte == ']') return bracket(lexer, byte);
        [[fallthrough]];
      case Expect::Value:
        if (*byte == '{' || *byte == '[') {
          if (state.open_containers.size() >= kMaxDepth) return refuse(lexer, kTooDeep, 0, false);
          return bracket(lexer, byte);
        }
        return read_token(lexer, byte, *byte == '"' ? Held::String : Held::Scalar);
    }
    return Token::Refused;  // every expectation is handled above
  }
}

int escape_unit(const char* digits) {
  int value = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = base::hex_digit(base::lower_ascii(digits[i]));
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

namespace {

void append_string(std::string_view raw, std::string& out) {
  const char* here = raw.data();
  const char* end = here + raw.size();
  while (here < end) {
    const char* backslash = base::find_byte(here, end, '\\');
    out.append(here, backslash);
    here = backslash;
    if (here == end) break;
    if (end - here < 2) {  // never after the lexer; kept as it is
      out += '\\';
      break;
    }
    const char kind = here[1];
    int unit = kind == 'u' && end - here >= 6 ? escape_unit(here + 2) : -1;
    if (kind != 'u') {
      const char* from = "\"\\/bfnrt";
      const char* to = "\"\\/\b\f\n\r\t";
      const char* found = std::strchr(from, kind);
      out += found && kind ? to[found - from] : kind;
      here += 2;
      continue;
    }
    if (unit < 0) {  // never after the lexer; kept as it is
      out.append(here, 2);
      here += 2;
      continue;
    }
    here += 6;
    std::uint32_t code_point = static_cast<std::uint32_t>(unit);
    // A high surrogate directly followed by an escaped low one is one character.
    if (code_point >= 0xD800 && code_point <= 0xDBFF && end - here >= 6 && here[0] == '\\' &&
        here[1] == 'u') {
      const int low = escape_unit(here + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        code_point = 0x10000 + ((code_point - 0xD800) << 10) + (static_cast<std::uint32_t>(low) - 0xDC00);
        here += 6;
      }
    }
    base::append_utf8(out, code_point);
  }
}

}  // namespace

std::size_t string_end(std::string_view text, std::size_t quote) {
  const char* end = text.data() + text.size();
  for (const char* here = text.data() + std::min(quote + 1, text.size()); here < end;) {
    here = base::find_string_stop(here, end);
    if (here == end) break;
    if (*here == '"') return static_cast<std::size_t>(here - text.data());
    here += *here == '\\' ? 2 : 1;
  }
  return std::string_view::npos;
}

std::string_view string_text(std::string_view raw, bool escaped, std::string& scratch) {
  if (!escaped) return raw;
  scratch.clear();
  append_string(raw, scratch);
  return scratch;
}

}  // namespace vestrimo::json
