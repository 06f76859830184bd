#include "server/labels.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>

#include "base/failure.h"

namespace vestrimo::server {

namespace {

struct LabelEntry {
  std::string_view name;  // upper-case form
  std::optional<int> code;
  LabelSelection selection;
};

const std::array<LabelEntry, 10>& label_table() {
  using K = SelectionKind;
  static const std::array<LabelEntry, 10> table = {{
      {"NEUTRAL", 1, {K::kCodeList, {0, 1}}},
      {"BAD", std::nullopt, {K::kCodeList, {2, 3, 4}}},
      {"WARNING", 2, {K::kOneCode, {2}}},
      {"ERROR", 3, {K::kOneCode, {3}}},
      {"CRITICAL", 4, {K::kOneCode, {4}}},
      {"^NEUTRAL", std::nullopt, {K::kNegationSet, {2, 3, 4}}},
      {"^BAD", std::nullopt, {K::kNegationSet, {0, 1}}},
      {"^WARNING", std::nullopt, {K::kNegationSet, {0, 1, 3, 4}}},
      {"^ERROR", std::nullopt, {K::kNegationSet, {0, 1, 2, 4}}},
      {"^CRITICAL", std::nullopt, {K::kNegationSet, {0, 1, 2, 3}}},
  }};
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
  return entry ? entry->selection : LabelSelection{};
}

std::vector<json::Json> expand_labels(const std::vector<json::Json>& names) {
  std::array<bool, 5> includes{};
  bool include_null = false;
  std::array<bool, 5> excludes = {true, true, true, true, true};
  bool negated = false;

  for (const json::Json& name : names) {
    if (!name.is_string()) base::fail(std::string("a label name must be a text, not ") + kind_name(name));
    const std::string& text = name.as_string();
    const LabelSelection selection = expand_label(text);
    if (!text.empty() && text[0] == '^') {
      negated = true;
      if (selection.kind == SelectionKind::kNoValue) base::fail("unknown label name after \"^\": " + text);
      std::array<bool, 5> allowed{};
      for (int code : selection.codes) allowed[code] = true;
      for (int code = 0; code < 5; ++code) excludes[code] = excludes[code] && allowed[code];
    } else if (selection.kind == SelectionKind::kNoValue) {
      include_null = true;
    } else {
      for (int code : selection.codes) includes[code] = true;
    }
  }

  std::vector<json::Json> result;
  const std::array<bool, 5>& chosen = negated ? excludes : includes;
  for (int code = 0; code < 5; ++code) {
    if (chosen[code]) result.push_back(json::json_integer(code));
  }
  if (!negated && include_null) result.emplace_back();  // the null member
  return result;
}

}  // namespace vestrimo::server
