// The stand-in's real mode: a log-analysis server on an embedded SQLite store.
#pragma once

#include <string>
#include <vector>

namespace vestrimo::standin {

// Runs the real-mode server with the arguments after "serve"; returns the
// process exit status.
int run_real_mode(const std::vector<std::string>& args);

}  // namespace vestrimo::standin
