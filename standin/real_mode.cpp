// Placeholder until the real mode is built.
#include "standin/real_mode.h"

namespace vestrimo::standin {
int run_real_mode(const std::vector<std::string>&) { return 1; }
}  // namespace vestrimo::standin
