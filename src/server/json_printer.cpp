// The printed JSON form. Text is appended into one string (for a stream, a
// chunk buffer that is written out as it fills); runs of plain ASCII in
// texts are copied in one piece.
#include "server/json_printer.h"

#include <cerrno>
#include <cstring>

#include "base/failure.h"
#include "server/json_scan.h"

namespace vestrimo::server {

namespace {

void print_string(const std::string& text, std::string& out) {
  out += '"';
  append_escaped(text, out);
  out += '"';
}

// Where printed text goes: appended to `out`, which is handed on to `stream`
// whenever it has grown past a chunk (when there is a stream).
struct Sink {
  std::string& out;
  std::FILE* stream;
};

constexpr std::size_t kChunk = 64 * 1024;

void write_pending(Sink& sink) {
  if (sink.out.empty()) return;
  if (std::fwrite(sink.out.data(), 1, sink.out.size(), sink.stream) != sink.out.size()) {
    base::fail(std::string("cannot write the output: ") + std::strerror(errno));
  }
  sink.out.clear();
}

void print_value(const Json& value, Sink& sink) {
  std::string& out = sink.out;
  switch (value.value.index()) {
    case 0:
      out += "null";
      return;
    case 1:
      out += value.as_bool() ? "true" : "false";
      return;
    case 2:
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
        if (!first) out += ", ";
        first = false;
        print_value(element, sink);
        if (sink.stream && out.size() >= kChunk) write_pending(sink);
      }
      out += ']';
      return;
    }
    default: {
      out += '{';
      bool first = true;
      for (const JsonMember& member : value.as_object()) {
        if (!first) out += ", ";
        first = false;
        print_string(member.name, out);
        out += ": ";
        print_value(member.value, sink);
        if (sink.stream && out.size() >= kChunk) write_pending(sink);
      }
      out += '}';
      return;
    }
  }
}

}  // namespace

void print_json(const Json& value, std::string& out) {
  Sink sink{out, nullptr};
  print_value(value, sink);
}

void write_json(const Json& value, std::FILE* stream) {
  std::string buffer;
  buffer.reserve(2 * kChunk);
  Sink sink{buffer, stream};
  print_value(value, sink);
  buffer += '\n';
  write_pending(sink);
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
