/*
 * Answers two questions about parsed options without changing them.
 */
#include "base/options.h"

#include <iterator>

namespace vestrimo::base {

bool has_bridge_command(const Options& options) {
  return options.web || options.relabel || options.report || options.filter_actions ||
         options.debug_filters || options.wizard;
}

std::optional<OutputForm> output_form(const std::optional<std::string>& format) {
  if (!format) return std::nullopt;
  // The index becomes the enum value, so names and enumerators must keep the same order: "csv" is
  // at 4, as is OutputForm::Csv.
  for (std::size_t i = 0; i < std::size(kOutputFormNames); ++i)
    if (*format == kOutputFormNames[i]) return static_cast<OutputForm>(i);
  return std::nullopt;
}

}  // namespace vestrimo::base
