// The named pipe through which imported syslog lines reach the store.
#pragma once

#include <atomic>
#include <string>

#include "standin/store_operations.h"

namespace vestrimo::standin {

// Makes the pipe at `path` (owner read and write only) unless a pipe is
// already there; true when it was made here. Fails when something other
// than a pipe occupies the path.
bool make_pipe(const std::string& path);

// Reads lines from the pipe into the store until `stop` is set. A line ends
// at a line feed, or where its writer closes the pipe (the client forwards a
// last line without one as it is) and no other writer has opened it yet: a
// pipe keeps no trace of who wrote which bytes, so a writer that follows at
// once continues such a line. The pipe stays open for reading the whole
// time, so no line written to it is lost between two writers.
void feed_from_pipe(Service& service, const std::string& path, const std::atomic<bool>& stop);

}  // namespace vestrimo::standin
