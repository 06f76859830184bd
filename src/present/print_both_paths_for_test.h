// Test support: runs a printer of query entries on both ways the entries can
// arrive (as a parsed array and as the array's text) and checks that both
// print the very same, failures included.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "json/reader.h"
#include "server/json_text.h"

namespace vestrimo::present {

struct Printed {
  std::string out;
  bool failed = false;
  std::string message;  // the failure's
};

// Calls `print(entries)` with standard output captured; a Failure counts as
// `failed`, with what was printed before it kept.
template <typename Entries, typename Print>
Printed capture_print(Entries& entries, const Print& print) {
  Printed printed;
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  try {
    print(entries);
  } catch (const base::Failure& failure) {
    printed.failed = true;
    printed.message = failure.what();
  }
  std::fflush(stdout);
  printed.out = testing::internal::GetCapturedStdout();
  return printed;
}

// Prints the entries of the JSON array text `entries_json` from the parsed
// array and, when the text has no repeated member names, from the text too,
// expecting the same result; returns the first.
template <typename Print>
Printed print_both_paths(const std::string& entries_json, const Print& print) {
  json::Json entries = json::read_json_or_fail(entries_json, "test entries");
  const Printed printed = capture_print(entries.as_array(), print);
  if (server::check_json_text(entries_json) == server::TextShape::Plain) {
    std::string_view text = entries_json;
    const Printed from_text = capture_print(text, print);
    EXPECT_EQ(from_text.out, printed.out) << entries_json;
    EXPECT_EQ(from_text.failed, printed.failed) << entries_json;
    EXPECT_EQ(from_text.message, printed.message) << entries_json;
  }
  return printed;
}

}  // namespace vestrimo::present
