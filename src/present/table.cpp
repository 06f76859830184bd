#include "present/table.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "base/highlight_markers.h"
#include "base/output_buffer.h"
#include "base/severity.h"
#include "base/text.h"
#include "base/utf8.h"
#include "json/lexer.h"
#include "present/entry_fields.h"
#include "present/grid.h"
#include "present/local_time.h"
#include "present/measure.h"
#include "present/style.h"
#include "present/terminal.h"
#include "present/wrap.h"

namespace vestrimo::present {

namespace {

using Kind = EntryMember::Kind;

// Header names and the entry member that each one shows, matched exactly.
constexpr std::pair<std::string_view, Field> kFieldMap[] = {
    {"Label", Field::kLabel}, {"Kind", Field::kKind}, {"Time", Field::kTs},
    {"Host", Field::kHost},   {"Proc", Field::kProc}, {"PID", Field::kPid},
    {"Text", Field::kText},   {"R", Field::kRelabel}, {"Relabel", Field::kRelabel},
};

constexpr std::string_view kDefaultFields[] = {"Label", "R", "Time", "Host", "Proc", "PID", "Text"};

using Form = base::OutputForm;

struct Selection {
  std::vector<std::string> names;
  std::vector<Field> fields;
};

// The header names picked by --fields (split at commas, unknown names
// dropped, repeats kept), or the default selection.
Selection select_fields(const std::optional<std::string>& fields) {
  Selection selection;
  auto pick = [&](std::string_view name) {
    for (const auto& [header, field] : kFieldMap) {
      if (header != name) continue;
      selection.names.emplace_back(name);
      selection.fields.push_back(field);
      return;
    }
  };
  if (!fields) {
    for (std::string_view name : kDefaultFields) pick(name);
    return selection;
  }
  for (const std::string& name : base::split_commas(*fields)) pick(name);
  return selection;
}

// The members that building a row reads: the selected ones, the label that
// makes a row red and the count that repeats it.
FieldSet row_fields(const Selection& selection) {
  FieldSet fields = field_bit(Field::kLabel) | field_bit(Field::kCount);
  for (Field field : selection.fields) fields |= field_bit(field);
  return fields;
}

// How many rows the entry stands for: 1 when "count" is missing.
long long repeat_count(const Entry& entry) {
  const EntryMember& count = entry[Field::kCount];
  if (count.kind == Kind::kMissing) return 1;
  if (count.kind != Kind::kInteger)
    base::fail("query entry's \"count\" is not an integer: " + text_form(count));
  long long times = 0;
  const char* end = count.text.data() + count.text.size();
  const auto [stop, error] = std::from_chars(count.text.data(), end, times);
  if (error == std::errc() && stop == end) return times;
  if (count.text[0] == '-') return 0;
  base::fail("query entry's \"count\" is too large: " + std::string(count.text));
}

bool is_bad_label(const Entry& entry) {
  const EntryMember& label = entry[Field::kLabel];
  if (label.kind != Kind::kText) return false;
  return base::is_bad_label(label.text);
}

// The table form's width budget: for each column but the message, the
// longest value of its member, at least the member name's length; a null
// "relabel" counts as the "-" that its cell shows. What the terminal leaves
// of its width is the message column's wrap width.
struct Budget {
  std::vector<std::pair<Field, size_t>> sizes;
};

Budget budget_of(const Selection& selection) {
  Budget budget;
  for (Field field : selection.fields) {
    if (field == Field::kText) continue;
    const bool seen = std::any_of(budget.sizes.begin(), budget.sizes.end(),
                                  [&](const auto& size) { return size.first == field; });
    if (!seen) budget.sizes.emplace_back(field, field_name(field).size());
  }
  return budget;
}

// Counts the entry's values into the budget; fails when one is missing or
// of the wrong kind.
void count_entry(Budget& budget, const Entry& entry, std::string& scratch) {
  for (auto& [field, size] : budget.sizes) {
    size_t length = 0;
    switch (field) {
      case Field::kRelabel:
        length = entry[field].kind == Kind::kNull ? 1 : base::char_count(text_member(entry, field));
        break;
      case Field::kTs:
        length = local_time_length(ts_member(entry));
        break;
      case Field::kProc:
        scratch.clear();
        append_highlighted(text_member(entry, field), true, true, scratch);
        length = base::char_count(scratch);
        break;
      case Field::kPid:
        length = pid_digits(entry).size();
        break;
      default:
        length = base::char_count(text_member(entry, field));
    }
    size = std::max(size, length);
  }
}

// The terminal's width less what the columns but the message take.
long long smart_width(const Budget& budget) {
  long long total = 4;
  for (const auto& [field, size] : budget.sizes) total += static_cast<long long>(size) + 3;
  return terminal_width() - total;
}

// The wrap width of the message column in the table form: the --columns
// value, where 0 asks for the terminal's remaining width (80 when nothing
// remains). No value when --columns was given bare.
std::optional<long long> wrap_width(const base::Options& args, long long smart) {
  if (!args.columns) return std::nullopt;
  if (*args.columns != 0) return *args.columns;
  return smart == 0 ? 80 : smart;
}

constexpr std::string_view kColumnsBare =
    "the column width option (-c/--columns) needs a value in the table form";

struct RowRules {
  Form form;
  bool no_color;
  std::optional<long long> wrap;
};

// Room that cells are built in, kept from row to row.
struct CellRoom {
  std::vector<std::string> cells;  // one per column
  std::vector<std::string_view> views;
  std::string expanded;  // a message with its whitespace expanded for wrapping
  std::vector<WrappedLine> lines;
  std::vector<size_t> line_widths;
  std::string wrapped;
  std::string row;  // a row written once and repeated
};

// The message as the table form wraps it: its lines joined with LF in
// room.wrapped.
std::string_view wrapped_message(std::string_view text, long long width, CellRoom& room) {
  const std::string_view source = wrap_lines(text, width, room.expanded, room.lines);
  room.wrapped.clear();
  for (const WrappedLine& line : room.lines) {
    if (!room.wrapped.empty()) room.wrapped += '\n';
    room.wrapped.append(source.substr(line.begin, line.end - line.begin));
  }
  return room.wrapped;
}

// The message of the entry; fails when it is needed in the table form but
// --columns was given bare.
std::string_view message_of(const Entry& entry, const RowRules& rules) {
  std::string_view text = text_member(entry, Field::kText);
  if (!rules.wrap) base::fail(std::string(kColumnsBare));
  return text;
}

// Appends the cell of `field` for `entry` by the rules of the form; a null
// cell adds nothing.
void append_cell(const Entry& entry, Field field, const RowRules& rules, CellRoom& room, std::string& out) {
  const bool strict = rules.form == Form::Text || rules.form == Form::Table;
  switch (field) {
    case Field::kTs:
      append_local_time(ts_member(entry), ' ', out);
      return;
    case Field::kProc:
      append_highlighted(text_member(entry, field), rules.no_color, false, out);
      return;
    case Field::kPid: {
      const std::string_view digits = pid_digits(entry);
      out += digits == "0" ? std::string_view("N/A") : digits;
      return;
    }
    case Field::kText: {
      const std::string_view text = message_of(entry, rules);
      if (*rules.wrap >= 0) {
        append_highlighted(wrapped_message(text, *rules.wrap, room), rules.no_color, false, out);
      } else {
        append_highlighted(text, rules.no_color, false, out);
      }
      return;
    }
    default: {  // label, kind, host, relabel
      const EntryMember& value = entry[field];
      if (field == Field::kRelabel && value.kind == Kind::kNull) {
        if (rules.form == Form::Table) out += '-';
        return;
      }
      if (strict) {
        out += text_member(entry, field);
      } else if (value.kind == Kind::kText) {
        out += value.text;
      } else if (value.kind != Kind::kMissing && value.kind != Kind::kNull) {
        out += text_form(value);
      }
      return;
    }
  }
}

// Whether highlighting may change `text`: without a '<' it holds no marker.
bool has_marker(std::string_view text) {
  return text.find('<') != std::string_view::npos;
}

// The width of the message's cell in the bordered grid (its widest line).
size_t message_width(std::string_view text, const RowRules& rules, CellRoom& room) {
  const bool has_sequence = text.find('\x1b') != std::string_view::npos;
  if (*rules.wrap >= 0 && !has_sequence) {
    const std::string_view joined = wrapped_message(text, *rules.wrap, room);
    if (!has_marker(text) || highlights_in_place(joined)) {
      // Each line shows its characters less the markers of the spans on it.
      std::vector<size_t>& widths = room.line_widths;
      widths.clear();
      for (const WrappedLine& line : room.lines) widths.push_back(line.chars);
      size_t line = 0;
      size_t line_end = room.lines.empty() ? 0 : room.lines[0].end - room.lines[0].begin;
      auto drop_marker_at = [&](size_t offset) {
        while (offset >= line_end) {
          ++line;
          line_end += 1 + room.lines[line].end - room.lines[line].begin;
        }
        widths[line] -= 4;
      };
      size_t pos = 0;
      base::MarkedSpan span;
      while (base::next_marked_span(joined, pos, span)) {
        drop_marker_at(static_cast<size_t>(span.whole.data() - joined.data()));
        drop_marker_at(pos - 4);
      }
      return widths.empty() ? 0 : *std::max_element(widths.begin(), widths.end());
    }
    text = joined;
  } else if (*rules.wrap >= 0) {
    text = wrapped_message(text, *rules.wrap, room);
  }
  if (!has_marker(text)) return widest_line(text);
  std::string& cell = room.cells.front();
  cell.clear();
  append_highlighted(text, rules.no_color, false, cell);
  return widest_line(cell);
}

// The width of the cell of `field` but the message in the bordered grid
// (its widest line, red styling left aside, as the grid measures it), with
// the failures of append_cell.
size_t cell_width(const Entry& entry, Field field, const RowRules& rules, CellRoom& room) {
  switch (field) {
    case Field::kTs:
      return local_time_length(ts_member(entry));
    case Field::kPid: {
      const std::string_view digits = pid_digits(entry);
      return digits == "0" ? 3 : digits.size();
    }
    case Field::kProc: {
      const std::string_view proc = text_member(entry, field);
      if (!has_marker(proc)) return widest_line(proc);
      std::string& cell = room.cells.front();
      cell.clear();
      append_highlighted(proc, rules.no_color, false, cell);
      return widest_line(cell);
    }
    default:  // label, kind, host, relabel
      if (field == Field::kRelabel && entry[field].kind == Kind::kNull) return 1;
      return widest_line(text_member(entry, field));
  }
}

// Checks the cell of `field` for `entry` by the rules of the csv, html and
// latex forms, which show every value: the same failures as append_cell.
void check_cell(const Entry& entry, Field field) {
  switch (field) {
    case Field::kTs:
      local_time_length(ts_member(entry));
      return;
    case Field::kProc:
    case Field::kText:
      text_member(entry, field);
      return;
    case Field::kPid:
      pid_digits(entry);
      return;
    default:
      return;
  }
}

// Builds every cell of the row of `entry` in room.cells (views in room.views).
void build_row(const Entry& entry, const Selection& selection, const RowRules& rules, CellRoom& room) {
  for (std::size_t c = 0; c < selection.fields.size(); ++c) {
    room.cells[c].clear();
    append_cell(entry, selection.fields[c], rules, room, room.cells[c]);
    room.views[c] = room.cells[c];
  }
}

// The text form: a line per entry, printed as soon as it is built.
void print_text_lines(const EntryList& entries, const Selection& selection, const base::Options& args,
                      const RowRules& rules, Entry& entry, CellRoom& room, base::OutputBuffer& out) {
  const bool may_be_red = !args.no_color;
  EntryReader reader = read_entries(entries);
  while (read_next(reader, entry, row_fields(selection))) {
    build_row(entry, selection, rules, room);
    // A delimiter given bare cannot join a row; printing the row without
    // one would silently drop the entries, so the run fails instead.
    if (!args.delim) base::fail("the delimiter option (-d/--delimiter) needs a value in the text form");
    const bool red = may_be_red && is_bad_label(entry);
    for (std::size_t c = 0; c < room.views.size(); ++c) {
      if (c) out.text += *args.delim;
      if (red) {
        append_red(room.views[c], out.text);
      } else {
        out.text += room.views[c];
      }
    }
    out.text += '\n';
    out.spill();
  }
}

// The first reading of the csv, html and latex forms: checks every entry as
// its row would be built.
void check_rows(const EntryList& entries, const Selection& selection, Entry& entry) {
  EntryReader reader = read_entries(entries);
  while (read_next(reader, entry, row_fields(selection))) {
    for (Field field : selection.fields) check_cell(entry, field);
    repeat_count(entry);
  }
}

// What the first reading of the table form finds.
struct TableMeasure {
  long long smart = 0;  // the terminal's width left for the message column
  bool any_row = false;
  // The messages of the rows that show, as the reply holds them (their
  // bytes between the quotes, and whether these hold an escape), when the
  // message is selected: their width waits for the wrap width.
  std::vector<std::pair<std::string_view, bool>> messages;
};

// The first reading of the table form: the width budget of every entry, and
// the checks and column widths (but the message's) of the rows. A failure
// of the budget ends the run at once; the first failure of a row only once
// the budget has read every entry, as the budget comes first.
TableMeasure measure_table(const EntryList& entries, const Selection& selection, const base::Options& args,
                           std::vector<size_t>& widths, Entry& entry, CellRoom& room) {
  TableMeasure measure;
  Budget budget = budget_of(selection);
  const RowRules rules{Form::Table, args.no_color, -1};
  const bool has_message =
      std::find(selection.fields.begin(), selection.fields.end(), Field::kText) != selection.fields.end();
  std::vector<size_t> row_widths(selection.fields.size());
  std::exception_ptr row_failure;
  EntryReader reader = read_entries(entries);
  while (read_next(reader, entry, row_fields(selection))) {
    count_entry(budget, entry, room.wrapped);
    if (row_failure) continue;
    try {
      for (std::size_t c = 0; c < selection.fields.size(); ++c) {
        const Field field = selection.fields[c];
        if (field == Field::kText) {
          text_member(entry, field);
          if (!args.columns) base::fail(std::string(kColumnsBare));
          row_widths[c] = 0;
        } else {
          row_widths[c] = cell_width(entry, field, rules, room);
        }
      }
      if (repeat_count(entry) <= 0) continue;
    } catch (const base::Failure&) {
      row_failure = std::current_exception();
      continue;
    }
    measure.any_row = true;
    for (std::size_t c = 0; c < widths.size(); ++c) widths[c] = std::max(widths[c], row_widths[c]);
    if (has_message) {
      const EntryMember& message = entry[Field::kText];
      measure.messages.push_back({message.raw, message.escaped});
    }
  }
  measure.smart = smart_width(budget);
  if (row_failure) std::rethrow_exception(row_failure);
  return measure;
}

// The message column's width from the messages that measure_table kept.
void measure_messages(const Selection& selection, const TableMeasure& measure, const RowRules& rules,
                      std::vector<size_t>& widths, CellRoom& room) {
  size_t widest = 0;
  std::string decoded;
  for (const auto& [raw, escaped] : measure.messages) {
    widest = std::max(widest, message_width(json::string_text(raw, escaped, decoded), rules, room));
  }
  for (std::size_t c = 0; c < widths.size(); ++c) {
    if (selection.fields[c] == Field::kText) widths[c] = std::max(widths[c], widest);
  }
}

// One row in the form of the table.
void append_row(Form form, std::span<const std::string_view> cells, const std::vector<size_t>& widths,
                bool red, std::string& out) {
  switch (form) {
    case Form::Table:
      append_grid_row(cells, widths, red, out);
      return;
    case Form::Csv:
      append_csv_record(cells, out);
      return;
    case Form::Html:
      append_html_row(cells, out);
      return;
    default:
      append_latex_row(cells, out);
  }
}

// The second reading: prints the rows, each as often as its entry says.
void print_rows(const EntryList& entries, const Selection& selection, const base::Options& args,
                const RowRules& rules, const std::vector<size_t>& widths, Entry& entry, CellRoom& room,
                base::OutputBuffer& out) {
  const bool may_be_red = !args.no_color && rules.form == Form::Table;
  EntryReader reader = read_entries(entries);
  while (read_next(reader, entry, row_fields(selection))) {
    const long long times = repeat_count(entry);
    if (times <= 0) {
      continue;
    }
    build_row(entry, selection, rules, room);
    const bool red = may_be_red && is_bad_label(entry);
    if (times == 1) {
      append_row(rules.form, room.views, widths, red, out.text);
      out.spill();
    } else {
      room.row.clear();
      append_row(rules.form, room.views, widths, red, room.row);
      for (long long n = 0; n < times; ++n) {
        out.text += room.row;
        out.spill();
      }
    }
  }
}

}  // namespace

std::vector<std::string_view> field_names() {
  std::vector<std::string_view> names;
  for (const auto& [name, key] : kFieldMap) names.push_back(name);
  return names;
}

Form table_form(const base::Options& args) {
  const std::optional<Form> form = base::output_form(args.format);
  if (!form || *form == Form::Json || *form == Form::Syslog) {
    base::fail(args.format ? "unknown output format: " + *args.format
                           : "no output format chosen (-f/--format given bare)");
  }
  return *form;
}

void print_table(const EntryList& entries, const base::Options& args, base::OutputBuffer& out) {
  const Form form = table_form(args);
  const Selection selection = select_fields(args.fields);
  std::vector<std::string_view> header(selection.names.begin(), selection.names.end());

  if (form == Form::Text && !args.no_header) {
    if (!args.delim) base::fail("the delimiter option (-d/--delimiter) needs a value in the text form");
    for (std::size_t c = 0; c < header.size(); ++c) {
      if (c) out.text += *args.delim;
      out.text += header[c];
    }
    out.text += '\n';
  }

  Entry entry;
  CellRoom room;
  room.cells.resize(std::max<std::size_t>(selection.fields.size(), 1));
  room.views.resize(selection.fields.size());
  if (form == Form::Text) {
    print_text_lines(entries, selection, args, RowRules{form, args.no_color, -1}, entry, room, out);
    out.flush();
    return;
  }

  std::vector<size_t> widths;
  for (std::string_view name : header) widths.push_back(widest_line(name));
  if (form == Form::Table) {
    const TableMeasure measure = measure_table(entries, selection, args, widths, entry, room);
    const RowRules rules{form, args.no_color, wrap_width(args, measure.smart)};
    if (header.empty()) return;
    measure_messages(selection, measure, rules, widths, room);
    append_grid_rule(widths, out.text);
    append_grid_row(header, widths, false, out.text);
    append_grid_rule(widths, out.text);
    print_rows(entries, selection, args, rules, widths, entry, room, out);
    if (measure.any_row) append_grid_rule(widths, out.text);
    out.flush();
    return;
  }

  const RowRules rules{form, args.no_color, -1};
  check_rows(entries, selection, entry);
  switch (form) {
    case Form::Csv:
      append_csv_record(header, out.text);
      print_rows(entries, selection, args, rules, widths, entry, room, out);
      break;
    case Form::Html:
      append_html_head(header, out.text);
      print_rows(entries, selection, args, rules, widths, entry, room, out);
      append_html_tail(out.text);
      break;
    case Form::Latex:
      if (header.empty()) return;
      append_latex_head(header, out.text);
      print_rows(entries, selection, args, rules, widths, entry, room, out);
      append_latex_tail(out.text);
      break;
    default:
      break;  // the text and table forms are printed above
  }
  out.flush();
}

}  // namespace vestrimo::present
