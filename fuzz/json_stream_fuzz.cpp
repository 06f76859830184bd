// The check made while a reply arrives, and the printer that works from the
// checked text, against the value-tree reader: whatever the bytes and
// wherever the pieces they arrive in are cut, the check accepts what the
// reader accepts (else names the reader's fault), finds the same as a check
// of the whole text, and the text prints as its tree prints; each member of
// a top-level object lies where its text reads to the tree's value (the
// last of a repeated name).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/output_buffer.h"
#include "fuzz/fuzz_pieces.h"
#include "json/check.h"
#include "json/printer.h"
#include "json/reader.h"

using namespace vestrimo;
using namespace vestrimo::json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Json value;
  Fault fault;
  const bool accepted = read_json(text, value, fault);
  Checked whole;
  Fault whole_fault;
  const bool whole_accepted = check_text(text, whole, whole_fault);
  Check check;
  for (std::string_view piece : fuzz_pieces(text)) check_piece(check, piece);
  const bool pieces_accepted = finish_check(check);
  if (whole_accepted != accepted || pieces_accepted != accepted) {
    std::fprintf(stderr, "reader %d, whole check %d, check in pieces %d\n", accepted, whole_accepted,
                 pieces_accepted);
    std::abort();
  }
  if (!accepted) {
    if (describe(whole_fault) != describe(fault) || describe(check.lexer.fault) != describe(fault)) {
      std::fprintf(stderr, "faults differ: reader %s, whole %s, pieces %s\n", describe(fault).c_str(),
                   describe(whole_fault).c_str(), describe(check.lexer.fault).c_str());
      std::abort();
    }
    return 0;
  }
  const Checked& cut = check.found;
  if (cut.repeating != whole.repeating || cut.object != whole.object || cut.object != value.is_object() ||
      cut.members.size() != whole.members.size()) {
    std::fprintf(stderr, "the check in pieces finds otherwise than the whole check\n");
    std::abort();
  }
  for (std::size_t i = 0; i < cut.members.size(); ++i) {
    if (cut.members[i].name != whole.members[i].name || cut.members[i].begin != whole.members[i].begin ||
        cut.members[i].end != whole.members[i].end)
      std::abort();
  }

  base::OutputBuffer out(base::OutputBuffer::kNoDescriptor);
  print_checked(whole, 0, out);
  const std::string printed = to_printed(value);
  if (out.text != printed) {
    std::fprintf(stderr, "printed forms differ:\ntree: %s\ntext: %s\n", printed.c_str(), out.text.c_str());
    std::abort();
  }
  if (value.is_object()) {
    for (const JsonMember& member : value.as_object()) {
      const TopMember* place = find_member(whole, member.name);
      Json read;
      if (!place || !read_json(text.substr(place->begin, place->end - place->begin), read, fault) ||
          to_printed(read) != to_printed(member.value)) {
        std::fprintf(stderr, "member %s lies elsewhere\n", member.name.c_str());
        std::abort();
      }
    }
  }
  return 0;
}
