#include "query/hostlist.h"

#include <string>

#include "base/failure.h"
#include "base/text.h"

namespace vestrimo::query {

namespace {

// A number range of a bracket group, written with `width` digits at least.
struct Range {
  unsigned long long low = 0;
  unsigned long long high = 0;
  std::size_t width = 0;
};

// One part of an item: plain text (no ranges) or a bracket group.
struct Segment {
  std::string text;
  std::vector<Range> ranges;
};

[[noreturn]] void refuse(std::string_view expression, std::string_view why) {
  base::fail("bad host list \"" + std::string(expression) + "\": " + std::string(why));
}

[[noreturn]] void refuse_size(std::string_view expression) {
  refuse(expression, "expands to more than " + std::to_string(kMaxHostNames) + " names");
}

// Reads an all-digit number; refuses anything else or a value too large.
unsigned long long read_number(std::string_view expression, std::string_view digits) {
  if (digits.empty()) refuse(expression, "empty number in a range");
  unsigned long long value = 0;
  for (char c : digits) {
    if (!base::is_digit(c)) refuse(expression, "\"" + std::string(digits) + "\" is not a number");
    if (value > (~0ULL - 9) / 10) refuse(expression, "number " + std::string(digits) + " is too large");
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value;
}

// Reads the inside of one bracket group, "1-3,7".
std::vector<Range> read_group(std::string_view expression, std::string_view inside) {
  if (inside.empty()) refuse(expression, "empty brackets");
  std::vector<Range> ranges;
  for (const std::string& entry : base::split_commas(inside)) {
    const std::string_view piece = entry;
    if (piece.empty()) refuse(expression, "empty entry in brackets");
    const std::size_t dash = piece.find('-');
    const std::string_view low_text = piece.substr(0, dash);
    const std::string_view high_text = dash == std::string_view::npos ? low_text : piece.substr(dash + 1);
    Range range{read_number(expression, low_text), read_number(expression, high_text), low_text.size()};
    if (range.high < range.low) refuse(expression, "range " + std::string(piece) + " runs backwards");
    ranges.push_back(range);
  }
  return ranges;
}

// How many alternatives a segment holds, or more than kMaxHostNames.
std::size_t alternatives(const Segment& segment) {
  if (segment.ranges.empty()) return 1;
  std::size_t total = 0;
  for (const Range& range : segment.ranges) {
    if (range.high - range.low >= kMaxHostNames - total) return kMaxHostNames + 1;
    total += range.high - range.low + 1;
  }
  return total;
}

// The texts that a segment stands for, in order.
std::vector<std::string> spell(const Segment& segment) {
  if (segment.ranges.empty()) return {segment.text};
  std::vector<std::string> texts;
  for (const Range& range : segment.ranges) {
    for (unsigned long long n = range.low;; ++n) {
      std::string text = std::to_string(n);
      if (text.size() < range.width) text.insert(0, range.width - text.size(), '0');
      texts.push_back(std::move(text));
      if (n == range.high) break;
    }
  }
  return texts;
}

// Splits one item into plain text and bracket groups.
std::vector<Segment> read_item(std::string_view expression, std::string_view item) {
  std::vector<Segment> segments;
  std::size_t pos = 0;
  while (pos < item.size()) {
    const std::size_t open = item.find('[', pos);
    if (open != pos) {
      segments.push_back({std::string(item.substr(pos, open - pos)), {}});
      if (open == std::string_view::npos) break;
    }
    const std::size_t close = item.find(']', open);  // balance was checked by the caller
    segments.push_back({"", read_group(expression, item.substr(open + 1, close - open - 1))});
    pos = close + 1;
  }
  return segments;
}

// Appends every combination of the segments, the last one varying fastest.
void append_product(const std::vector<std::vector<std::string>>& segments, std::vector<std::string>& names) {
  std::vector<std::size_t> choice(segments.size(), 0);
  while (true) {
    std::string name;
    for (std::size_t i = 0; i < segments.size(); ++i) name += segments[i][choice[i]];
    names.push_back(std::move(name));
    std::size_t i = segments.size();
    while (i > 0 && ++choice[i - 1] == segments[i - 1].size()) choice[--i] = 0;
    if (i == 0) return;
  }
}

}  // namespace

std::vector<std::string> expand_hostlist(std::string_view expression) {
  // Cut the expression into items at commas outside brackets, checking that
  // brackets pair up and do not nest.
  std::vector<std::string_view> items;
  std::size_t item_start = 0;
  bool in_group = false;
  for (std::size_t pos = 0; pos <= expression.size(); ++pos) {
    const char c = pos < expression.size() ? expression[pos] : ',';
    if (c == '[') {
      if (in_group) refuse(expression, "nested \"[\"");
      in_group = true;
    } else if (c == ']') {
      if (!in_group) refuse(expression, "\"]\" without \"[\"");
      in_group = false;
    } else if (c == ',' && !in_group) {
      if (pos > item_start) items.push_back(expression.substr(item_start, pos - item_start));
      item_start = pos + 1;
    }
  }
  if (in_group) refuse(expression, "\"[\" without \"]\"");

  std::vector<std::string> names;
  for (std::string_view item : items) {
    const std::vector<Segment> segments = read_item(expression, item);
    std::size_t count = 1;
    for (const Segment& segment : segments) {
      const std::size_t size = alternatives(segment);
      if (size > kMaxHostNames || count > (kMaxHostNames - names.size()) / size) refuse_size(expression);
      count *= size;
    }
    std::vector<std::vector<std::string>> spelled;
    for (const Segment& segment : segments) spelled.push_back(spell(segment));
    append_product(spelled, names);
  }
  return names;
}

}  // namespace vestrimo::query
