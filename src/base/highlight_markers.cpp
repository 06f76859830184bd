#include "base/highlight_markers.h"

namespace vestrimo::base {

std::vector<MarkedSpan> marked_spans(std::string_view line) {
  std::vector<MarkedSpan> spans;
  std::size_t pos = 0;
  while (true) {
    const std::size_t open = line.find(kOpenMarker, pos);
    if (open == std::string_view::npos) break;
    const std::size_t inner = open + kOpenMarker.size();
    const std::size_t close = line.find(kCloseMarker, inner);
    if (close == std::string_view::npos) break;
    pos = close + kCloseMarker.size();
    spans.push_back({line.substr(open, pos - open), line.substr(inner, close - inner)});
  }
  return spans;
}

}  // namespace vestrimo::base
