// The JSON reader: a recursive-descent parser over UTF-8 text that builds the
// value tree in one pass, with a nesting limit that keeps the stack bounded.
#include "server/json_reader.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "base/failure.h"
#include "base/text.h"
#include "base/utf8.h"
#include "server/json_scan.h"

namespace vestrimo::server {

namespace {

// Why the reader stops: the fault's name and the byte where it lies
// (nullptr for a fault without position).
struct Refusal {
  const char* name;
  const char* at;
};

// The state of one read. The two scratch stacks hold the elements and
// members of every open container; a container moves its own range into an
// exactly sized vector when it closes.
struct ReadState {
  const char* begin;
  const char* p;
  const char* end;
  std::vector<Json> elements;
  std::vector<JsonMember> members;
};

[[noreturn]] void refuse(const char* name, const char* at) {
  throw Refusal{name, at};
}

void skip_blanks(ReadState& s) {
  while (s.p < s.end && is_json_blank(*s.p)) ++s.p;
}

bool starts_with(const ReadState& s, std::string_view word) {
  return static_cast<std::size_t>(s.end - s.p) >= word.size() && std::string_view(s.p, word.size()) == word;
}

// Reads one escape at s.p (the backslash) and appends what it stands for.
void read_escape(ReadState& s, const char* quote, std::string& out) {
  const char* backslash = s.p;
  if (s.end - s.p < 2) refuse("Unterminated string starting at", quote);
  char kind = s.p[1];
  switch (kind) {
    case '"':
      out += '"';
      break;
    case '\\':
      out += '\\';
      break;
    case '/':
      out += '/';
      break;
    case 'b':
      out += '\b';
      break;
    case 'f':
      out += '\f';
      break;
    case 'n':
      out += '\n';
      break;
    case 'r':
      out += '\r';
      break;
    case 't':
      out += '\t';
      break;
    case 'u':
      if (s.end - s.p < 6 || read_hex4(s.p + 2) < 0) refuse("Invalid \\uXXXX escape", backslash);
      s.p = append_unicode_escape(s.p, s.end, out);
      return;
    default:
      refuse("Invalid \\escape", backslash);
  }
  s.p += 2;
}

// The number of bytes from `p` to the next unescaped quote (or the end).
std::size_t raw_length(const char* p, const char* end) {
  const char* q = p;
  while (q < end && *q != '"') q += *q == '\\' ? 2 : 1;
  return static_cast<std::size_t>(std::min(q, end) - p);
}

// Reads the string whose opening quote is at s.p.
std::string read_string(ReadState& s) {
  const char* quote = s.p;
  ++s.p;
  // Fast path: a run of plain ASCII ended by the closing quote.
  const char* run = s.p;
  s.p = skip_plain(s.p, s.end);
  if (s.p < s.end && *s.p == '"') {
    ++s.p;
    return std::string(run, s.p - 1);
  }
  // Slow path: the bytes up to the closing quote bound the decoded length,
  // so one allocation of that size holds the whole text.
  std::string out;
  out.reserve(static_cast<std::size_t>(s.p - run) + raw_length(s.p, s.end));
  out.append(run, s.p);
  while (true) {
    if (s.p >= s.end) refuse("Unterminated string starting at", quote);
    unsigned char c = static_cast<unsigned char>(*s.p);
    if (c == '"') {
      ++s.p;
      return out;
    }
    if (c == '\\') {
      read_escape(s, quote, out);
    } else if (c < 0x20) {
      refuse("Invalid control character at", s.p);
    } else if (c >= 0x80) {
      const int length = base::utf8_sequence_length(reinterpret_cast<const unsigned char*>(s.p),
                                                    reinterpret_cast<const unsigned char*>(s.end));
      if (length <= 0) refuse("Invalid UTF-8 byte at", s.p);
      out.append(s.p, length);
      s.p += length;
    } else {
      run = s.p;
      s.p = skip_plain(s.p, s.end);
      out.append(run, s.p);
    }
  }
}

// Reads the number at s.p: an exact integer without fraction or exponent,
// otherwise a double (infinity beyond the range, zero below it).
Json read_number(ReadState& s) {
  const char* start = s.p;
  if (*s.p == '-') ++s.p;
  if (s.p < s.end && *s.p == '0') {
    ++s.p;
  } else if (s.p < s.end && base::is_digit(*s.p)) {
    while (s.p < s.end && base::is_digit(*s.p)) ++s.p;
  } else {
    refuse("Expecting value", start);
  }
  bool integral = true;
  if (s.end - s.p >= 2 && *s.p == '.' && base::is_digit(s.p[1])) {
    integral = false;
    s.p += 2;
    while (s.p < s.end && base::is_digit(*s.p)) ++s.p;
  }
  if (s.p < s.end && (*s.p == 'e' || *s.p == 'E')) {
    const char* digits = s.p + 1;
    if (digits < s.end && (*digits == '+' || *digits == '-')) ++digits;
    if (digits < s.end && base::is_digit(*digits)) {
      integral = false;
      s.p = digits;
      while (s.p < s.end && base::is_digit(*s.p)) ++s.p;
    }
  }
  std::string_view text(start, static_cast<std::size_t>(s.p - start));
  if (integral) {
    if (text == "-0") return JsonInteger{"0"};
    return JsonInteger{std::string(text)};
  }
  return number_text_value(text);
}

Json read_value(ReadState& s, int depth);

// Keeps the last value of each repeated member name at the place where the
// name first occurred, then drops the later duplicates.
void merge_repeated_names(JsonObject& object) {
  std::vector<bool> dropped;
  auto drop = [&](std::size_t i) {
    if (dropped.empty()) dropped.resize(object.size());
    dropped[i] = true;
  };
  if (object.size() <= kIndexedObjectSize) {
    for (std::size_t i = 1; i < object.size(); ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (object[j].name == object[i].name) {
          object[j].value = std::move(object[i].value);
          drop(i);
          break;
        }
      }
    }
  } else {
    std::unordered_map<std::string_view, std::size_t> first_place;
    first_place.reserve(object.size());
    for (std::size_t i = 0; i < object.size(); ++i) {
      auto [it, inserted] = first_place.try_emplace(object[i].name, i);
      if (!inserted) {
        object[it->second].value = std::move(object[i].value);
        drop(i);
      }
    }
  }
  if (dropped.empty()) return;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < object.size(); ++i) {
    if (!dropped[i]) {
      if (kept != i) object[kept] = std::move(object[i]);
      ++kept;
    }
  }
  object.resize(kept);
}

Json read_object(ReadState& s, int depth) {
  if (depth >= kMaxJsonDepth) refuse("JSON nested deeper than 1000 levels", nullptr);
  ++s.p;  // the opening brace
  skip_blanks(s);
  if (s.p < s.end && *s.p == '}') {
    ++s.p;
    return JsonObject{};
  }
  std::size_t mark = s.members.size();
  while (true) {
    if (s.p >= s.end || *s.p != '"') refuse("Expecting property name enclosed in double quotes", s.p);
    std::string name = read_string(s);
    skip_blanks(s);
    if (s.p >= s.end || *s.p != ':') refuse("Expecting ':' delimiter", s.p);
    ++s.p;
    s.members.emplace_back(JsonMember{std::move(name), read_value(s, depth + 1)});
    skip_blanks(s);
    if (s.p < s.end && *s.p == '}') break;
    if (s.p >= s.end || *s.p != ',') refuse("Expecting ',' delimiter", s.p);
    ++s.p;
    skip_blanks(s);
  }
  ++s.p;  // the closing brace
  JsonObject object(std::make_move_iterator(s.members.begin() + static_cast<std::ptrdiff_t>(mark)),
                    std::make_move_iterator(s.members.end()));
  s.members.resize(mark);
  merge_repeated_names(object);
  return object;
}

Json read_array(ReadState& s, int depth) {
  if (depth >= kMaxJsonDepth) refuse("JSON nested deeper than 1000 levels", nullptr);
  ++s.p;  // the opening bracket
  skip_blanks(s);
  if (s.p < s.end && *s.p == ']') {
    ++s.p;
    return JsonArray{};
  }
  std::size_t mark = s.elements.size();
  while (true) {
    s.elements.push_back(read_value(s, depth + 1));
    skip_blanks(s);
    if (s.p < s.end && *s.p == ']') break;
    if (s.p >= s.end || *s.p != ',') refuse("Expecting ',' delimiter", s.p);
    ++s.p;
  }
  ++s.p;  // the closing bracket
  JsonArray array(std::make_move_iterator(s.elements.begin() + static_cast<std::ptrdiff_t>(mark)),
                  std::make_move_iterator(s.elements.end()));
  s.elements.resize(mark);
  return array;
}

// Reads the value that starts after any blanks at s.p. `depth` counts the
// containers around it.
Json read_value(ReadState& s, int depth) {
  skip_blanks(s);
  if (s.p >= s.end) refuse("Expecting value", s.p);
  switch (*s.p) {
    case '{':
      return read_object(s, depth);
    case '[':
      return read_array(s, depth);
    case '"':
      return read_string(s);
    case 'n':
      if (starts_with(s, "null")) return s.p += 4, Json(nullptr);
      break;
    case 't':
      if (starts_with(s, "true")) return s.p += 4, Json(true);
      break;
    case 'f':
      if (starts_with(s, "false")) return s.p += 5, Json(false);
      break;
    case 'N':
      if (starts_with(s, "NaN")) return s.p += 3, Json(std::numeric_limits<double>::quiet_NaN());
      break;
    case 'I':
      if (starts_with(s, "Infinity")) return s.p += 8, Json(std::numeric_limits<double>::infinity());
      break;
    case '-':
      if (starts_with(s, "-Infinity")) return s.p += 9, Json(-std::numeric_limits<double>::infinity());
      return read_number(s);
    default:
      if (base::is_digit(*s.p)) return read_number(s);
  }
  if (s.p == s.begin && starts_with(s, "\xEF\xBB\xBF")) refuse("Unexpected UTF-8 byte order mark", s.p);
  refuse("Expecting value", s.p);
}

// Fills the position of a fault at `at`: characters are counted as the
// UTF-8 lead bytes before it (the text before a fault is always valid UTF-8).
void locate(JsonFault& fault, const char* begin, const char* at) {
  std::size_t offset = 0;
  std::size_t line = 1;
  std::size_t line_start = 0;  // offset of the first character of the line
  for (const char* p = begin; p < at; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (base::is_utf8_continuation(*p)) continue;
    ++offset;
    if (c == '\n') {
      ++line;
      line_start = offset;
    }
  }
  fault.has_position = true;
  fault.offset = offset;
  fault.line = line;
  fault.column = offset - line_start + 1;
}

}  // namespace

std::string describe(const JsonFault& fault) {
  if (!fault.has_position) return fault.name;
  return fault.name + ": line " + std::to_string(fault.line) + " column " + std::to_string(fault.column) +
         " (char " + std::to_string(fault.offset) + ")";
}

bool read_json(std::string_view text, Json& out, JsonFault& fault) {
  ReadState s{text.data(), text.data(), text.data() + text.size(), {}, {}};
  try {
    Json value = read_value(s, 0);
    skip_blanks(s);
    if (s.p != s.end) refuse("Extra data", s.p);
    out = std::move(value);
    return true;
  } catch (const Refusal& refusal) {
    fault = JsonFault{};
    fault.name = refusal.name;
    if (refusal.at) {
      locate(fault, s.begin, refusal.at);
    } else {
      fault.has_position = false;
    }
    return false;
  }
}

Json read_json_or_fail(std::string_view text, std::string_view what) {
  Json value;
  JsonFault fault;
  if (!read_json(text, value, fault)) base::fail(std::string(what) + ": " + describe(fault));
  return value;
}

}  // namespace vestrimo::server
