// The program's entry point; the run driver does the rest.
#include "cli/driver.h"

int main(int argc, char** argv) {
  return vestrimo::cli::run(argc, argv);
}
