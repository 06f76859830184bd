// Differential target: the printer that works straight from JSON text
// against reading the value tree and printing it. For every input both must
// agree on acceptance, and on accepted text the printed forms (and the
// member and element spans of objects and arrays) must match.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "server/json_printer.h"
#include "server/json_reader.h"
#include "server/json_text.h"

using namespace vestrimo::server;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Json value;
  JsonFault fault;
  const bool accepted = read_json(text, value, fault);
  const TextShape shape = check_json_text(text);
  if (shape == TextShape::Plain && !accepted) {
    std::fprintf(stderr, "text printer accepts what the reader refuses: %s\n", describe(fault).c_str());
    std::abort();
  }
  if (!accepted) return 0;
  if (shape == TextShape::Refused) {
    std::fprintf(stderr, "text printer refuses what the reader accepts\n");
    std::abort();
  }
  if (shape == TextShape::Repeated) return 0;

  std::string direct;
  reprint_json_text(text, direct);
  const std::string printed = to_printed(value);
  if (direct != printed) {
    std::fprintf(stderr, "printed forms differ:\n%s\n%s\n", printed.c_str(), direct.c_str());
    std::abort();
  }
  // Spans: each member's or element's text reads to the tree's value.
  if (value.is_object()) {
    const auto members = object_member_spans(text);
    if (members.size() != value.as_object().size()) std::abort();
    for (std::size_t i = 0; i < members.size(); ++i) {
      Json member;
      if (members[i].name != value.as_object()[i].name || !read_json(members[i].value, member, fault) ||
          to_printed(member) != to_printed(value.as_object()[i].value)) {
        std::abort();
      }
    }
  } else if (value.is_array()) {
    const auto elements = array_element_spans(text);
    if (elements.size() != value.as_array().size()) std::abort();
    for (std::size_t i = 0; i < elements.size(); ++i) {
      Json element;
      if (!read_json(elements[i], element, fault) || to_printed(element) != to_printed(value.as_array()[i])) {
        std::abort();
      }
    }
  }
  return 0;
}
