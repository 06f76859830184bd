// vestrimo-standin: a stand-in for the log-analysis server. "scripted"
// answers from a script of replies and logs each request (end-to-end tests);
// "serve" runs the real mode on its own store (the demo); "sample" prints
// sample syslog lines to feed it. Usage errors end with status 2, every
// other failure with its message and status 1.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "base/failure.h"
#include "standin/real_mode.h"
#include "standin/sample.h"
#include "standin/scripted.h"

int main(int argc, char** argv) {
  using vestrimo::base::program_name;
  program_name = argc > 0 ? argv[0] : "vestrimo-standin";
  std::string mode = argc > 1 ? argv[1] : "";
  std::vector<std::string> args(argv + std::min(argc, 2), argv + argc);
  try {
    if (mode == "scripted") return vestrimo::standin::run_scripted_mode(args);
    if (mode == "serve") return vestrimo::standin::run_real_mode(args);
    if (mode == "sample") return vestrimo::standin::run_sample(args);
    std::fprintf(stderr, "usage: %s scripted OPTIONS... | serve ARGS... | sample [--lines N] [--seed S]\n",
                 program_name.c_str());
    return 2;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s: %s\n", program_name.c_str(), failure.what());
    return 1;
  }
}
