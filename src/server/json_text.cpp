// Re-printing JSON text in place, for texts that the check found Plain.
#include "server/json_text.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "base/failure.h"
#include "base/text.h"
#include "base/utf8.h"
#include "server/json_printer.h"
#include "server/json_reader.h"
#include "server/json_scan.h"

namespace vestrimo::server {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

const char* skip_blanks(const char* p, const char* end) {
  while (p < end && is_json_blank(*p)) ++p;
  return p;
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

// Where printed text goes: `out`, handed on to `stream` (when there is one)
// whenever it has grown past a chunk.
struct Printer {
  const char* p;
  const char* end;
  std::string& out;
  std::FILE* stream;
};

void write_pending(Printer& printer) {
  if (printer.out.empty()) return;
  if (std::fwrite(printer.out.data(), 1, printer.out.size(), printer.stream) != printer.out.size()) {
    base::fail(std::string("cannot write the output: ") + std::strerror(errno));
  }
  printer.out.clear();
}

void maybe_write(Printer& printer) {
  if (printer.stream && printer.out.size() >= kChunk) write_pending(printer);
}

void print_string(Printer& printer) {
  std::string& out = printer.out;
  const char* p = printer.p + 1;
  const char* end = printer.end;
  out += '"';
  std::string scratch;
  while (true) {
    // Plain ASCII runs are copied as they are; other characters take the
    // printed form's escapes.
    const char* run = p;
    p = skip_plain(p, end);
    std::string_view plain(run, static_cast<std::size_t>(p - run));
    if (plain.find('\x7F') == std::string_view::npos) {
      out += plain;
    } else {
      append_escaped(plain, out);  // DEL is written as an escape
    }
    unsigned char byte = static_cast<unsigned char>(*p);
    if (byte == '"') break;
    if (byte == '\\') {
      scratch.clear();
      p = decode_escape(p, end, scratch);
      append_escaped(scratch, out);
    } else {
      // The text is checked: the sequence is well-formed.
      const auto length = static_cast<std::size_t>(base::utf8_sequence_length(
          reinterpret_cast<const unsigned char*>(p), reinterpret_cast<const unsigned char*>(end)));
      append_escaped(std::string_view(p, length), out);
      p += length;
    }
  }
  out += '"';
  printer.p = p + 1;
}

void print_value(Printer& printer);

void print_number(Printer& printer) {
  bool integral = true;
  const char* start = printer.p;
  printer.p = scan_number(start, printer.end, integral);
  std::string_view text(start, static_cast<std::size_t>(printer.p - start));
  if (!integral) {
    append_double(number_text_value(text), printer.out);
  } else if (text == "-0") {
    printer.out += '0';
  } else {
    printer.out += text;
  }
}

void print_word(Printer& printer, std::size_t length) {
  printer.out.append(printer.p, length);
  printer.p += length;
}

void print_value(Printer& printer) {
  printer.p = skip_blanks(printer.p, printer.end);
  switch (*printer.p) {
    case '{': {
      printer.out += '{';
      printer.p = skip_blanks(printer.p + 1, printer.end);
      if (*printer.p == '}') {
        printer.out += '}';
        ++printer.p;
        return;
      }
      while (true) {
        print_string(printer);
        printer.p = skip_blanks(printer.p, printer.end) + 1;  // the colon
        printer.out += ": ";
        print_value(printer);
        maybe_write(printer);
        printer.p = skip_blanks(printer.p, printer.end);
        if (*printer.p++ == '}') break;
        printer.out += ", ";
        printer.p = skip_blanks(printer.p, printer.end);
      }
      printer.out += '}';
      return;
    }
    case '[': {
      printer.out += '[';
      printer.p = skip_blanks(printer.p + 1, printer.end);
      if (*printer.p == ']') {
        printer.out += ']';
        ++printer.p;
        return;
      }
      while (true) {
        print_value(printer);
        maybe_write(printer);
        printer.p = skip_blanks(printer.p, printer.end);
        if (*printer.p++ == ']') break;
        printer.out += ", ";
      }
      printer.out += ']';
      return;
    }
    case '"':
      print_string(printer);
      return;
    case 'n':
    case 't':
      print_word(printer, 4);
      return;
    case 'f':
      print_word(printer, 5);
      return;
    case 'N':
      print_word(printer, 3);
      return;
    case 'I':
      print_word(printer, 8);
      return;
    default:
      if (starts_with(printer.p, printer.end, "-Infinity")) {
        print_word(printer, 9);
      } else {
        print_number(printer);
      }
  }
}

// ---- Spans ----

// The byte after the value that starts at `p` in a checked text.
const char* skip_value(const char* p, const char* end) {
  if (*p == '"') {
    ++p;
    while (true) {
      p = skip_plain(p, end);
      if (*p == '"') return p + 1;
      p += *p == '\\' ? 2 : 1;
    }
  }
  if (*p == '{' || *p == '[') {
    std::size_t open = 0;
    while (true) {
      char c = *p;
      if (c == '"') {
        p = skip_value(p, end);
        continue;
      }
      if (c == '{' || c == '[') ++open;
      if ((c == '}' || c == ']') && --open == 0) return p + 1;
      ++p;
    }
  }
  while (p < end && *p != ',' && *p != '}' && *p != ']' && !is_json_blank(*p)) ++p;
  return p;
}

}  // namespace

void reprint_json_text(std::string_view text, std::string& out) {
  Printer printer{text.data(), text.data() + text.size(), out, nullptr};
  print_value(printer);
}

void stream_json_text(std::string_view text, std::FILE* stream) {
  std::string buffer;
  buffer.reserve(2 * kChunk);
  Printer printer{text.data(), text.data() + text.size(), buffer, stream};
  print_value(printer);
  write_pending(printer);
}

void write_json_text(std::string text, std::string_view what, std::FILE* stream) {
  const TextShape shape = check_json_text(text);
  write_json_text(std::move(text), shape, what, stream);
}

void write_json_text(std::string text, TextShape shape, std::string_view what, std::FILE* stream) {
  if (shape == TextShape::Plain) {
    std::string buffer;
    buffer.reserve(2 * kChunk);
    Printer printer{text.data(), text.data() + text.size(), buffer, stream};
    print_value(printer);
    buffer += '\n';
    write_pending(printer);
    return;
  }
  // Repeated names, or a fault for the reader to name.
  Json value = read_json_or_fail(text, what);
  std::string().swap(text);
  write_json(value, stream);
}

std::vector<MemberSpan> object_member_spans(std::string_view text) {
  std::vector<MemberSpan> members;
  const char* end = text.data() + text.size();
  const char* p = skip_blanks(text.data(), end);
  if (p >= end || *p != '{') return members;
  p = skip_blanks(p + 1, end);
  if (*p == '}') return members;
  while (true) {
    const char* name_end = skip_value(p, end);
    MemberSpan member;
    for (const char* q = p + 1; q < name_end - 1;) {
      if (*q == '\\') {
        q = decode_escape(q, name_end - 1, member.name);
      } else {
        member.name += *q++;
      }
    }
    p = skip_blanks(skip_blanks(name_end, end) + 1, end);  // past the colon
    const char* value_end = skip_value(p, end);
    member.value = std::string_view(p, static_cast<std::size_t>(value_end - p));
    members.push_back(std::move(member));
    p = skip_blanks(value_end, end);
    if (*p == '}') return members;
    p = skip_blanks(p + 1, end);  // past the comma
  }
}

std::vector<std::string_view> array_element_spans(std::string_view text) {
  std::vector<std::string_view> elements;
  const char* end = text.data() + text.size();
  const char* p = skip_blanks(text.data(), end);
  if (p >= end || *p != '[') return elements;
  p = skip_blanks(p + 1, end);
  if (*p == ']') return elements;
  while (true) {
    const char* value_end = skip_value(p, end);
    elements.emplace_back(p, static_cast<std::size_t>(value_end - p));
    p = skip_blanks(value_end, end);
    if (*p == ']') return elements;
    p = skip_blanks(p + 1, end);
  }
}

}  // namespace vestrimo::server
