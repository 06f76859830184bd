// Differential target: the check made while a text arrives, and the printer
// that works straight from JSON text, against reading the value tree. For
// every input the check, fed whole and in pieces that the input chooses,
// must agree with the reader on acceptance and on the fault it names; on
// accepted text the printed forms (and the member and element spans of
// objects and arrays) must match.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_pieces.h"
#include "server/json_check.h"
#include "json/printer.h"
#include "json/reader.h"
#include "server/json_text.h"

using namespace vestrimo::server;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Json value;
  JsonFault fault;
  const bool accepted = read_json(text, value, fault);
  JsonFault whole_fault;
  const TextShape shape = check_json_text(text, whole_fault);
  JsonCheck check;
  for (std::string_view piece : fuzz_pieces(text)) check_piece(check, piece);
  // The same pieces with the text kept by the caller, as a reply is.
  JsonCheck keeping;
  vestrimo::base::ByteBuffer kept;
  keeping.text = &kept;
  for (std::string_view piece : fuzz_pieces(text)) {
    kept.append(piece);
    check_piece(keeping, piece);
  }
  if (finish_check(keeping) != shape ||
      (shape == TextShape::Refused && describe(keeping.fault) != describe(whole_fault))) {
    std::fprintf(stderr, "the check with the text kept differs\n");
    std::abort();
  }
  if (finish_check(check) != shape) {
    std::fprintf(stderr, "the check in pieces differs from the whole-text check\n");
    std::abort();
  }
  if (shape == TextShape::Refused && (describe(check.fault) != describe(whole_fault) ||
                                      (!accepted && describe(fault) != describe(whole_fault)))) {
    std::fprintf(stderr, "faults differ: reader %s, whole %s, pieces %s\n", describe(fault).c_str(),
                 describe(whole_fault).c_str(), describe(check.fault).c_str());
    std::abort();
  }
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
