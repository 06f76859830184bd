// Test support: highlight() as its definition reads, without the one-pass
// shortcut of the real thing: the marked spans found once, then each in
// turn replaced wherever its text occurs in the line as replaced so far.
// The unit tests and the text layout fuzzer hold the real thing to it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "present/style.h"

namespace vestrimo::present {

inline std::string highlight_by_definition(const std::string& line, bool plain) {
  std::vector<std::pair<std::string, std::string>> spans;  // whole, inner
  std::size_t pos = 0;
  while (true) {
    const std::size_t open = line.find("<#%@", pos);
    if (open == std::string::npos) break;
    const std::size_t close = line.find("@%#>", open + 4);
    if (close == std::string::npos) break;
    spans.emplace_back(line.substr(open, close + 4 - open), line.substr(open + 4, close - open - 4));
    pos = close + 4;
  }
  std::string current = line;
  for (const auto& [whole, inner] : spans) {
    const std::string replacement = plain ? inner : green(inner);
    std::string out;
    std::size_t start = 0;
    for (std::size_t hit = current.find(whole); hit != std::string::npos; hit = current.find(whole, start)) {
      out += current.substr(start, hit - start) + replacement;
      start = hit + whole.size();
    }
    current = out + current.substr(start);
  }
  return current;
}

}  // namespace vestrimo::present
