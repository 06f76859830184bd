// The word wrapper that fills a message into the message column.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vestrimo::present {

// One line of a wrapped text: a byte range of the text that the wrapper
// read, and how many characters (code points) it holds.
struct WrappedLine {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t chars = 0;
};

// Fills `text` as one paragraph into lines of at most `width` characters
// (code points; a width below 1 counts as 1): tabs expand to the next
// multiple of 8, line breaks and other ASCII whitespace become spaces, words
// split at spaces and after a hyphen between two word characters, lines take
// words greedily, longer words are broken. Whitespace at line ends goes, as
// does whitespace at line starts except at the very start of the message;
// lines of whitespace alone are dropped.
// Sets `lines` to the lines, in order, and returns the text they are ranges
// of: `text` itself, or, when it holds whitespace to expand, its expansion
// written into `scratch`. The text is read in one pass (two with
// whitespace to expand) and nothing is allocated once `scratch` and `lines`
// have grown to size.
std::string_view wrap_lines(std::string_view text, long long width, std::string& scratch,
                            std::vector<WrappedLine>& lines);

// The lines of wrap_lines joined with LF, without a final LF.
std::string wrap_text(std::string_view text, long long width);

}  // namespace vestrimo::present
