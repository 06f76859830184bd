// Placeholder until the run driver is built.
#include "cli/driver.h"
namespace vestrimo::cli {
int run(int, char**) { return 0; }
}
