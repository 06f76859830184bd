/*
 * Finds marked spans by searching for an opening marker and then a closing one; the collecting
 * function repeats the single step, carrying `pos` along.
 */
#include "base/highlight_markers.h"

namespace vestrimo::base {

bool next_marked_span(std::string_view line, std::size_t& pos, MarkedSpan& span) {
  const std::size_t open = line.find(kOpenMarker, pos);
  if (open == std::string_view::npos) return false;
  const std::size_t inner = open + kOpenMarker.size();
  const std::size_t close = line.find(kCloseMarker, inner);
  // On either false return `pos` and `span` keep their old values.
  if (close == std::string_view::npos) return false;
  pos = close + kCloseMarker.size();
  // Both views point into the storage behind `line`.
  span = {line.substr(open, pos - open), line.substr(inner, close - inner)};
  return true;
}

std::vector<MarkedSpan> marked_spans(std::string_view line) {
  std::vector<MarkedSpan> spans;
  std::size_t pos = 0;
  MarkedSpan span;
  while (next_marked_span(line, pos, span)) spans.push_back(span);
  return spans;
}

}  // namespace vestrimo::base
