#include "intake/normal_form.h"

#include <gtest/gtest.h>

#include "base/failure.h"

namespace vestrimo::intake {
namespace {

struct Case {
  std::string line;
  std::string normal;
  bool own_normal_form = true;  // false when the process name holds "["
};

const Case kNormalForms[] = {
    // The three worked examples: leading zeros dropped, a missing process
    // number becomes [0], and a time with blanks shifts the pieces.
    {"2024-05-01T10:00:00+02:00 node1 sshd[042]: Accepted key",
     "2024-05-01T10:00:00+02:00 node1 sshd[42]: Accepted key"},
    {"2024-05-01T10:00:00+02:00 node1 kernel: eth0: link up",
     "2024-05-01T10:00:00+02:00 node1 kernel[0]: eth0: link up"},
    {"May 1 10:00:00 node1 cron[7]: done", "May 1 10:00:00 node1 cron[7]: done"},
    // Process number forms.
    {"t h proc[+5]: x", "t h proc[5]: x"},
    {"t h proc[ 5 ]: x", "t h proc[5]: x"},
    {"t h proc[\t+007\v]: x", "t h proc[7]: x"},
    {"t h proc[005]: x", "t h proc[5]: x"},
    {"t h proc[000]: x", "t h proc[0]: x"},
    {"t h proc[-0]: x", "t h proc[0]: x"},
    {"t h proc[+0]: x", "t h proc[0]: x"},
    {"t h proc[-5]: x", "t h proc[-5]: x"},
    {"t h proc[-0042]: x", "t h proc[-42]: x"},
    {"t h proc[00012345678901234567890123456789012345]: x",
     "t h proc[12345678901234567890123456789012345]: x"},
    {"t h proc[-98765432109876543210987654321]: x", "t h proc[-98765432109876543210987654321]: x"},
    // Pieces: empty host from two blanks, blanks inside the process part,
    // an empty process name, a bracket-only process, more ": " in the text.
    {"t  p[1]: x", "t  p[1]: x"},
    {"t h my proc[3]: x", "t h my proc[3]: x"},
    {"t h : x", "t h [0]: x"},
    {"t h [5]: x", "t h [5]: x"},
    {"t h p: a: b [9]: c", "t h p[0]: a: b [9]: c"},
    {" h p: x", " h p[0]: x"},
    // A process part that does not end in "]" is a name, brackets and all.
    {"t h p[5] : x", "t h p[5] [0]: x", false},
    {"t h p[x: y", "t h p[x[0]: y", false},
    // The text: empty after a final ": ", carriage return kept, UTF-8 kept.
    {"t h p[1]: ", "t h p[1]: "},
    {"t h p[1]: msg\r", "t h p[1]: msg\r"},
    {"t h p:  x", "t h p[0]:  x"},
    {"2024 höst prozeß[1]: ünïcödé", "2024 höst prozeß[1]: ünïcödé"},
};

TEST(NormalForm, WritesTheCanonicalForm) {
  for (const Case& c : kNormalForms) {
    EXPECT_EQ(normal_form(c.line), c.normal) << c.line;
    // A normal form is its own normal form unless its process name holds a
    // "[", which the next split takes for the bracket of the number.
    if (c.own_normal_form) {
      EXPECT_EQ(normal_form(c.normal), c.normal) << c.line;
    } else {
      EXPECT_THROW(normal_form(c.normal), base::Failure) << c.line;
    }
  }
}

TEST(NormalForm, FindsTheFirstColonAndBlankAfterAnyNumberOfColons) {
  // Time stamps full of colons push the ": " to every place of the sixteen
  // bytes read at a time, and past their ends.
  for (std::size_t length = 0; length < 70; ++length) {
    std::string time;
    for (std::size_t i = 0; i < length; ++i) time += i % 2 == 0 ? ':' : static_cast<char>('0' + i % 10);
    time += '0';  // a colon is never followed by a blank in it
    const std::string line = time + " h p[01]: a: b";
    EXPECT_EQ(normal_form(line), time + " h p[1]: a: b") << line;
    EXPECT_EQ(normal_form(time + " h p:  x"), time + " h p[0]:  x") << line;
    EXPECT_THROW(normal_form(time + " h p[1]:x" + time), base::Failure) << line;
  }
}

TEST(NormalForm, AppendsToWhatTheBufferHolds) {
  std::string out = "kept|";
  append_normal_form("t h p[01]: x", out);
  EXPECT_EQ(out, "kept|t h p[1]: x");
}

TEST(NormalForm, RefusesLinesOfTheWrongShape) {
  const char* kBad[] = {
      "   ",         // blanks only: no ": "
      "t h p[1]:",   // ends in ":" without a blank
      "t h p[1]:x",  // no ": "
      "no separator at all",
      "t: x",              // head with no blank
      "t h: x",            // head with one blank
      "t h proc[]: x",     // empty number
      "t h proc[ ]: x",    // white space only
      "t h proc[x]: x",    // letters
      "t h proc[+]: x",    // sign only
      "t h proc[+-5]: x",  // two signs
      "t h proc[- 5]: x",  // blank between sign and digits
      "t h proc[5 5]: x",  // two numbers
      "t h proc[1]]: x",   // a further bracket
      "t h a[b[3]: x",     // split at the first "["
      "t h proc]: x",      // "]" without "["
      "t h ]: x",
      "t h proc[1_000]: x",   // digit-group separator
      "t h proc[\u0661]: x",  // non-ASCII digit
      "t h proc[0x1f]: x",
  };
  for (const char* line : kBad) {
    EXPECT_THROW(normal_form(line), base::Failure) << line;
  }
}

}  // namespace
}  // namespace vestrimo::intake
