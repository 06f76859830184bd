/*
 * Holds the accepted options as one table and looks them up by name. Each row ties its names and
 * help text to a member of Options through a member pointer, and the pointer's type tells whether
 * a flag, a text or a number is stored. One lookup wants the whole name, the other also takes
 * abbreviations of long names. Both scan the table from the top and return pointers into it, which
 * stay valid because the table is static and const.
 */
#include "cli/option_table.h"

namespace vestrimo::cli {

using base::kDefaultUri;
using base::Options;

namespace {

// Shared by --begin and --end, so that the help shows the same date form for both.
constexpr std::string_view kDateValue = "YYYY-MM-DD [HH:MM[:SS]]";

}  // namespace

// The table is built on the first call, so it is ready even for a caller that runs during static
// initialization, and later calls return the same object.
const std::vector<OptionSpec>& option_table() {
  // The fields of a row must follow their order of declaration in OptionSpec, as designated
  // initializers demand. Leaving out .help hides an option from the help but not from the lookups,
  // as with --ids. A new long name can make an abbreviation ambiguous that worked before, hidden
  // rows included: "--de" already fits --delimiter, --debug-filters and --debug.
  static const std::vector<OptionSpec> table = {
      {.short_name = "-h", .long_name = "--help", .help = "Show this help and exit", .is_help = true},
      {.short_name = "-u",
       .long_name = "--uri",
       .value_name = "URI",
       .help = std::string("URI to infer server (default is ") + kDefaultUri + ")",
       .text = &Options::uri},
      {.short_name = "-a",
       .long_name = "--auth",
       .value_name = "/path/to/auth.key",
       .help = "Path to authorization key for API",
       .file = true},
      {.short_name = "-f",
       .long_name = "--format",
       .value_name = "FORMAT",
       .help = "Which format to output in (default is table)",
       .text = &Options::format},
      {.short_name = "-d",
       .long_name = "--delimiter",
       .value_name = "DELIM",
       .help = "Delimiter used with 'text' output format (default is tab)",
       .text = &Options::delim},
      {.short_name = "-nc",
       .long_name = "--no-color",
       .help = "Remove text coloring from output",
       .flag = &Options::no_color},
      {.short_name = "-nh",
       .long_name = "--no-header",
       .help = "Hides header if using 'text' output format",
       .flag = &Options::no_header},
      {.short_name = "-c",
       .long_name = "--columns",
       .value_name = "NUM",
       .help = "How many characters to use for text column, use -1 to disable",
       .integer = &Options::columns},
      {.long_name = "--ids", .text = &Options::ids},
      {.short_name = "-S",
       .long_name = "--search",
       .value_name = "SEARCH",
       .help = "Full-text search; uses boolean operators AND, OR, NOT (optional)",
       .text = &Options::search},
      {.short_name = "-A",
       .long_name = "--all",
       .help = "Select from all events available in database",
       .flag = &Options::all},
      {.short_name = "-B",
       .long_name = "--begin",
       .value_name = kDateValue,
       .help = "Beginning or range for query (ignored if --all used) (optional)",
       .text = &Options::begin},
      {.short_name = "-E",
       .long_name = "--end",
       .value_name = kDateValue,
       .help = "End of range for query (ignored if --all used) (optional)",
       .text = &Options::end},
      {.short_name = "-H",
       .long_name = "--hosts",
       .value_name = "HOSTS,...",
       .help = "Comma-separated list of hosts to query (supports Slurm syntax) (optional)",
       .text = &Options::hosts},
      {.short_name = "-P",
       .long_name = "--procs",
       .value_name = "PROC,...",
       .help = "Comma-separated list of process names to query (optional)",
       .text = &Options::procs},
      {.long_name = "--pids",
       .value_name = "PIDS",
       .help = "Comma-separated list of process IDs to query (optional)",
       .text = &Options::pids},
      {.short_name = "-L",
       .long_name = "--labels",
       .value_name = "LABEL,...",
       .help = "Comma-separated list of labels to query (optional)",
       .text = &Options::labels},
      {.short_name = "-F",
       .long_name = "--fields",
       .value_name = "FIELD,...",
       .help = "Filter and/or reorder fields presented (optional)",
       .text = &Options::fields},
      {.long_name = "--page",
       .value_name = "PAGE",
       .help = "Turn on pagination (requires --count, starts at 1)",
       .integer = &Options::page},
      {.long_name = "--count",
       .value_name = "COUNT",
       .help = "How many entries per page for pagination (needs --page)",
       .integer = &Options::count},
      {.long_name = "--import",
       .help = "Import backlog of syslog messages over STDIN",
       .flag = &Options::importer},
      {.long_name = "--tokenize", .flag = &Options::tokenize},
      {.long_name = "--metadata", .flag = &Options::metadata},
      {.long_name = "--relabel", .flag = &Options::relabel},
      {.long_name = "--report", .flag = &Options::report},
      {.long_name = "--debug-filters", .flag = &Options::debug_filters},
      {.long_name = "--filter-actions", .flag = &Options::filter_actions},
      {.long_name = "--get-filters", .flag = &Options::get_filters},
      {.long_name = "--refresh", .flag = &Options::refresh},
      {.long_name = "--wizard", .flag = &Options::wizard},
      {.long_name = "--settings", .flag = &Options::settings},
      {.long_name = "--web", .flag = &Options::web},
      {.long_name = "--mark", .text = &Options::mark},
      {.long_name = "--first", .text = &Options::first},
      {.long_name = "--state", .integer = &Options::state},
      {.long_name = "--debug", .flag = &Options::debug},
  };
  return table;
}

const OptionSpec* find_option(std::string_view name) {
  // Rows such as --ids have an empty short name, and the emptiness test keeps an empty `name` from
  // matching the first of them. "-n" finds nothing, although -nc and -nh begin with it.
  for (const OptionSpec& spec : option_table())
    if (spec.long_name == name || (!spec.short_name.empty() && spec.short_name == name)) return &spec;
  // An unknown name is an ordinary result, so callers must test for null.
  return nullptr;
}

std::vector<const OptionSpec*> long_options_matching(std::string_view name) {
  // "--" begins every long name and would otherwise select the whole table; "-" and the empty text
  // would do the same.
  if (name.size() <= 2) return {};
  // The exact match has to be tried before the prefixes: "--debug" is also the start of
  // "--debug-filters", and without this pass the full name would come back as ambiguous.
  for (const OptionSpec& spec : option_table())
    if (spec.long_name == name) return {&spec};
  std::vector<const OptionSpec*> candidates;
  // Collects candidates in table order: "--form" gives only --format, "--re" gives --relabel,
  // --report and --refresh, and an unknown name leaves the list empty.
  for (const OptionSpec& spec : option_table())
    if (spec.long_name.starts_with(name)) candidates.push_back(&spec);
  return candidates;
}

}  // namespace vestrimo::cli
