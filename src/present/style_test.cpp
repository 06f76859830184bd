#include "present/style.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "present/highlight_definition_for_test.h"

namespace vestrimo::present {
namespace {

const std::string kReset = "\x1b[0;0m";
const std::string kRed = "\x1b[1;31m";
const std::string kGreen = "\x1b[4;32m";

std::string R(const std::string& s) {
  return kReset + kRed + s + kReset;
}
std::string G(const std::string& s) {
  return kReset + kGreen + s + kReset;
}

TEST(Style, RedOfTwoLettersIsExactBytes) {
  const unsigned char expected[] = {0x1B, 0x5B, 0x30, 0x3B, 0x30, 0x6D, 0x1B, 0x5B, 0x31, 0x3B, 0x33,
                                    0x31, 0x6D, 0x61, 0x62, 0x1B, 0x5B, 0x30, 0x3B, 0x30, 0x6D};
  EXPECT_EQ(red("ab"), std::string(reinterpret_cast<const char*>(expected), sizeof expected));
}

TEST(Style, FancyPutsStyleBeforeColourAndIgnoresLineFeeds) {
  EXPECT_EQ(fancy("a\nb", "31"), kReset + "\x1b[0;31m" + "a\nb" + kReset);
  EXPECT_EQ(fancy("x", "32", "4"), G("x"));
}

TEST(Style, RedAndGreenStyleEachLine) {
  struct Case {
    std::string text, red, green;
  } cases[] = {
      {"", R(""), G("")},
      {"a\nb", R("a") + "\n" + R("b"), G("a") + "\n" + G("b")},
      {"a\n", R("a") + "\n" + R(""), G("a") + "\n" + G("")},
      {"\n\n", R("") + "\n" + R("") + "\n" + R(""), G("") + "\n" + G("") + "\n" + G("")},
      {"a\r\nb", R("a\r") + "\n" + R("b"), G("a\r") + "\n" + G("b")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(red(c.text), c.red) << c.text;
    EXPECT_EQ(green(c.text), c.green) << c.text;
  }
  EXPECT_EQ(red("").size(), 19u);
}

TEST(Highlight, MarkerEdgeCases) {
  struct Case {
    std::string line;
    std::string removed;  // remove set, or no-color
    std::string styled;   // neither
  } cases[] = {
      {"plain text", "plain text", "plain text"},
      {"", "", ""},
      {"x<#%@a@%#>y", "xay", "x" + G("a") + "y"},
      {"<#%@a<#%@b@%#>", "a<#%@b", G("a<#%@b")},
      {"<#%@@%#>", "", G("")},
      {"<#%@%#>", "<#%@%#>", "<#%@%#>"},
      {"<#%@a\nb@%#>", "a\nb", G("a") + "\n" + G("b")},
      {"<#%@a@%#> <#%@a@%#>", "a a", G("a") + " " + G("a")},
      {"<#%@<#%@a@%#>@%#>", "<#%@a@%#>", G("<#%@a") + "@%#>"},
      {"@%#>a<#%@", "@%#>a<#%@", "@%#>a<#%@"},
      {"<#%@a@%#> and <#%@b", "a and <#%@b", G("a") + " and <#%@b"},
      {"disk <#%@quota@%#> exceeded", "disk quota exceeded", "disk " + G("quota") + " exceeded"},
      {"<#%@α@%#>β", "αβ", G("α") + "β"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(highlight(c.line, false, true), c.removed) << c.line;
    EXPECT_EQ(highlight(c.line, true, false), c.removed) << c.line;
    EXPECT_EQ(highlight(c.line, true, true), c.removed) << c.line;
    EXPECT_EQ(highlight(c.line, false, false), c.styled) << c.line;
  }
}

TEST(Highlight, ReplacementsAreNotScannedAgain) {
  // Removing the first span joins "<#%@" and "x@%#>" into a new marked span
  // that must stay as plain characters.
  EXPECT_EQ(highlight("<#%@<#%@@%#>x@%#>", true, true), "<#%@x@%#>");
  // A span ends at the first closing marker; a later one stays.
  EXPECT_EQ(highlight("<#%@a@%#>b@%#>", false, true), "ab@%#>");
}

TEST(Highlight, GreenSpanInsideRedCellEndsTheRed) {
  std::string cell = red(highlight("a <#%@b@%#> c", false));
  EXPECT_EQ(cell, kReset + kRed + "a " + G("b") + " c" + kReset);
}

TEST(Highlight, AgreesWithItsDefinitionOnRandomLines) {
  const std::string pieces[] = {"<#%@", "@%#>", "<#%", "@%#", "<", ">", "#", "%", "@", "a", "b", "\n", " "};
  std::mt19937 random(3);
  for (int round = 0; round < 20000; ++round) {
    std::string line;
    const int length = static_cast<int>(random() % 12);
    for (int i = 0; i < length; ++i) line += pieces[random() % std::size(pieces)];
    for (bool plain : {false, true}) {
      ASSERT_EQ(highlight(line, plain), highlight_by_definition(line, plain)) << line;
    }
  }
  EXPECT_EQ(highlight("<#%@<#%@@%#>x@%#> <#%@x@%#>", true), "x x");
}

// Long lines, with the markers and stray '<' spread over hundreds of bytes
// (whether each '<' opens a span decides how the line is highlighted).
TEST(Highlight, AgreesWithItsDefinitionOnLongLines) {
  const std::string pieces[] = {"<#%@", "@%#>", "<", "<#%@a@%#>", "plain text ", "\n", "\xC3\xA9"};
  std::mt19937 random(5);
  for (int round = 0; round < 2000; ++round) {
    std::string line;
    const int length = static_cast<int>(random() % 400);
    for (int i = 0; i < length; ++i) {
      // Mostly plain text, so that the markers stand far apart.
      const std::size_t which = random() % 8 == 0 ? random() % std::size(pieces) : 4;
      line += pieces[which];
    }
    for (bool plain : {false, true}) {
      ASSERT_EQ(highlight(line, plain), highlight_by_definition(line, plain)) << line;
    }
  }
}

// A stray '<' at every place of a long line with spans: the spans are then
// not replaced where they stand, and each '<' counts wherever it is.
TEST(Highlight, StrayOpeningFoundAtEveryPlace) {
  const std::string spans = std::string(40, 'x') + "<#%@a@%#>" + std::string(300, 'y') + "<#%@b@%#>z";
  EXPECT_TRUE(highlights_in_place(spans));
  for (std::size_t place = 0; place <= spans.size(); place += 7) {
    const std::string line = std::string(spans).insert(place, "<");
    EXPECT_EQ(highlights_in_place(line), false) << place;
    EXPECT_EQ(highlight(line, true), highlight_by_definition(line, true)) << place;
  }
}

}  // namespace
}  // namespace vestrimo::present
