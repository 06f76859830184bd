// What the shell completion scripts offer: every visible option with its
// forms and help, and what its value completes to. It comes from the option
// table and from the vocabularies of the layers below (format names, label
// names, field names), so that a script offers exactly the options the help
// shows and only values the client takes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/option_table.h"

namespace vestrimo::cli {

// What the value of an option completes to.
enum class ValueCompletion {
  kNoValue,   // a flag
  kFreeText,  // a value with nothing to offer: a URI, a search, a number
  kFileName,  // a file name
  kWord,      // one of `words`
  kWordList,  // a comma-separated list of `words`, completed after each comma
};

struct CompletedOption {
  const OptionSpec* spec = nullptr;
  ValueCompletion value = ValueCompletion::kNoValue;
  std::vector<std::string> words;  // for kWord and kWordList
};

// Every option the help shows, in its order, the help option first; hidden
// options are left out. Label names come in lower case, as users type them
// (the client takes them in any case); format and field names as the client
// matches them.
std::vector<CompletedOption> completed_options();

// Every spelling of `spec`'s long form that the parser reads as `spec`: the
// full name and each shorter prefix that no other long option shares, hidden
// options included ("--format", "--forma", "--form", "--for", "--fo").
std::vector<std::string> long_spellings(const OptionSpec& spec);

// `text` quoted for a POSIX shell: between single quotes, each single quote
// written as '\''.
std::string shell_quote(std::string_view text);

}  // namespace vestrimo::cli
