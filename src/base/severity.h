// The severity labels that the server gives events: each name, in upper
// case as the server writes it, with the code that stands for it on the
// wire (code 0 has no name of its own). WARNING, ERROR and CRITICAL are the
// bad ones: the group BAD selects them, and the table shows their rows in
// red. The labels' vocabulary (server/labels.h) and the table
// (present/table.h) both read it here.
#pragma once

#include <string_view>

namespace vestrimo::base {

struct Severity {
  std::string_view name;
  int code;
  bool bad;
};

inline constexpr Severity kSeverities[] = {
    {"NEUTRAL", 1, false},
    {"WARNING", 2, true},
    {"ERROR", 3, true},
    {"CRITICAL", 4, true},
};

// Whether `name`, exactly as written, names a bad label.
constexpr bool is_bad_label(std::string_view name) {
  for (const Severity& severity : kSeverities)
    if (severity.bad && severity.name == name) return true;
  return false;
}

}  // namespace vestrimo::base
