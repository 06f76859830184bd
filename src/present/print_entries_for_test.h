// Test support: runs a printer of query entries on the entries' JSON array
// text, checked as a reply is, and keeps what it printed and how it failed.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/failure.h"
#include "base/output_buffer.h"
#include "json/check.h"
#include "present/entry_fields.h"

namespace vestrimo::present {

struct Printed {
  std::string out;
  bool failed = false;
  std::string message;  // the failure's
};

// Calls `print(entries, out)` for the entries of the JSON array text
// `entries_json`; a Failure counts as `failed`, with what was printed before
// it kept.
template <typename Print>
Printed print_entries(const std::string& entries_json, const Print& print) {
  json::Checked checked;
  json::Fault fault;
  EXPECT_TRUE(json::check_text(entries_json, checked, fault))
      << entries_json << ": " << json::describe(fault);
  const EntryList entries{&checked, 0};
  base::OutputBuffer out(base::OutputBuffer::kNoDescriptor);
  Printed printed;
  try {
    print(entries, out);
  } catch (const base::Failure& failure) {
    printed.failed = true;
    printed.message = failure.what();
  }
  printed.out = out.text;
  return printed;
}

}  // namespace vestrimo::present
