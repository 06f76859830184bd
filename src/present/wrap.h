// The word wrapper that fills a message into the message column.
#pragma once

#include <string>
#include <string_view>

namespace vestrimo::present {

// Fills `text` as one paragraph into lines of at most `width` characters
// (code points), width >= 1: tabs expand to the next multiple of 8, line
// breaks and other ASCII whitespace become spaces, words split at spaces and
// after a hyphen between two word characters, lines take words greedily,
// longer words are broken. Whitespace at line ends goes, as does whitespace
// at line starts except at the very start of the message; lines of
// whitespace alone are dropped. Lines are joined with LF, no final LF.
std::string wrap_text(std::string_view text, long long width);

}  // namespace vestrimo::present
