/*
 * Grades a message in two separate ways: a fixed keyword table and a caller's list of rules, each
 * scanned in order up to its first hit. Both look for lower-cased plain substrings, so "error" is
 * also found inside "errors". No state is kept, and combining the two results is left to the
 * caller.
 */
#include "standin/labels_rules.h"

#include <array>
#include <utility>

#include "base/text.h"

namespace vestrimo::standin {

namespace {

// Keyword rules, most severe first: the first word found decides. Words are
// lower case; messages are lowered before the search.
constexpr std::array<std::pair<std::string_view, int>, 11> kKeywords = {{
    {"kernel bug", 4},
    {"panic", 4},
    {"segfault", 4},
    {"out of memory", 4},
    {"error", 3},
    {"failed", 3},
    {"failure", 3},
    {"warn", 2},
    {"timeout", 2},
    {"timed out", 2},
    {"deprecated", 2},
}};

}  // namespace

std::string label_name(int code) {
  switch (code) {
    case 0:
    case 1:
      return "NEUTRAL";
    case 2:
      return "WARNING";
    case 3:
      return "ERROR";
    case 4:
      return "CRITICAL";
    default:
      return "UNKNOWN";
  }
}

int keyword_label(std::string_view text) {
  const std::string lowered = base::lower_ascii(text);
  for (const auto& [word, label] : kKeywords) {
    if (lowered.find(word) != std::string::npos) return label;
  }
  return 1;
}

std::string field_name(RuleField field) {
  switch (field) {
    case RuleField::kProc:
      return "proc";
    case RuleField::kHost:
      return "host";
    case RuleField::kText:
      break;
  }
  // Reached for kText and for a value outside the enumerators, so every path returns a name.
  return "text";
}

std::optional<RuleField> parse_field(std::string_view name) {
  if (name == "text") return RuleField::kText;
  if (name == "proc") return RuleField::kProc;
  if (name == "host") return RuleField::kHost;
  return std::nullopt;
}

bool rule_matches(const FilterRule& rule, std::string_view host, std::string_view proc,
                  std::string_view text) {
  std::string_view field = text;
  if (rule.field == RuleField::kProc) field = proc;
  if (rule.field == RuleField::kHost) field = host;
  // The pattern is lowered at each call, so it may be stored in any case. An empty pattern is
  // found at position 0 and so matches every event.
  return base::lower_ascii(field).find(base::lower_ascii(rule.pattern)) != std::string::npos;
}

std::optional<int> filter_label(const std::vector<FilterRule>& rules, std::string_view host,
                                std::string_view proc, std::string_view text) {
  for (const FilterRule& rule : rules) {
    // A hit may carry label 0, so callers must test whether a value is present, not whether it is
    // non-zero.
    if (rule_matches(rule, host, proc, text)) return rule.label;
  }
  return std::nullopt;
}

}  // namespace vestrimo::standin
