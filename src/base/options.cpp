#include "base/options.h"

namespace vestrimo::base {

bool has_bridge_command(const Options& options) {
  return options.web || options.relabel || options.report || options.filter_actions ||
         options.debug_filters || options.wizard;
}

}  // namespace vestrimo::base
