// How a run that did not go to plan ends. Code anywhere throws; only the
// run driver catches, removes the temporary certificate file, writes the
// message on standard error and returns the status.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace vestrimo::base {

// An unexpected failure: the driver prints "<program>: <what>" and exits 1.
// Messages name what went wrong; they never hold the credential.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A deliberate end of the run through quit(): the driver writes `message`
// and a line feed on standard error (an empty message still writes the line
// feed) and exits with `status`.
struct Quit {
  std::string message;
  int status = 1;
};

// Throws Failure(message).
[[noreturn]] void fail(std::string message);

// Writes `text` and one line feed on standard error. (Standard output goes
// through the run's one OutputBuffer, which its callers flush before they
// report, so both streams keep their order on a shared terminal.)
void eprint(std::string_view text);

// Ends the run: `text` goes to standard error, then exit status `code`.
[[noreturn]] void quit(std::string text, int code = 1);

// The invocation name (argv[0] exactly as given), for diagnostics.
extern std::string program_name;

}  // namespace vestrimo::base
