// The server's highlight markers: the pair it puts around the spans of a
// process name or message that a search matched, and how a line's marked
// spans are found. The stand-in writes them; the presentation reads them.
#pragma once

#include <string_view>
#include <vector>

namespace vestrimo::base {

inline constexpr std::string_view kOpenMarker = "<#%@";
inline constexpr std::string_view kCloseMarker = "@%#>";

// One marked span of a line.
struct MarkedSpan {
  std::string_view whole;  // the span with both markers
  std::string_view inner;  // the text between them
};

// The marked spans of `line`, left to right: each from an opening marker up
// to the first closing marker that begins after the whole opening marker.
// An opening marker without a closing one after it marks nothing.
std::vector<MarkedSpan> marked_spans(std::string_view line);

// The same one span at a time, without collecting them: finds the first
// span at or after byte `pos` of `line`, sets `span` to it and `pos` to the
// byte after it, and returns true; returns false when no span is left.
bool next_marked_span(std::string_view line, std::size_t& pos, MarkedSpan& span);

}  // namespace vestrimo::base
