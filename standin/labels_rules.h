// How the stand-in grades an event: built-in keyword rules give every message
// a label code, operator filter rules override them, and the names that the
// client reads stand for the codes in replies.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vestrimo::standin {

// The name under which a label code goes out in replies: 0 and 1 are both
// "NEUTRAL" (0 has no name of its own), 2 "WARNING", 3 "ERROR", 4
// "CRITICAL"; any other code "UNKNOWN".
std::string label_name(int code);

// The label that the built-in keyword rules give a message: critical words
// (panic, segfault, out of memory, kernel BUG) 4, error words 3, warning
// words 2, anything else 1. Matching ignores ASCII case.
int keyword_label(std::string_view text);

// Which part of an event a filter rule looks at.
enum class RuleField { kText, kProc, kHost };

// An operator's filter rule: events whose field contains `pattern` (ASCII
// case ignored) get `label`. The first matching rule in id order wins.
struct FilterRule {
  long long id = 0;
  std::string pattern;
  int label = 1;
  RuleField field = RuleField::kText;
};

// "text", "proc" or "host" for a field, and back (nothing for other names).
std::string field_name(RuleField field);
std::optional<RuleField> parse_field(std::string_view name);

// Whether `rule` matches an event with these fields.
bool rule_matches(const FilterRule& rule, std::string_view host, std::string_view proc,
                  std::string_view text);

// The label of the first rule (in the given order) that matches, if any.
std::optional<int> filter_label(const std::vector<FilterRule>& rules, std::string_view host,
                                std::string_view proc, std::string_view text);

}  // namespace vestrimo::standin
