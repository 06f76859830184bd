// Severity label names and the label codes that stand for them on the wire:
// 0 (no name), 1 NEUTRAL, 2 WARNING, 3 ERROR, 4 CRITICAL, and the group BAD.
// Part of the server's vocabulary: the input document and the event query
// both turn names into the codes that the server reads.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace vestrimo::server {

// The four kinds of result of expand_label. They stay apart because a
// selection is sent differently for each kind.
enum class SelectionKind {
  kOneCode,      // WARNING, ERROR, CRITICAL: a single code
  kCodeList,     // NEUTRAL (0, 1) and BAD (2, 3, 4): codes a name adds
  kNegationSet,  // "^NAME": the codes 0..4 less the selection of NAME
  kNoValue,      // a name the table does not hold
};

struct LabelSelection {
  SelectionKind kind = SelectionKind::kNoValue;
  std::vector<int> codes;  // ascending; one member for kOneCode, none for kNoValue
  bool operator==(const LabelSelection&) const = default;
};

// The upper-case form under which names are looked up: each code point
// through Unicode's simple upper-case mapping (utf8proc). The full mapping
// differs only where one character becomes several (ß to SS, the ligature
// ﬁ to FI), and none of those can spell a label name, so lookups agree.
// Bytes that are not UTF-8 are kept as they are. Nothing else is normalised.
std::string upper_label(std::string_view name);

// Every name the table holds, in upper case: NEUTRAL, BAD, WARNING, ERROR,
// CRITICAL, then each of them behind "^".
std::vector<std::string_view> label_names();

// The one code that an event, rule or request receives for `name` (any case),
// or nothing when the name is not a single label ("BAD", "^ERROR", unknown).
std::optional<int> resolve_label(std::string_view name);

// The codes that `name` (any case, optionally behind "^") selects.
LabelSelection expand_label(std::string_view name);

// Combines a list of names into one selection for filtering: the union of
// the plain names, or, once any name is negated, the codes that no negated
// name selects. Each code appears once, in ascending order; a plain name the
// table lacks adds one null member, which stands last (never with negation).
// A name that is not a text, or a negated name the table lacks, is an
// unexpected failure.
std::vector<json::Json> expand_labels(const std::vector<json::Json>& names);

}  // namespace vestrimo::server
