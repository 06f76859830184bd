// How many characters a text takes on a line without the SGR sequences that
// styling adds, and where a character starts.
#pragma once

#include <cstddef>
#include <string_view>

namespace vestrimo::present {

// The number of characters of `text` that show: SGR sequences
// (ESC "[" digits and semicolons "m") count nothing.
size_t visible_width(std::string_view text);

// The visible width of the widest LF-separated line of `text`.
size_t widest_line(std::string_view text);

// The byte offset at which character number `chars` of `text` begins (the
// size of `text` when it has fewer characters).
size_t byte_offset(std::string_view text, size_t chars);

}  // namespace vestrimo::present
