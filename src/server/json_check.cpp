// The check works through each piece as far as it can decide: strings,
// numbers and blanks may run on into the next piece with their state kept;
// the few short constructs that need to see bytes ahead (an escape, a word,
// a UTF-8 sequence, the '.' or 'e' after digits) are held back, at most
// kLookahead bytes, and finished with the start of the next piece. Each
// decision is the reader's, taken at the same byte.
#include "server/json_check.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "base/text.h"
#include "base/utf8.h"
#include "server/json_scan.h"

namespace vestrimo::server {

namespace {

using Expect = JsonCheck::Expect;
using NumberPart = JsonCheck::NumberPart;
using NameRef = JsonCheck::NameRef;

// The longest construct that is held back: a \u escape of a high surrogate
// together with the escape that may follow it.
constexpr std::size_t kLookahead = 12;

// The sum of the eight byte lanes of `lanes`.
std::size_t lane_sum(std::uint64_t lanes) {
  constexpr std::uint64_t kEvenBytes = 0x00FF00FF00FF00FFULL;
  const std::uint64_t pairs = (lanes & kEvenBytes) + ((lanes >> 8) & kEvenBytes);
  return static_cast<std::size_t>((pairs * 0x0001000100010001ULL) >> 48);
}

#ifdef __SSE2__
// The sum of the sixteen byte lanes of `lanes`.
std::size_t lane_sum(__m128i lanes) {
  const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
  return static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
         static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
}
#endif

// Counts the bytes from `begin` to `end` into `position`, as the reader
// counts fault positions: every byte but a UTF-8 continuation byte is a
// character. Every byte of a reply goes through here, so sixteen (or eight)
// bytes are looked at at once, with a count per byte lane that is summed
// every 255 steps, before a lane can overflow.
void count(TextPosition& position, const char* begin, const char* end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  std::size_t continuations = 0;
  std::size_t line_feeds = 0;
  const char* p = begin;
#ifdef __SSE2__
  // Sixteen bytes a step: each matching lane subtracts -1 from its counter,
  // and the counters are summed (psadbw) before one can overflow.
  while (end - p >= 16) {
    __m128i continuation_lanes = _mm_setzero_si128();
    __m128i line_feed_lanes = _mm_setzero_si128();
    for (int steps = 0; steps < 255 && end - p >= 16; ++steps, p += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i top_two = _mm_and_si128(bytes, _mm_set1_epi8(static_cast<char>(0xC0)));
      continuation_lanes =
          _mm_sub_epi8(continuation_lanes, _mm_cmpeq_epi8(top_two, _mm_set1_epi8(static_cast<char>(0x80))));
      line_feed_lanes = _mm_sub_epi8(line_feed_lanes, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
    }
    continuations += lane_sum(continuation_lanes);
    line_feeds += lane_sum(line_feed_lanes);
  }
#endif
  while (end - p >= 8) {
    std::uint64_t continuation_lanes = 0;
    std::uint64_t line_feed_lanes = 0;
    for (int words = 0; words < 255 && end - p >= 8; ++words, p += 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      continuation_lanes += (word & ~(word << 1)) >> 7 & kOnes;  // 10xxxxxx
      const std::uint64_t x = word ^ (kOnes * '\n');             // line feeds become zero bytes
      line_feed_lanes += ~(((x & kLow7) + kLow7) | x) >> 7 & kOnes;
    }
    continuations += lane_sum(continuation_lanes);
    line_feeds += lane_sum(line_feed_lanes);
  }
  for (; p < end; ++p) {
    continuations += base::is_utf8_continuation(*p);
    line_feeds += *p == '\n';
  }
  const std::size_t chars = static_cast<std::size_t>(end - begin) - continuations;
  if (line_feeds > 0) {
    const char* last = static_cast<const char*>(memrchr(begin, '\n', static_cast<std::size_t>(end - begin)));
    position.line_start =
        position.chars + chars - base::char_count(std::string_view(last + 1, end - last - 1));
  }
  position.chars += chars;
  position.line_feeds += line_feeds;
}

// The names of a large object, as references into JsonCheck::name_bytes.
struct NameIndex {
  struct Hash {
    const std::string* bytes;
    std::size_t operator()(NameRef name) const {
      return std::hash<std::string_view>()(std::string_view(bytes->data() + name.offset, name.length));
    }
  };
  struct Equal {
    const std::string* bytes;
    bool operator()(NameRef a, NameRef b) const {
      return a.length == b.length &&
             std::memcmp(bytes->data() + a.offset, bytes->data() + b.offset, a.length) == 0;
    }
  };
  using Set = std::unordered_set<NameRef, Hash, Equal>;
  Set names{0, Hash{nullptr}, Equal{nullptr}};
};

// One pass over [begin, end) of the text (a piece, or held-back bytes and
// the start of the next piece). Every step returns where the text goes on;
// `stop` ends the pass: at the end of the bytes, at a construct that waits
// for more text, at the fault, or at the end of an accepted text.
struct Run {
  JsonCheck& c;
  const char* begin;
  const char* end;
  bool last;  // nothing follows `end`: the text ends there
  bool stop = false;
  const char* keep_from = begin;  // kept text not copied yet (lifting)

  std::size_t offset_of(const char* p) const { return c.consumed + static_cast<std::size_t>(p - begin); }

  // Stops at `p` to wait for more text.
  const char* wait(const char* p) {
    stop = true;
    return p;
  }

  // Refuses the text with the reader's fault `name` at `at` (nullptr: a
  // fault without position).
  const char* refuse(const char* name, const char* at) {
    if (!at) {
      refuse_at(name, nullptr);
      return begin;
    }
    TextPosition position = c.position;
    if (c.text) {
      count(position, c.text->data(), c.text->data() + offset_of(at));
    } else {
      count(position, begin, at);
    }
    refuse_at(name, &position);
    return at;
  }

  // Refuses with the fault at the open string's opening quote.
  const char* refuse_at_string_start(const char* name, const char* p) {
    TextPosition position = c.string_position;
    if (c.text) {
      count(position, c.text->data(), c.text->data() + c.string_start);
    } else if (c.string_start >= c.consumed) {  // the quote lies in this pass
      position = c.position;
      count(position, begin, begin + (c.string_start - c.consumed));
    }
    refuse_at(name, &position);
    return p;
  }

  // Ends the check with the fault `name` at `position` (none: no position).
  void refuse_at(const char* name, const TextPosition* position) {
    stop = true;
    c.expect = Expect::Refused;
    c.fault = JsonFault{};
    c.fault.name = name;
    c.fault.has_position = position != nullptr;
    if (position) locate(*position);
  }

  void locate(const TextPosition& position) {
    c.fault.offset = position.chars;
    c.fault.line = position.line_feeds + 1;
    c.fault.column = position.chars - position.line_start + 1;
  }

  // Whether the construct at `p` can be decided on `size` bytes: they are
  // there, or nothing follows.
  bool have(const char* p, std::size_t size) const {
    return last || static_cast<std::size_t>(end - p) >= size;
  }

  const char* skip_blanks(const char* p) const {
    while (p < end && is_json_blank(*p)) ++p;
    return p;
  }

  // ---- Names ----

  // Whether the name just read (name_bytes from `start` on) repeats one of
  // the open object's names; records it when it does not. Names of a small
  // object are compared by their lengths and first eight bytes, which for
  // most names are all of them, and only then byte by byte.
  bool repeats(std::size_t start) {
    JsonCheck::Frame& frame = c.frames.back();
    const char* bytes = c.name_bytes.data() + start;
    const std::size_t length = c.name_bytes.size() - start;
    std::uint64_t head = 0;
    if (length >= 8) {
      std::memcpy(&head, bytes, 8);
    } else {
      for (std::size_t i = 0; i < length; ++i)
        head |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
    }
    const NameRef name{start, length, head};
    const std::size_t count = c.names.size() - frame.names_mark;
    if (!frame.index && count < kIndexedObjectSize) {
      for (std::size_t i = frame.names_mark; i < c.names.size(); ++i) {
        const NameRef& other = c.names[i];
        if (other.head == head && other.length == length &&
            (length <= 8 || std::memcmp(c.name_bytes.data() + other.offset + 8, bytes + 8, length - 8) == 0))
          return true;
      }
      c.names.push_back(name);
      return false;
    }
    if (!frame.index) {
      auto index = std::make_shared<NameIndex>();
      index->names =
          NameIndex::Set(count * 2, NameIndex::Hash{&c.name_bytes}, NameIndex::Equal{&c.name_bytes});
      index->names.insert(c.names.begin() + static_cast<std::ptrdiff_t>(frame.names_mark), c.names.end());
      frame.index = index;
    }
    c.names.push_back(name);
    return !static_cast<NameIndex*>(frame.index.get())->names.insert(name).second;
  }

  // The open string is complete, its closing quote consumed.
  void end_string() {
    if (!c.in_name) {
      if (c.lifted_element) c.lift->string_element(c.element);
      c.expect = Expect::After;
      return;
    }
    if (c.collecting) {
      if (c.lift && c.frames.size() == 1) {
        c.next_is_lifted = std::string_view(c.name_bytes).substr(c.name_start) == c.lift->name;
      }
      if (!c.repeated && repeats(c.name_start)) c.repeated = true;
      if (c.repeated) c.name_bytes.resize(c.name_start);
    }
    c.expect = Expect::Colon;
  }

  // ---- Containers ----

  const char* open(const char* p, bool object) {
    if (c.frames.size() >= static_cast<std::size_t>(kMaxJsonDepth))
      return refuse("JSON nested deeper than 1000 levels", nullptr);
    JsonCheck::Frame frame;
    frame.object = object;
    frame.lifted = !object && c.next_is_lifted;
    frame.names_mark = c.names.size();
    frame.bytes_mark = c.name_bytes.size();
    c.frames.push_back(std::move(frame));
    if (c.frames.back().lifted) {
      c.lift->kept.append(keep_from, static_cast<std::size_t>(p + 1 - keep_from));
      c.dropping = true;
      c.lift->count = 0;
      c.lift->lifted = true;
      if (c.lift->open) c.lift->open();
    }
    c.expect = object ? Expect::FirstMember : Expect::FirstElement;
    return p + 1;
  }

  const char* close(const char* p) {
    JsonCheck::Frame& frame = c.frames.back();
    if (frame.lifted) {
      keep_from = p;
      c.dropping = false;
    }
    if (frame.object) {
      c.names.resize(frame.names_mark);
      c.name_bytes.resize(frame.bytes_mark);
    }
    c.frames.pop_back();
    c.expect = Expect::After;
    return p + 1;
  }

  // ---- Values ----

  // The word `word` at `p`, whose first byte is known to match.
  const char* word(const char* p, std::string_view word) {
    const std::size_t available = std::min(word.size(), static_cast<std::size_t>(end - p));
    if (std::string_view(p, available) != word.substr(0, available)) return refuse("Expecting value", p);
    if (available < word.size()) return last ? refuse("Expecting value", p) : wait(p);
    c.expect = Expect::After;
    return p + word.size();
  }

  const char* start_string(const char* quote, bool name) {
    c.expect = Expect::String;
    c.in_name = name;
    c.string_start = offset_of(quote);
    if (name) {
      c.collecting = !c.repeated || (c.lift && c.frames.size() == 1);
      c.lifted_element = false;
      c.name_start = c.name_bytes.size();
    } else {
      c.lifted_element = c.lift && !c.frames.empty() && c.frames.back().lifted;
      c.collecting = c.lifted_element;
      c.element.clear();
    }
    return quote + 1;
  }

  // The first byte or bytes of the value at `p` (not a blank).
  const char* start_value(const char* p) {
    switch (*p) {
      case '{':
        return open(p, true);
      case '[':
        return open(p, false);
      case '"':
        return start_string(p, false);
      case 'n':
        return word(p, "null");
      case 't':
        return word(p, "true");
      case 'f':
        return word(p, "false");
      case 'N':
        return word(p, "NaN");
      case 'I':
        return word(p, "Infinity");
      case '-':
        if (!have(p, 2)) return wait(p);
        if (end - p >= 2 && base::is_digit(p[1])) {
          c.expect = Expect::Number;
          c.number = p[1] == '0' ? NumberPart::Zero : NumberPart::Integer;
          return p + 2;
        }
        if (end - p >= 2 && p[1] == 'I') return word(p, "-Infinity");
        return refuse("Expecting value", p);
      default:
        if (base::is_digit(*p)) {
          c.expect = Expect::Number;
          c.number = *p == '0' ? NumberPart::Zero : NumberPart::Integer;
          return p + 1;
        }
        if (offset_of(p) == 0 && static_cast<unsigned char>(*p) == 0xEF) {
          if (!have(p, 3)) return wait(p);
          if (end - p >= 3 && std::string_view(p, 3) == "\xEF\xBB\xBF")
            return refuse("Unexpected UTF-8 byte order mark", p);
        }
        return refuse("Expecting value", p);
    }
  }

  const char* value(const char* p) {
    const bool element_of_lift = c.lift && !c.frames.empty() && c.frames.back().lifted;
    const char* next = start_value(p);
    if (stop && next == p) return next;  // waiting, or refused
    if (element_of_lift) ++c.lift->count;
    if (c.next_is_lifted && *p != '[') {
      // The lifted name's last value is no array: no earlier array counts.
      c.lift->lifted = false;
      c.lift->count = 0;
    }
    c.next_is_lifted = false;
    return next;
  }

  // Continues the number at `p`.
  const char* number(const char* p) {
    while (true) {
      if (c.number != NumberPart::Zero) {
        while (p < end && base::is_digit(*p)) ++p;
      }
      if (p == end) {
        if (last)
          c.expect = Expect::After;
        else
          stop = true;
        return p;
      }
      if ((c.number == NumberPart::Zero || c.number == NumberPart::Integer) && *p == '.') {
        if (!have(p, 2)) return wait(p);
        if (end - p >= 2 && base::is_digit(p[1])) {
          c.number = NumberPart::Fraction;
          p += 2;
          continue;
        }
      } else if (c.number != NumberPart::Exponent && (*p == 'e' || *p == 'E')) {
        const char* digits = p + 1;
        if (digits < end && (*digits == '+' || *digits == '-')) ++digits;
        if (digits == end && !last) return wait(p);
        if (digits < end && base::is_digit(*digits)) {
          c.number = NumberPart::Exponent;
          p = digits + 1;
          continue;
        }
      }
      c.expect = Expect::After;
      return p;
    }
  }

  // Continues the open string at `p`.
  const char* string(const char* p) {
    std::string& into = c.in_name ? c.name_bytes : c.element;
    while (true) {
      const char* run = p;
      p = skip_plain(p, end);
      if (c.collecting) into.append(run, static_cast<std::size_t>(p - run));
      if (p == end) {
        if (!last) return wait(p);
        return refuse_at_string_start("Unterminated string starting at", p);
      }
      const unsigned char byte = static_cast<unsigned char>(*p);
      if (byte == '"') {
        end_string();
        return p + 1;
      }
      if (byte == '\\') {
        if (end - p < 2) return last ? refuse_at_string_start("Unterminated string starting at", p) : wait(p);
        const char kind = p[1];
        if (kind == 'u') {
          if (!have(p, 6)) return wait(p);
          if (end - p < 6 || read_hex4(p + 2) < 0) return refuse("Invalid \\uXXXX escape", p);
          if (!c.collecting) {
            p += 6;
            continue;
          }
          // A high surrogate pairs with an escaped low one right after it.
          const int unit = read_hex4(p + 2);
          if (unit >= 0xD800 && unit <= 0xDBFF && !have(p, 12)) return wait(p);
          p = append_unicode_escape(p, end, into);
          continue;
        }
        static constexpr std::string_view kEscapes = "\"\\/bfnrt";
        static constexpr std::string_view kMeanings = "\"\\/\b\f\n\r\t";
        const std::size_t which = kEscapes.find(kind);
        if (which == std::string_view::npos) return refuse("Invalid \\escape", p);
        if (c.collecting) into += kMeanings[which];
        p += 2;
        continue;
      }
      if (byte < 0x20) return refuse("Invalid control character at", p);
      const int length = base::utf8_sequence_length(reinterpret_cast<const unsigned char*>(p),
                                                    reinterpret_cast<const unsigned char*>(end));
      if (length <= 0) return !last && end - p < 4 ? wait(p) : refuse("Invalid UTF-8 byte at", p);
      if (c.collecting) into.append(p, static_cast<std::size_t>(length));
      p += length;
    }
  }

  // After a value: blanks, then a comma, the closing bracket, or the end.
  const char* after(const char* p) {
    p = skip_blanks(p);
    if (p == end) {
      if (last && !c.frames.empty()) return refuse("Expecting ',' delimiter", p);
      stop = true;
      return p;
    }
    if (c.frames.empty()) return refuse("Extra data", p);
    const bool object = c.frames.back().object;
    if (*p == (object ? '}' : ']')) return close(p);
    if (*p != ',') return refuse("Expecting ',' delimiter", p);
    c.expect = object ? Expect::Name : Expect::Value;
    return p + 1;
  }

  // Expects a member name at `p`: blanks, then its quote (or, first in the
  // object, the closing brace).
  const char* name(const char* p) {
    p = skip_blanks(p);
    if (p == end) return last ? refuse("Expecting property name enclosed in double quotes", p) : wait(p);
    if (c.expect == Expect::FirstMember && *p == '}') return close(p);
    if (*p != '"') return refuse("Expecting property name enclosed in double quotes", p);
    return start_string(p, true);
  }

  const char* colon(const char* p) {
    p = skip_blanks(p);
    if (p == end) return last ? refuse("Expecting ':' delimiter", p) : wait(p);
    if (*p != ':') return refuse("Expecting ':' delimiter", p);
    c.expect = Expect::Value;
    return p + 1;
  }

  // Expects a value at `p`: blanks, then the value (or, first in the
  // array, the closing bracket).
  const char* element(const char* p) {
    p = skip_blanks(p);
    if (p == end) return last ? refuse("Expecting value", p) : wait(p);
    if (c.expect == Expect::FirstElement && *p == ']') return close(p);
    return value(p);
  }

  // Whether the pass goes on with the check waiting for `expected`.
  bool next_is(Expect expected) const { return !stop && c.expect == expected; }

  // Works through the pass; returns the bytes consumed. Each round follows
  // the usual course of a member or an element (name, colon, value, what
  // comes after) as far as it goes, each step taken when the pass goes on
  // and the check waits for just that step, as the next round would; the
  // step to take is so looked up once a round rather than once a step.
  std::size_t go() {
    const char* p = begin;
    while (!stop) {
      switch (c.expect) {
        case Expect::Value:
        case Expect::FirstElement:
          p = element(p);
          if (next_is(Expect::String)) p = string(p);
          if (next_is(Expect::After)) p = after(p);
          break;
        case Expect::FirstMember:
        case Expect::Name:
          p = name(p);
          if (next_is(Expect::String)) p = string(p);
          if (next_is(Expect::Colon)) p = colon(p);
          if (next_is(Expect::Value)) p = element(p);
          if (next_is(Expect::String)) p = string(p);
          if (next_is(Expect::After)) p = after(p);
          break;
        case Expect::Colon:
          p = colon(p);
          break;
        case Expect::String:
          p = string(p);
          if (next_is(Expect::After)) p = after(p);
          break;
        case Expect::Number:
          p = number(p);
          if (next_is(Expect::After)) p = after(p);
          break;
        case Expect::After:
          p = after(p);
          break;
        case Expect::Refused:
          stop = true;
          break;
      }
    }
    return static_cast<std::size_t>(p - begin);
  }
};

// Runs a pass over [begin, end) and counts what it consumed; the bytes it
// leaves are held back by the caller.
std::size_t run(JsonCheck& c, const char* begin, const char* end, bool last) {
  Run pass{c, begin, end, last};
  const std::size_t used = pass.go();
  if (c.expect == Expect::Refused) return used;
  if (c.lift && !c.dropping)
    c.lift->kept.append(pass.keep_from, static_cast<std::size_t>(begin + used - pass.keep_from));
  if (!c.text) {
    // A string that outlives this pass keeps the position of its quote.
    if (c.expect == Expect::String && c.string_start >= c.consumed) {
      c.string_position = c.position;
      count(c.string_position, begin, begin + (c.string_start - c.consumed));
    }
    count(c.position, begin, begin + used);
  }
  c.consumed += used;
  return used;
}

}  // namespace

void check_piece(JsonCheck& c, std::string_view piece) {
  const char* p = piece.data();
  const char* end = p + piece.size();
  // Finish a held-back construct with the start of this piece.
  while (c.held_size > 0 && p < end && c.expect != Expect::Refused) {
    char buffer[2 * kLookahead];
    const std::size_t taken = std::min(static_cast<std::size_t>(end - p), kLookahead);
    std::memcpy(buffer, c.held, c.held_size);
    std::memcpy(buffer + c.held_size, p, taken);
    const std::size_t size = c.held_size + taken;
    const std::size_t used = run(c, buffer, buffer + size, false);
    if (used >= c.held_size) {
      p += used - c.held_size;
      c.held_size = 0;
    } else {
      std::memmove(c.held, buffer + used, size - used);
      c.held_size = size - used;
      p += taken;
    }
  }
  if (c.expect == Expect::Refused || p == end) return;
  const std::size_t used = run(c, p, end, false);
  if (c.expect == Expect::Refused) return;
  c.held_size = static_cast<std::size_t>(end - p) - used;
  std::memcpy(c.held, p + used, c.held_size);
}

TextShape finish_check(JsonCheck& c) {
  if (c.expect != Expect::Refused) {
    char buffer[2 * kLookahead];
    std::memcpy(buffer, c.held, c.held_size);
    run(c, buffer, buffer + c.held_size, true);
    c.held_size = 0;
  }
  if (c.expect == Expect::Refused) return TextShape::Refused;
  return c.repeated ? TextShape::Repeated : TextShape::Plain;
}

TextShape check_json_text(std::string_view text, JsonFault& fault) {
  JsonCheck check;
  check_piece(check, text);
  const TextShape shape = finish_check(check);
  if (shape == TextShape::Refused) fault = check.fault;
  return shape;
}

TextShape check_json_text(std::string_view text) {
  JsonFault fault;
  return check_json_text(text, fault);
}

}  // namespace vestrimo::server
