// The lexer against itself: whatever the bytes, and wherever the pieces they
// arrive in are cut (the input chooses), the lexer hands out the same tokens
// (kind, text, escapes, place) and comes to the same end, or refuses the text
// with the same fault at the same place, as when it is fed the whole text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_pieces.h"
#include "json/lexer.h"

using namespace vestrimo::json;

namespace {

// Every token of `pieces`, each as one line, and the end.
std::vector<std::string> tokens_of(const std::vector<std::string_view>& pieces) {
  std::vector<std::string> tokens;
  Lexer lexer;
  std::size_t fed = 0;
  for (;;) {
    const Token token = next(lexer);
    if (token == Token::More) {
      if (fed > pieces.size()) std::abort();  // More after the last piece
      if (fed == pieces.size()) {
        feed(lexer, {}, true);
      } else {
        feed(lexer, pieces[fed], false);
      }
      ++fed;
      continue;
    }
    if (token == Token::Refused) {
      tokens.push_back("refused " + describe(lexer.fault));
      return tokens;
    }
    if (token == Token::End) {
      tokens.push_back("end");
      return tokens;
    }
    if (lexer.end < lexer.begin || depth(lexer) > kMaxDepth) std::abort();
    tokens.push_back(std::to_string(static_cast<int>(token)) + " " + std::to_string(lexer.begin) + "-" +
                     std::to_string(lexer.end) + (lexer.escaped ? " escaped " : " ") +
                     std::string(lexer.raw));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Lexer whole;
  feed(whole, text, true);
  std::vector<std::string> expected;
  for (Token token; (token = next(whole)) != Token::End && token != Token::Refused;) {
    if (token == Token::More) std::abort();  // a whole text never waits
    expected.push_back(std::to_string(static_cast<int>(token)) + " " + std::to_string(whole.begin) + "-" +
                       std::to_string(whole.end) + (whole.escaped ? " escaped " : " ") +
                       std::string(whole.raw));
    // A token's text is where it stands in the text.
    if (whole.end > text.size()) std::abort();
  }
  expected.push_back(is_refused(whole) ? "refused " + describe(whole.fault) : "end");
  const std::vector<std::string> cut = tokens_of(fuzz_pieces(text));
  std::vector<std::string_view> single;
  for (std::size_t i = 0; i < text.size(); ++i) single.push_back(text.substr(i, 1));
  if (cut != expected || tokens_of(single) != expected) {
    for (std::size_t i = 0; i < expected.size() || i < cut.size(); ++i) {
      std::fprintf(stderr, "%-40s | %s\n", i < expected.size() ? expected[i].c_str() : "",
                   i < cut.size() ? cut[i].c_str() : "");
    }
    std::abort();
  }
  return 0;
}
