// Feedback for an operator at a terminal: hints and progress that appear
// only when standard error is a terminal. A pipe or a file (a front end, a
// script, a log) never receives a byte of it, and nothing here touches
// standard output or the exit status.
#pragma once

#include <string>
#include <string_view>

namespace vestrimo::base {

// True when standard error is a terminal (asked once per run).
bool notes_wanted();

// Writes `line` and a line feed on standard error, only when notes_wanted().
// Standard output is flushed first, so both keep their order on a screen.
void note(std::string_view line);

// Rewrites the current terminal line with `text` (a carriage return, the
// text, and "erase to the end of the line"), without a line feed, only when
// notes_wanted(): a progress line that updates in place.
void note_in_place(std::string_view text);

// "12,345,678": a count with thousands separators, for notes.
std::string grouped(unsigned long long count);

}  // namespace vestrimo::base
