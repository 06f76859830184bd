// The temporary certificate file of a run that a signal ends: requests have
// no time limit, so a front end ends a stuck run with SIGTERM, SIGINT or
// SIGHUP, and the file must not outlive it.
#pragma once

#include <functional>
#include <string>

namespace vestrimo::cli {

// Runs `step` with SIGTERM, SIGINT and SIGHUP held back, so that creating
// or removing the file and recording it happen as one: a signal that
// arrives meanwhile is delivered once `step` has returned or thrown.
void with_ending_signals_held(const std::function<void()>& step);

// From now on SIGTERM, SIGINT and SIGHUP remove the file at `path` (with
// async-signal-safe calls only) and then end the process with the signal, as
// its default action would. A signal that the process ignores stays ignored.
// Call with the signals held. Refuses nothing: a path too long to record is
// left to the normal removal.
void remove_on_signal(const std::string& path);

// The file is gone (or about to be removed by the run itself): a signal no
// longer removes anything. Call with the signals held.
void forget_on_signal();

}  // namespace vestrimo::cli
