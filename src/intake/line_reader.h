// Line-by-line reading of an input stream that hands over each line as soon
// as it is complete, so a line typed or piped in is handled before the next
// one arrives, and memory grows only with the longest line.
#pragma once

#include <functional>
#include <string_view>

namespace vestrimo::intake {

// Reads `fd` with read(2) in large chunks until end of input and calls
// `handle` with every line as read: its bytes up to and including the line
// feed, or without one for a last line that has none. The view is valid only
// during the call. A read error is an unexpected failure.
void read_lines(int fd, const std::function<void(std::string_view)>& handle);

// Like read_lines, but hands over all the complete lines that one read made
// available at once, as one block (a last line without line feed comes at
// the end of input as a block of its own). Callers that work on several
// lines together use it; nothing waits for more input than the block.
void read_line_blocks(int fd, const std::function<void(std::string_view)>& handle_block);

// The first line of `block` (with its line feed, if any), removed from it.
std::string_view next_line(std::string_view& block);

// `line` without the line feed at its end, if any; a carriage return stays.
std::string_view without_line_feed(std::string_view line);

}  // namespace vestrimo::intake
