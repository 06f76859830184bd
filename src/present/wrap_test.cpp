/*
 * Pins down the word wrapper with a table of fixed cases and with generated texts, for which only
 * the rules are checked. The generated tests cut the joined result back into lines at LF, or
 * rebuild it from the byte ranges of wrap_lines(), which ties the two entry points together.
 * Random seeds are constants, so a failing text comes up again on the next run.
 */
#include "present/wrap.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/utf8.h"
#include "present/measure.h"

namespace vestrimo::present {
namespace {

struct WrapCase {
  const char* what;
  std::string text;
  long long width;
  std::string expected;
};

TEST(WrapText, Rules) {
  // A word is broken only when a line of its own could not hold it. In "ab cdefgh" at width 5 the
  // word has 6 characters, so it fills the 2 places left after "ab ". In "   abcde" at width 5 the
  // word fits a line exactly and moves there whole; the first line would then hold blanks alone
  // and is dropped.
  const WrapCase cases[] = {
      {"greedy fill", "The quick brown fox", 10, "The quick\nbrown fox"},
      {"fits whole", "short", 80, "short"},
      {"empty", "", 10, ""},
      {"whitespace only", "  \t\n \r ", 5, ""},
      {"long word broken", "abcdefghij", 4, "abcd\nefgh\nij"},
      {"long word fills the rest of a line", "ab cdefgh", 5, "ab cd\nefgh"},
      {"width one", "ab c", 1, "a\nb\nc"},
      {"split after hyphen between letters", "ab-cd", 4, "ab-\ncd"},
      {"split after hyphen between digits", "10-20 x", 4, "10-\n20 x"},
      {"compound word split at each hyphen", "well-known fact", 6, "well-\nknown\nfact"},
      {"no split at a double hyphen", "ab--cd", 5, "ab--c\nd"},
      {"no split at a leading hyphen", "-abc", 3, "-ab\nc"},
      {"no split at a trailing hyphen", "ab- cd", 3, "ab-\ncd"},
      {"hyphen between non-ASCII letters", "äb-çd", 4, "äb-\nçd"},
      {"width counts characters not bytes", "ééé ééé", 3, "ééé\nééé"},
      {"tab to next multiple of 8", "a\tb", 20, "a       b"},
      {"tab columns restart after a line break", "ab\tc\nd\te", 40, "ab      c d       e"},
      {"line breaks become spaces", "one\ntwo\r\nthree", 20, "one two  three"},
      {"vertical tab and form feed become spaces", "a\vb\fc", 10, "a b c"},
      {"leading blanks of the message kept", "  hello world", 8, "  hello\nworld"},
      {"leading blanks alone on a line dropped", "   abcde", 5, "abcde"},
      {"trailing blanks dropped", "hello   ", 10, "hello"},
      {"blanks at later line starts dropped", "ab          cd", 5, "ab\ncd"},
      {"no trailing blank when the next word is too long", "abc defghi", 4, "abc\ndefg\nhi"},
      {"markers count toward the width", "<#%@disk@%#> full", 12, "<#%@disk@%#>\nfull"},
      {"marker split inside a long word", "x<#%@a@%#>", 6, "x<#%@a\n@%#>"},
  };
  for (const WrapCase& c : cases) EXPECT_EQ(wrap_text(c.text, c.width), c.expected) << c.what;
}

TEST(WrapText, NoLineIsLongerThanTheWidth) {
  std::string text;
  // Word lengths run from 0 to 12, so the small widths force broken words; every fifth word gets a
  // hyphen and a tab, which brings in compound splits and expansion.
  for (int i = 0; i < 200; ++i) text += std::string(i % 13, 'w') + (i % 5 ? " " : "-x\t");
  for (long long width : {1, 2, 7, 8, 9, 30, 54}) {
    std::string wrapped = wrap_text(text, width);
    size_t start = 0;
    // With `<=` a final LF does not go unnoticed: it would leave start equal to the size, and the
    // empty line read there fails the check below.
    while (start <= wrapped.size()) {
      size_t end = wrapped.find('\n', start);
      if (end == std::string::npos) end = wrapped.size();
      std::string line = wrapped.substr(start, end - start);
      EXPECT_LE(base::char_count(line), static_cast<size_t>(width)) << line;
      EXPECT_FALSE(line.empty());
      EXPECT_NE(line.back(), ' ');
      start = end + 1;
    }
  }
}

// Wrapping only drops whitespace and inserts line feeds: the other
// characters survive in order, and no line exceeds the width.
TEST(WrapText, KeepsEveryVisibleCharacterOnRandomText) {
  const std::string pieces[] = {"a",  "b", "-",  " ",    "  ",   "\t",  "\n",
                                "\r", "é", "語", "<#%@", "@%#>", "x-y", "--"};
  std::mt19937 random(7);
  // Strips whitespace from both sides of the comparison, so the line feeds that wrapping inserts
  // and the blanks it drops or expands make no difference.
  auto visible = [](const std::string& text) {
    std::string out;
    for (char c : text)
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') out += c;
    return out;
  };
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    int length = static_cast<int>(random() % 40);
    for (int i = 0; i < length; ++i) text += pieces[random() % std::size(pieces)];
    long long width = 1 + static_cast<long long>(random() % 12);
    std::string wrapped = wrap_text(text, width);
    ASSERT_EQ(visible(wrapped), visible(text)) << text << " @" << width;
    size_t start = 0;
    // An empty result has no lines, but the loop would read one empty line from it and fail.
    while (!wrapped.empty() && start <= wrapped.size()) {
      size_t end = wrapped.find('\n', start);
      if (end == std::string::npos) end = wrapped.size();
      std::string line = wrapped.substr(start, end - start);
      ASSERT_LE(base::char_count(line), static_cast<size_t>(width)) << text << " @" << width;
      // Catches empty and all-blank lines alike, and has to come before back(), which is undefined
      // on an empty string.
      ASSERT_NE(line.find_first_not_of(' '), std::string::npos) << text << " @" << width;
      ASSERT_NE(line.back(), ' ') << text << " @" << width;
      start = end + 1;
    }
  }
}

}  // namespace
}  // namespace vestrimo::present

namespace vestrimo::present {
namespace {

// The lines that wrap_lines hands out are ranges of the text (or of its
// expansion) whose characters it counts right, and wrap_text joins them.
TEST(WrapLines, RangesAndCountsMatchTheJoinedText) {
  // The escape sequence starts with a control character that is not among the expanded ones, so it
  // stays in place and counts as 4 characters.
  const std::string pieces[] = {"ab", "é", "語", " ", "  ", "-", "x-y", "\t", "\n", "\x1b[1m", "-é"};
  std::mt19937 random(9);
  // Kept across rounds, so that lines or expanded text left over from an earlier call would show
  // up as a mismatch.
  std::string scratch;
  std::vector<WrappedLine> lines;
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 60);
    for (int i = 0; i < length; ++i) text += pieces[random() % std::size(pieces)];
    // Runs from 0 to 39; 0 covers the rule that a width below 1 counts as 1.
    const long long width = static_cast<long long>(random() % 40);
    const std::string_view source = wrap_lines(text, width, scratch, lines);
    std::string joined;
    for (const WrappedLine& line : lines) {
      ASSERT_LE(line.end, source.size());
      const std::string_view piece = source.substr(line.begin, line.end - line.begin);
      ASSERT_EQ(line.chars, base::char_count(piece)) << text;
      if (!joined.empty()) joined += '\n';
      joined += piece;
    }
    ASSERT_EQ(joined, wrap_text(text, width)) << text;
    // TAB and LF are the only pieces that need expanding. Without them the ranges must refer to
    // the caller's own bytes, not to a copy in scratch.
    if (text.find_first_of("\t\n") == std::string::npos) {
      ASSERT_EQ(source.data(), text.data());
    }
  }
}

}  // namespace
}  // namespace vestrimo::present
