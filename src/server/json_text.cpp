// Re-printing JSON text in place, for texts that the check found Plain.
#include "server/json_text.h"

#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "base/failure.h"
#include "base/output_buffer.h"
#include "base/text.h"
#include "base/utf8.h"
#include "server/json_printer.h"
#include "server/json_reader.h"
#include "server/json_scan.h"

namespace vestrimo::server {

namespace {

const char* skip_blanks(const char* p, const char* end) {
  while (p < end && is_json_blank(*p)) ++p;
  return p;
}

// Passes over a separator (':' or ',', at `p`) and the blanks around it, the
// usual single blank after it first.
const char* skip_separator(const char* p, const char* end) {
  if (p[1] == ' ' && !is_json_blank(p[2])) return p + 2;
  return skip_blanks(p + 1, end);
}

bool starts_with(const char* p, const char* end, std::string_view word) {
  return static_cast<std::size_t>(end - p) >= word.size() && std::string_view(p, word.size()) == word;
}

// Reads the escape at `p` (the backslash) of a checked text, appends what it
// stands for as the reader does, and returns the byte after it.
const char* decode_escape(const char* p, const char* end, std::string& out) {
  switch (p[1]) {
    case 'b':
      out += '\b';
      return p + 2;
    case 'f':
      out += '\f';
      return p + 2;
    case 'n':
      out += '\n';
      return p + 2;
    case 'r':
      out += '\r';
      return p + 2;
    case 't':
      out += '\t';
      return p + 2;
    case 'u':
      return append_unicode_escape(p, end, out);
    default:  // '"', '\\', '/'
      out += p[1];
      return p + 2;
  }
}

// ---- Numbers ----

// The end of the number at `p` as the reader reads it (a '.' or an 'e'
// without digits after it is left over), and whether it is integral.
const char* scan_number(const char* p, const char* end, bool& integral) {
  integral = true;
  if (p < end && *p == '-') ++p;
  if (p < end && *p == '0') {
    ++p;
  } else if (p < end && base::is_digit(*p)) {
    while (p < end && base::is_digit(*p)) ++p;
  } else {
    return nullptr;
  }
  if (end - p >= 2 && *p == '.' && base::is_digit(p[1])) {
    integral = false;
    p += 2;
    while (p < end && base::is_digit(*p)) ++p;
  }
  if (p < end && (*p == 'e' || *p == 'E')) {
    const char* digits = p + 1;
    if (digits < end && (*digits == '+' || *digits == '-')) ++digits;
    if (digits < end && base::is_digit(*digits)) {
      integral = false;
      p = digits;
      while (p < end && base::is_digit(*p)) ++p;
    }
  }
  return p;
}

// ---- Printing ----

// The printed form mostly repeats its text byte for byte. The printer keeps
// the run of text bytes that print as they stand, from `run` up to where it
// has read, and writes that run in one piece whenever something must be
// written otherwise (a blank dropped, an escape changed, a number
// rewritten).
struct Printer {
  const char* p;
  const char* end;
  const char* run;
  base::OutputBuffer& out;
};

// Writes the run up to `upto`, then `with`, and starts the next run at
// `next`.
void replace(Printer& printer, const char* upto, std::string_view with, const char* next) {
  printer.out.text.append(printer.run, static_cast<std::size_t>(upto - printer.run));
  printer.out.text += with;
  printer.run = next;
}

// Hands the run read so far to the stream, without copying it, once the
// output waiting has grown large.
void maybe_write(Printer& printer) {
  if (!printer.out.stream) return;
  const auto run = static_cast<std::size_t>(printer.p - printer.run);
  if (printer.out.text.size() + run < base::OutputBuffer::kSpillSize) return;
  printer.out.write_through(std::string_view(printer.run, run));
  printer.run = printer.p;
}

// Leaves out the blanks at the current place.
void drop_blanks(Printer& printer) {
  if (printer.p < printer.end && is_json_blank(*printer.p)) {
    const char* after = skip_blanks(printer.p, printer.end);
    replace(printer, printer.p, {}, after);
    printer.p = after;
  }
}

// At a separator (a ':' or ',' with any blanks around it): passes over it and
// the blanks after it, so that it prints as the separator and one blank.
void print_separator(Printer& printer, std::string_view printed) {
  const char* p = printer.p;
  const char* next = skip_separator(p, printer.end);
  if (next != p + 2 || p[1] != ' ') replace(printer, p, printed, next);
  printer.p = next;
}

bool is_lower_hex(const char* p) {
  for (int i = 0; i < 4; ++i) {
    if (p[i] >= 'A' && p[i] <= 'F') return false;
  }
  return true;
}

// Whether the \uXXXX escape at `p` prints as it stands: the printed form
// writes every character outside U+0020..U+007E that has no short escape as
// \u and four lower-case digits, a surrogate pair as its two escapes.
bool escape_prints_as_is(const char* p) {
  const int unit = read_hex4(p + 2);
  if (unit >= 0x20 && unit <= 0x7E) return false;
  if (unit == '\b' || unit == '\t' || unit == '\n' || unit == '\f' || unit == '\r') return false;
  return is_lower_hex(p + 2);
}

void print_string(Printer& printer) {
  const char* p = printer.p + 1;
  const char* end = printer.end;
  std::string scratch;
  while (true) {
    p = skip_printable(p, end);
    const unsigned char byte = static_cast<unsigned char>(*p);
    if (byte == '"') break;
    if (byte == 0x7F) {  // DEL prints as an escape
      replace(printer, p, "\\u007f", p + 1);
      ++p;
      continue;
    }
    if (byte == '\\') {
      const char kind = p[1];
      if (kind == 'u' ? escape_prints_as_is(p) : kind != '/') {
        p += kind == 'u' ? 6 : 2;
        continue;
      }
      scratch.clear();
      const char* next = decode_escape(p, end, scratch);
      replace(printer, p, {}, next);
      append_escaped(scratch, printer.out.text);
      p = next;
    } else {
      // Beyond ASCII; the text is checked, so the sequence is well-formed.
      const auto length = static_cast<std::size_t>(base::utf8_sequence_length(
          reinterpret_cast<const unsigned char*>(p), reinterpret_cast<const unsigned char*>(end)));
      replace(printer, p, {}, p + length);
      append_escaped(std::string_view(p, length), printer.out.text);
      p += length;
    }
  }
  printer.p = p + 1;
}

// Where the printed form of a decimal number without an exponent ends, when
// it is a beginning of the number's own text: with at most 15 significant
// digits and its first one between 10^-4 and 10^15, the double that the
// number reads as prints as the same digits, its fraction's trailing zeros
// dropped (one zero kept after the point). Nothing when that does not hold.
const char* decimal_print_end(const char* start, const char* end) {
  const char* p = start + (*start == '-');
  const char* point = static_cast<const char*>(std::memchr(p, '.', static_cast<std::size_t>(end - p)));
  if (!point) return nullptr;
  const char* first = p;  // the first significant digit
  while (first < end && (*first == '0' || *first == '.')) ++first;
  if (first == end) return point + 2;  // zero
  const char* last = end - 1;          // the last significant digit
  while (*last == '0') --last;
  const std::ptrdiff_t digits = last - first + 1 - (first < point && point < last);
  const std::ptrdiff_t exponent = first < point ? point - first - 1 : point - first;
  if (digits > 15 || exponent < -4 || exponent > 15) return nullptr;
  return last < point + 1 ? point + 2 : last + 1;
}

void print_number(Printer& printer) {
  bool integral = true;
  const char* start = printer.p;
  const char* end = scan_number(start, printer.end, integral);
  printer.p = end;
  if (integral) {
    if (end - start == 2 && start[0] == '-' && start[1] == '0') replace(printer, start, "0", end);
    return;
  }
  const bool has_exponent = std::memchr(start, 'e', static_cast<std::size_t>(end - start)) ||
                            std::memchr(start, 'E', static_cast<std::size_t>(end - start));
  if (const char* printed_end = has_exponent ? nullptr : decimal_print_end(start, end)) {
    if (printed_end != end) replace(printer, printed_end, {}, end);
    return;
  }
  replace(printer, start, {}, end);
  append_double(number_text_value(std::string_view(start, static_cast<std::size_t>(end - start))),
                printer.out.text);
}

void print_value(Printer& printer) {
  switch (*printer.p) {
    case '{':
      ++printer.p;
      drop_blanks(printer);
      if (*printer.p == '}') {
        ++printer.p;
        return;
      }
      while (true) {
        print_string(printer);
        drop_blanks(printer);
        print_separator(printer, ": ");
        print_value(printer);
        maybe_write(printer);
        drop_blanks(printer);
        if (*printer.p == '}') break;
        print_separator(printer, ", ");
      }
      ++printer.p;
      return;
    case '[':
      ++printer.p;
      drop_blanks(printer);
      if (*printer.p == ']') {
        ++printer.p;
        return;
      }
      while (true) {
        print_value(printer);
        maybe_write(printer);
        drop_blanks(printer);
        if (*printer.p == ']') break;
        print_separator(printer, ", ");
      }
      ++printer.p;
      return;
    case '"':
      print_string(printer);
      return;
    case 'n':
    case 't':
      printer.p += 4;
      return;
    case 'f':
      printer.p += 5;
      return;
    case 'N':
      printer.p += 3;
      return;
    case 'I':
      printer.p += 8;
      return;
    default:
      if (starts_with(printer.p, printer.end, "-Infinity")) {
        printer.p += 9;
      } else {
        print_number(printer);
      }
  }
}

// Prints the one value of a Plain text into `out`, without the blanks
// around it.
void print_text(std::string_view text, base::OutputBuffer& out) {
  const char* begin = skip_blanks(text.data(), text.data() + text.size());
  Printer printer{begin, text.data() + text.size(), begin, out};
  print_value(printer);
  replace(printer, printer.p, {}, printer.p);
}

// ---- Spans ----

// Bytes that end a number or a word (null, true, NaN...) in a checked text.
constexpr std::array<bool, 256> kEndsScalar = [] {
  std::array<bool, 256> ends{};
  for (char c : {',', '}', ']', ' ', '\t', '\n', '\r'}) ends[static_cast<unsigned char>(c)] = true;
  return ends;
}();

// The first quotation mark or backslash at or after `p` of a checked text,
// which has one ahead. Sixteen bytes at a time where SSE2 is there, then
// eight; in a checked string nothing else can end it.
const char* find_quote_or_backslash(const char* p, const char* end) {
#ifdef __SSE2__
  const __m128i quotes = _mm_set1_epi8('"');
  const __m128i backslashes = _mm_set1_epi8('\\');
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned found = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, quotes), _mm_cmpeq_epi8(bytes, backslashes))));
    if (found != 0) return p + std::countr_zero(found);
    p += 16;
  }
#endif
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    const std::uint64_t quote = word ^ (kOnes * '"');
    const std::uint64_t backslash = word ^ (kOnes * '\\');
    // The lowest byte marked is exact, which is all that is used.
    const std::uint64_t found = ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash);
    if (found & kHigh) return p + (std::countr_zero(found & kHigh) >> 3);
    p += 8;
  }
  while (*p != '"' && *p != '\\') ++p;
  return p;
}

// Bytes that open or close a string, an object or an array.
constexpr std::array<bool, 256> kStructural = [] {
  std::array<bool, 256> structural{};
  for (char c : {'"', '{', '[', '}', ']'}) structural[static_cast<unsigned char>(c)] = true;
  return structural;
}();

// The byte after the string whose opening quote is at `p` in a checked
// text; sets `escaped` when the string holds an escape.
const char* skip_string(const char* p, const char* end, bool& escaped) {
  ++p;
  while (true) {
    p = find_quote_or_backslash(p, end);
    if (*p == '"') return p + 1;
    escaped = true;
    p += 2;
  }
}

const char* skip_string(const char* p, const char* end) {
  bool escaped = false;
  return skip_string(p, end, escaped);
}

// The byte after the value that starts at `p` in a checked text.
const char* skip_value(const char* p, const char* end) {
  if (*p == '"') return skip_string(p, end);
  if (*p == '{' || *p == '[') {
    std::size_t open = 0;
    while (true) {
      while (!kStructural[static_cast<unsigned char>(*p)]) ++p;
      const char c = *p;
      if (c == '"') {
        p = skip_string(p, end);
        continue;
      }
      if (c == '{' || c == '[') ++open;
      if ((c == '}' || c == ']') && --open == 0) return p + 1;
      ++p;
    }
  }
  while (p < end && !kEndsScalar[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

}  // namespace

void reprint_json_text(std::string_view text, std::string& out) {
  base::OutputBuffer buffer(nullptr);
  buffer.text.swap(out);
  print_text(text, buffer);
  buffer.text.swap(out);
}

void stream_json_text(std::string_view text, std::FILE* stream) {
  base::OutputBuffer out(stream);
  print_text(text, out);
  out.flush();
}

void write_json_text(std::string_view text, std::string_view what, std::FILE* stream) {
  write_json_text(text, check_json_text(text), what, stream);
}

void write_json_text(std::string_view text, TextShape shape, std::string_view what, std::FILE* stream) {
  if (shape == TextShape::Plain) {
    base::OutputBuffer out(stream);
    print_text(text, out);
    out.text += '\n';
    out.flush();
    return;
  }
  // Repeated names, or a fault for the reader to name.
  write_json(read_json_or_fail(text, what), stream);
}

bool open_object(std::string_view text, MemberCursor& cursor) {
  const char* end = text.data() + text.size();
  const char* p = skip_blanks(text.data(), end);
  if (p >= end || *p != '{') return false;
  p = skip_blanks(p + 1, end);
  const bool empty = *p == '}';
  cursor = MemberCursor{empty ? p + 1 : p, end, empty};
  return true;
}

bool next_member(MemberCursor& cursor, RawMember& member) {
  if (cursor.done) return false;
  const char* p = cursor.p;
  const char* end = cursor.end;
  member.name_escaped = false;
  const char* name_end = skip_string(p, end, member.name_escaped);
  member.name = std::string_view(p + 1, static_cast<std::size_t>(name_end - p - 2));
  p = skip_separator(skip_blanks(name_end, end), end);  // the colon
  member.value_escaped = false;
  const char* value_end = *p == '"' ? skip_string(p, end, member.value_escaped) : skip_value(p, end);
  member.value = std::string_view(p, static_cast<std::size_t>(value_end - p));
  p = skip_blanks(value_end, end);
  cursor.done = *p == '}';
  cursor.p = cursor.done ? p + 1 : skip_separator(p, end);  // the comma
  return true;
}

bool open_array(std::string_view text, ElementCursor& cursor) {
  const char* end = text.data() + text.size();
  const char* p = skip_blanks(text.data(), end);
  if (p >= end || *p != '[') return false;
  p = skip_blanks(p + 1, end);
  cursor = ElementCursor{p, end, *p == ']'};
  return true;
}

bool next_element(ElementCursor& cursor, std::string_view& element) {
  if (cursor.done) return false;
  const char* after = skip_value(cursor.p, cursor.end);
  element = std::string_view(cursor.p, static_cast<std::size_t>(after - cursor.p));
  pass_element(cursor, after);
  return true;
}

void pass_element(ElementCursor& cursor, const char* after) {
  const char* p = skip_blanks(after, cursor.end);
  cursor.done = *p == ']';
  cursor.p = cursor.done ? p : skip_separator(p, cursor.end);  // the comma
}

std::string_view string_content(std::string_view inner, std::string& scratch) {
  if (!std::memchr(inner.data(), '\\', inner.size())) return inner;
  scratch.clear();
  const char* end = inner.data() + inner.size();
  for (const char* q = inner.data(); q < end;) {
    const char* escape = static_cast<const char*>(std::memchr(q, '\\', static_cast<std::size_t>(end - q)));
    if (!escape) escape = end;
    scratch.append(q, static_cast<std::size_t>(escape - q));
    q = escape < end ? decode_escape(escape, end, scratch) : end;
  }
  return scratch;
}

std::vector<MemberSpan> object_member_spans(std::string_view text) {
  std::vector<MemberSpan> members;
  MemberCursor cursor;
  if (!open_object(text, cursor)) return members;
  RawMember member;
  std::string scratch;
  while (next_member(cursor, member)) {
    members.push_back({std::string(string_content(member.name, scratch)), member.value});
  }
  return members;
}

std::vector<std::string_view> array_element_spans(std::string_view text) {
  std::vector<std::string_view> elements;
  ElementCursor cursor;
  if (!open_array(text, cursor)) return elements;
  std::string_view element;
  while (next_element(cursor, element)) elements.push_back(element);
  return elements;
}

}  // namespace vestrimo::server
