// How many characters a text takes on a line without the SGR sequences that
// styling adds.
#pragma once

#include <cstddef>
#include <string_view>

namespace vestrimo::present {

// The number of characters of `text` that show: SGR sequences
// (ESC "[" digits and semicolons "m") count nothing.
size_t visible_width(std::string_view text);

// The visible width of the widest LF-separated line of `text`.
size_t widest_line(std::string_view text);

}  // namespace vestrimo::present
