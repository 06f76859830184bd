/*
 * Turns severity label names into the codes they select, through one table built from
 * base::kSeverities. resolve_label and expand_label both find their row by the upper-case form of
 * the name, so the case typed does not matter. expand_labels calls expand_label for each name of a
 * list, gathers the results in flag arrays indexed by code, and emits the flagged codes as JSON
 * integers.
 */
#include "server/labels.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>

#include "base/failure.h"
#include "base/severity.h"

namespace vestrimo::server {

namespace {

struct LabelEntry {
  std::string name;  // upper-case form
  std::optional<int> code;
  LabelSelection selection;
};

// Every code, the one without a name (0) included.
constexpr int kCodes = 5;

// The names and what each selects: NEUTRAL adds 0, the code without a name,
// to its own; BAD selects the bad labels; the others their own code; and
// "^NAME" every code that NAME does not select.
const std::vector<LabelEntry>& label_table() {
  // Built once, on the first call, and kept until the program ends, so the row pointers from
  // find_label and the views from label_names stay valid.
  static const std::vector<LabelEntry> table = [] {
    std::vector<LabelEntry> plain;
    std::vector<int> bad;
    // The bad codes need a pass of their own: the BAD row is added right after NEUTRAL, before the
    // second loop has seen the later severities.
    for (const base::Severity& severity : base::kSeverities) {
      if (severity.bad) bad.push_back(severity.code);
    }
    for (const base::Severity& severity : base::kSeverities) {
      if (severity.name == "NEUTRAL") {
        plain.push_back(
            {std::string(severity.name), severity.code, {SelectionKind::kCodeList, {0, severity.code}}});
        plain.push_back({"BAD", std::nullopt, {SelectionKind::kCodeList, bad}});
      } else {
        plain.push_back(
            {std::string(severity.name), severity.code, {SelectionKind::kOneCode, {severity.code}}});
      }
    }
    std::vector<LabelEntry> all = plain;
    // Walks `plain` while appending to `all`, so the growth cannot invalidate the iteration and no
    // name gets a second "^". For ERROR, which selects 3, the row "^ERROR" holds 0, 1, 2, 4.
    for (const LabelEntry& entry : plain) {
      std::vector<int> others;
      for (int code = 0; code < kCodes; ++code) {
        if (std::find(entry.selection.codes.begin(), entry.selection.codes.end(), code) ==
            entry.selection.codes.end())
          others.push_back(code);
      }
      all.push_back({"^" + entry.name, std::nullopt, {SelectionKind::kNegationSet, others}});
    }
    return all;
  }();
  return table;
}

const LabelEntry* find_label(std::string_view name) {
  const std::string upper = upper_label(name);
  for (const LabelEntry& entry : label_table()) {
    if (entry.name == upper) return &entry;
  }
  return nullptr;
}

}  // namespace

std::vector<std::string_view> label_names() {
  std::vector<std::string_view> names;
  for (const LabelEntry& entry : label_table()) names.push_back(entry.name);
  return names;
}

std::string upper_label(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(name.data());
  std::size_t pos = 0;
  while (pos < name.size()) {
    utf8proc_int32_t cp = 0;
    const utf8proc_ssize_t used = utf8proc_iterate(bytes + pos, name.size() - pos, &cp);
    if (used <= 0) {  // not UTF-8: keep the byte, it matches no name anyway
      out.push_back(name[pos]);
      ++pos;
      continue;
    }
    // Four bytes hold the longest UTF-8 form of a code point.
    utf8proc_uint8_t encoded[4];
    const utf8proc_ssize_t len = utf8proc_encode_char(utf8proc_toupper(cp), encoded);
    out.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(len));
    pos += static_cast<std::size_t>(used);
  }
  return out;
}

std::optional<int> resolve_label(std::string_view name) {
  const LabelEntry* entry = find_label(name);
  return entry ? entry->code : std::nullopt;
}

LabelSelection expand_label(std::string_view name) {
  const LabelEntry* entry = find_label(name);
  // The default selection has kind kNoValue, by which expand_labels recognises a name the table
  // lacks.
  return entry ? entry->selection : LabelSelection{};
}

std::vector<json::Json> expand_labels(const std::vector<json::Json>& names) {
  // The flag arrays are indexed by code without a bounds check, so each severity code must lie in
  // 0..kCodes-1.
  std::array<bool, kCodes> includes{};
  bool include_null = false;
  std::array<bool, kCodes> excludes;
  // Starts full because each negated name narrows it: "^WARNING" leaves 0, 1, 3, 4, and "^ERROR"
  // after it leaves 0, 1, 4.
  excludes.fill(true);
  bool negated = false;

  for (const json::Json& name : names) {
    if (!name.is_string()) base::fail(std::string("a label name must be a text, not ") + kind_name(name));
    const std::string& text = name.as_string();
    const LabelSelection selection = expand_label(text);
    if (!text.empty() && text[0] == '^') {
      negated = true;
      if (selection.kind == SelectionKind::kNoValue) base::fail("unknown label name after \"^\": " + text);
      std::array<bool, kCodes> allowed{};
      for (int code : selection.codes) allowed[code] = true;
      for (int code = 0; code < kCodes; ++code) excludes[code] = excludes[code] && allowed[code];
    } else if (selection.kind == SelectionKind::kNoValue) {
      include_null = true;
    } else {
      for (int code : selection.codes) includes[code] = true;
    }
  }

  std::vector<json::Json> result;
  // One negated name anywhere in the list makes the plain names count for nothing: ERROR with
  // "^WARNING" gives 0, 1, 3, 4, the same as "^WARNING" alone.
  const std::array<bool, kCodes>& chosen = negated ? excludes : includes;
  for (int code = 0; code < kCodes; ++code) {
    if (chosen[code]) result.push_back(json::json_integer(code));
  }
  if (!negated && include_null) result.emplace_back();  // the null member
  return result;
}

}  // namespace vestrimo::server
