// The run driver: options, input document, credential, command chain, query.
#pragma once

namespace vestrimo::cli {

// Runs the program and returns its exit status; every failure ends here.
int run(int argc, char** argv);

}  // namespace vestrimo::cli
