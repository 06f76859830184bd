// Reads arbitrary bytes as JSON. Whatever is accepted must print, read back
// and print again to the very same text: the printed form is a fixed point.
// The check made while a reply arrives, fed the bytes in pieces that the
// input chooses, must accept the same and name the reader's very fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_pieces.h"
#include "json/check.h"
#include "json/printer.h"
#include "json/reader.h"

using namespace vestrimo::json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Json value;
  Fault fault;
  const bool accepted = read_json(text, value, fault);
  Check check;
  for (std::string_view piece : fuzz_pieces(text)) check_piece(check, piece);
  const bool refused = !finish_check(check);
  if (refused == accepted || (refused && describe(check.lexer.fault) != describe(fault))) {
    std::fprintf(stderr, "check in pieces: %s; reader: %s\n",
                 refused ? describe(check.lexer.fault).c_str() : "accepted",
                 accepted ? "accepted" : describe(fault).c_str());
    std::abort();
  }
  if (!accepted) {
    // Every refusal must describe itself.
    if (describe(fault).empty()) std::abort();
    return 0;
  }
  std::string printed = to_printed(value);
  for (char c : printed) {
    if (c < 0x20 || c > 0x7E) std::abort();  // the printed form is pure ASCII
  }
  Json again;
  if (!read_json(printed, again, fault)) {
    std::fprintf(stderr, "printed form refused: %s\n%s\n", describe(fault).c_str(), printed.c_str());
    std::abort();
  }
  std::string reprinted = to_printed(again);
  if (reprinted != printed) {
    std::fprintf(stderr, "printed forms differ:\n%s\n%s\n", printed.c_str(), reprinted.c_str());
    std::abort();
  }
  return 0;
}
