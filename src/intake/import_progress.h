// What an import has done so far, shown to an operator at a terminal: one
// line that updates in place while lines stream in, then a summary. Nothing
// is shown when standard error is not a terminal.
#pragma once

#include <chrono>

namespace vestrimo::intake {

struct ImportProgress {
  unsigned long long lines_read = 0;  // every input line, empty ones included
  unsigned long long forwarded = 0;   // lines appended to the server's pipe
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_shown = {};
  bool line_open = false;  // a progress line stands without its line feed
};

// Rewrites the progress line ("import: N lines read, M forwarded, R lines/s")
// at most a few times a second; cheap enough to call after every block.
void show_progress(ImportProgress& progress);

// Replaces the progress line by the summary of a finished import: lines
// read, how many the server already held, how many were forwarded, the time.
void show_summary(ImportProgress& progress);

// Ends an open progress line, so that a diagnostic that follows starts on a
// line of its own.
void close_progress_line(ImportProgress& progress);

}  // namespace vestrimo::intake
