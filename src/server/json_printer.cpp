// The printed JSON form. Text is appended into one string (for a stream,
// the output buffer, which is written out as it fills); runs of plain ASCII
// in texts are copied in one piece.
#include "server/json_printer.h"

#include "base/output_buffer.h"
#include "server/json_scan.h"

namespace vestrimo::server {

namespace {

void print_string(const std::string& text, std::string& out) {
  out += '"';
  append_escaped(text, out);
  out += '"';
}

// Recurses once per nesting level, with every level appending to the same buffer. The case numbers
// are positions in the value's variant, so reordering its alternatives means renumbering them
// here.
void print_value(const Json& value, base::OutputBuffer& buffer) {
  std::string& out = buffer.text;
  switch (value.value.index()) {
    case 0:
      out += "null";
      return;
    case 1:
      out += value.as_bool() ? "true" : "false";
      return;
    case 2:
      // The digits are copied as text, so an integer of any length prints exactly.
      out += value.as_integer().digits;
      return;
    case 3:
      append_double(value.as_double(), out);
      return;
    case 4:
      print_string(value.as_string(), out);
      return;
    case 5: {
      out += '[';
      bool first = true;
      for (const Json& element : value.as_array()) {
        // The separator goes before each element but the first: two integers 1 and 2 give "[1,
        // 2]", and an empty array gives "[]".
        if (!first) out += ", ";
        first = false;
        print_value(element, buffer);
        buffer.spill();
      }
      out += ']';
      return;
    }
    // Any index other than 0 to 5 is handled as an object.
    default: {
      out += '{';
      bool first = true;
      for (const JsonMember& member : value.as_object()) {
        if (!first) out += ", ";
        first = false;
        print_string(member.name, out);
        out += ": ";
        print_value(member.value, buffer);
        buffer.spill();
      }
      out += '}';
      return;
    }
  }
}

}  // namespace

void print_json(const Json& value, std::string& out) {
  base::OutputBuffer buffer(nullptr);
  // Swapping lends the caller's string to the buffer, so new text lands after what it already
  // held, without copying that.
  buffer.text.swap(out);
  print_value(value, buffer);
  buffer.text.swap(out);
}

void write_json(const Json& value, std::FILE* stream) {
  base::OutputBuffer out(stream);
  print_value(value, out);
  // Appended before the flush, so the line feed leaves with the remaining text.
  out.text += '\n';
  out.flush();
}

std::string to_printed(const Json& value) {
  std::string out;
  print_json(value, out);
  return out;
}

std::string format_double(double value) {
  std::string out;
  append_double(value, out);
  return out;
}

}  // namespace vestrimo::server
