/*
 * Turns the end of a run into one of two exception types, and writes single lines on standard
 * error, text and line feed in one fwrite.
 */
#include "base/failure.h"

#include <cstdio>

namespace vestrimo::base {

std::string program_name = "vestrimo-client";

void fail(std::string message) {
  throw Failure(message);
}

void eprint(std::string_view text) {
  std::string line(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void quit(std::string text, int code) {
  throw Quit{std::move(text), code};
}

}  // namespace vestrimo::base
