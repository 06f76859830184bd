/*
 * Draws an import's running counts on one terminal line, then ends that line with a summary or a
 * bare line feed. The caller's ImportProgress carries the state between calls. Its line_open flag
 * tells whether a line still has to be ended.
 */
#include "intake/import_progress.h"

#include <cstdio>
#include <string>

#include "base/operator_notes.h"

namespace vestrimo::intake {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kInterval = std::chrono::milliseconds(250);

double seconds_since(const ImportProgress& progress, Clock::time_point now) {
  return std::chrono::duration<double>(now - progress.started).count();
}

std::string counts(const ImportProgress& progress) {
  return base::grouped(progress.lines_read) + " lines read, " + base::grouped(progress.forwarded) +
         " forwarded";
}

}  // namespace

void show_progress(ImportProgress& progress) {
  if (!base::notes_wanted()) return;
  const Clock::time_point now = Clock::now();
  // With no line open the first call draws at once; after that, a call 100 ms later returns and
  // one 250 ms later draws.
  if (progress.line_open && now - progress.last_shown < kInterval) return;
  progress.last_shown = now;
  const double seconds = seconds_since(progress, now);
  std::string text = "import: " + counts(progress);
  // Right after the start the division would give a wild rate or divide by zero; 1000 lines in 0.5
  // s give 2000.
  if (seconds > 0.05)
    text += ", " + base::grouped(static_cast<unsigned long long>(progress.lines_read / seconds)) + " lines/s";
  base::note_in_place(text);
  progress.line_open = true;
}

void show_summary(ImportProgress& progress) {
  if (!base::notes_wanted()) return;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", seconds_since(progress, Clock::now()));
  base::note_in_place("import: " + counts(progress) + " in " + seconds + " s");
  base::note("");
  progress.line_open = false;
}

void close_progress_line(ImportProgress& progress) {
  if (!progress.line_open) return;
  base::note("");
  progress.line_open = false;
}

}  // namespace vestrimo::intake
