#include "present/table.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "base/text.h"
#include "base/utf8.h"
#include "present/entry_fields.h"
#include "present/grid.h"
#include "present/local_time.h"
#include "present/measure.h"
#include "present/style.h"
#include "present/terminal.h"
#include "present/wrap.h"
#include "server/json_reader.h"

namespace vestrimo::present {

namespace {

using server::Json;
using server::JsonObject;

// Header names and the entry key that each one shows, matched exactly.
constexpr std::pair<std::string_view, std::string_view> kFieldMap[] = {
    {"Label", "label"}, {"Kind", "kind"}, {"Time", "ts"},   {"Host", "host"},       {"Proc", "proc"},
    {"PID", "pid"},     {"Text", "text"}, {"R", "relabel"}, {"Relabel", "relabel"},
};

constexpr std::string_view kDefaultFields[] = {"Label", "R", "Time", "Host", "Proc", "PID", "Text"};

// Labels whose rows show in red.
constexpr std::string_view kBadLabels[] = {"WARNING", "ERROR", "CRITICAL"};

enum class Form { kText, kTable, kCsv, kHtml, kLatex, kNone };

// The entries of a reply, handed out one at a time by place. What `at`
// returns stays valid until its next call.
struct EntryAt {
  std::size_t count;
  std::function<Json&(std::size_t)> at;
};

struct Selection {
  std::vector<std::string> names;
  std::vector<std::string_view> keys;
};

Form form_of(const std::optional<std::string>& format) {
  if (!format) return Form::kNone;
  if (*format == "text") return Form::kText;
  if (*format == "table") return Form::kTable;
  if (*format == "csv") return Form::kCsv;
  if (*format == "html") return Form::kHtml;
  if (*format == "latex") return Form::kLatex;
  return Form::kNone;
}

std::optional<std::string_view> key_of(std::string_view name) {
  for (const auto& [field, key] : kFieldMap)
    if (field == name) return key;
  return std::nullopt;
}

// The header names picked by --fields (split at commas, unknown names
// dropped, repeats kept), or the default selection.
Selection select_fields(const std::optional<std::string>& fields) {
  Selection selection;
  auto pick = [&](std::string_view name) {
    if (std::optional<std::string_view> key = key_of(name)) {
      selection.names.emplace_back(name);
      selection.keys.push_back(*key);
    }
  };
  if (!fields) {
    for (std::string_view name : kDefaultFields) pick(name);
    return selection;
  }
  for (const std::string& name : base::split_commas(*fields)) pick(name);
  return selection;
}

std::string join(const std::vector<std::string>& pieces, std::string_view delimiter) {
  std::string out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i) out += delimiter;
    out += pieces[i];
  }
  return out;
}

void print_line(std::string line) {
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
}

// How many rows the entry stands for: 1 when "count" is missing.
long long repeat_count(const JsonObject& entry) {
  const Json* count = server::find(entry, "count");
  if (!count) return 1;
  if (!count->is_integer())
    base::fail("query entry's \"count\" is not an integer: " + server::text_form(*count));
  const std::string& digits = count->as_integer().digits;
  if (std::optional<long long> n = server::to_long(count->as_integer())) return *n;
  if (!digits.empty() && digits[0] == '-') return 0;
  base::fail("query entry's \"count\" is too large: " + digits);
}

bool is_bad_label(const JsonObject& entry) {
  const Json* label = server::find(entry, "label");
  if (!label || !label->is_string()) return false;
  return std::find(std::begin(kBadLabels), std::end(kBadLabels), label->as_string()) != std::end(kBadLabels);
}

// What the table form's width budget needs: the wrap width of the message
// column when the terminal is to be filled. Raises the entries' null
// "relabel" to "-" as the table form shows it.
long long smart_width(const EntryAt& entries, const Selection& selection) {
  std::vector<std::pair<std::string_view, size_t>> sizes;
  for (std::string_view key : selection.keys) {
    if (key == "text") continue;
    bool seen = std::any_of(sizes.begin(), sizes.end(), [&](const auto& s) { return s.first == key; });
    if (!seen) sizes.emplace_back(key, key.size());
  }
  for (std::size_t i = 0; i < entries.count; ++i) {
    JsonObject& entry = entry_object(entries.at(i));
    for (auto& [key, size] : sizes) {
      size_t length = 0;
      if (key == "relabel") {
        Json* relabel = server::find(entry, "relabel");
        if (relabel && relabel->is_null()) *relabel = Json("-");
        length = base::char_count(text_member(entry, key));
      } else if (key == "ts") {
        length = base::char_count(local_time_text(ts_member(entry), kDateTimePattern));
      } else if (key == "proc") {
        length = base::char_count(highlight(text_member(entry, key), true, true));
      } else if (key == "pid") {
        length = pid_digits(entry).size();
      } else {
        length = base::char_count(text_member(entry, key));
      }
      size = std::max(size, length);
    }
  }
  long long total = 4;
  for (const auto& [key, size] : sizes) total += static_cast<long long>(size) + 3;
  return terminal_width() - total;
}

// The wrap width of the message column: -1 (none) outside the table form;
// in it the --columns value, where 0 asks for the terminal's remaining
// width (80 when nothing remains). No value when --columns was given bare.
std::optional<long long> wrap_width(Form form, const base::Options& args, const EntryAt& entries,
                                    const Selection& selection) {
  if (form != Form::kTable) return -1;
  long long smart = smart_width(entries, selection);
  if (!args.columns) return std::nullopt;
  if (*args.columns != 0) return *args.columns;
  return smart == 0 ? 80 : smart;
}

struct RowRules {
  Form form;
  bool no_color;
  std::optional<long long> wrap;
};

// One cell of `key` for `entry` by the rules of the form.
Cell make_cell(const JsonObject& entry, std::string_view key, const RowRules& rules) {
  bool strict = rules.form == Form::kText || rules.form == Form::kTable;
  if (key == "label" || key == "kind" || key == "host" || key == "relabel") {
    const Json* value = server::find(entry, key);
    if (key == "relabel" && value && value->is_null()) {
      if (rules.form == Form::kText) return std::string();
      if (rules.form == Form::kTable) return std::string("-");
      return std::nullopt;
    }
    if (strict) return text_member(entry, key);
    if (!value || value->is_null()) return std::nullopt;
    return server::text_form(*value);
  }
  if (key == "ts") return local_time_text(ts_member(entry), kDateTimePattern);
  if (key == "proc") return highlight(text_member(entry, key), rules.no_color);
  if (key == "pid") {
    std::string digits = pid_digits(entry);
    return digits == "0" ? std::string("N/A") : digits;
  }
  // key == "text"
  const std::string& text = text_member(entry, key);
  if (!rules.wrap) base::fail("the column width option (-c/--columns) needs a value in the table form");
  if (*rules.wrap < 0) return highlight(text, rules.no_color);
  return highlight(wrap_text(text, *rules.wrap), rules.no_color);
}

// Prints the entries that `entries` hands out, by place, in the form
// args.format.
void print_entries(const EntryAt& entries, const base::Options& args) {
  const Form form = form_of(args.format);
  const Selection selection = select_fields(args.fields);

  if (form == Form::kText && !args.no_header) {
    if (!args.delim) base::fail("the delimiter option (-d/--delimiter) needs a value in the text form");
    print_line(join(selection.names, *args.delim));
  }

  RowRules rules{form, args.no_color, wrap_width(form, args, entries, selection)};
  const bool may_be_red = !args.no_color && (form == Form::kText || form == Form::kTable);

  Grid grid;
  grid.header = selection.names;
  for (std::size_t i = 0; i < entries.count; ++i) {
    Json& item = entries.at(i);
    const JsonObject& entry = entry_object(item);
    Row row;
    row.reserve(selection.keys.size());
    for (std::string_view key : selection.keys) row.push_back(make_cell(entry, key, rules));
    if (may_be_red && is_bad_label(entry))
      for (Cell& cell : row)
        if (cell) *cell = red(*cell);

    if (form == Form::kText) {
      // A delimiter given bare cannot join a row; printing the row without
      // one would silently drop the entries, so the run fails instead.
      if (!args.delim) base::fail("the delimiter option (-d/--delimiter) needs a value in the text form");
      std::vector<std::string> cells;
      cells.reserve(row.size());
      for (Cell& cell : row) cells.push_back(std::move(*cell));
      print_line(join(cells, *args.delim));
      continue;
    }
    long long times = repeat_count(entry);
    // Rows are kept until the column widths are known: each cell keeps
    // only the room its text needs.
    for (Cell& cell : row)
      if (cell) cell->shrink_to_fit();
    add_row(grid, std::move(row), times);
    // The entry is not needed any more once its row is built.
    item = Json();
  }

  switch (form) {
    case Form::kText:
      return;
    case Form::kTable:
      write_grid(grid, stdout);
      return;
    case Form::kCsv:
      write_csv(grid, stdout);
      return;
    case Form::kHtml:
      write_html(grid, stdout);
      return;
    case Form::kLatex:
      write_latex(grid, stdout);
      return;
    case Form::kNone:
      break;
  }
  base::fail(args.format ? "unknown output format: " + *args.format
                         : "no output format chosen (-f/--format given bare)");
}

}  // namespace

std::vector<std::string_view> field_names() {
  std::vector<std::string_view> names;
  for (const auto& [name, key] : kFieldMap) names.push_back(name);
  return names;
}

void print_table(server::JsonArray& entries, const base::Options& args) {
  print_entries({entries.size(), [&](std::size_t i) -> Json& { return entries[i]; }}, args);
}

void print_table(const std::vector<std::string_view>& entry_texts, const base::Options& args) {
  Json scratch;
  print_entries({entry_texts.size(),
                 [&](std::size_t i) -> Json& {
                   scratch = server::read_json_or_fail(entry_texts[i], "query entry");
                   return scratch;
                 }},
                args);
}

}  // namespace vestrimo::present
