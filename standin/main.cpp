// vestrimo-standin: a stand-in for the log-analysis server. "scripted"
// answers from a script of replies and logs each request (end-to-end tests);
// "serve" runs the real mode on its own store (the demo); "sample" prints
// sample syslog lines to feed it.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/failure.h"
#include "standin/real_mode.h"
#include "standin/sample.h"
#include "standin/scripted.h"

int main(int argc, char** argv) {
  vestrimo::base::program_name = argc > 0 ? argv[0] : "vestrimo-standin";
  std::string mode = argc > 1 ? argv[1] : "";
  std::vector<std::string> args(argv + std::min(argc, 2), argv + argc);
  try {
    if (mode == "scripted") return vestrimo::standin::run_scripted_mode(args);
    if (mode == "serve") return vestrimo::standin::run_real_mode(args);
    if (mode == "sample") return vestrimo::standin::run_sample(args);
    std::fprintf(stderr, "usage: %s scripted OPTIONS... | serve ARGS... | sample [--lines N] [--seed S]\n",
                 vestrimo::base::program_name.c_str());
    return 2;
  } catch (const vestrimo::base::Failure& failure) {
    std::fprintf(stderr, "%s: %s\n", vestrimo::base::program_name.c_str(), failure.what());
    return 1;
  } catch (const vestrimo::base::Quit& quit) {
    if (!quit.message.empty()) std::fprintf(stderr, "%s\n", quit.message.c_str());
    return quit.status;
  }
}
