/*
 * Derives completion data from the option table, so that the script generators need no option
 * lists of their own. Each visible option is classified by the kind of value it takes and paired
 * with the words on offer. Abbreviations are found by asking long_options_matching about shorter
 * and shorter prefixes.
 */
#include "cli/completion_words.h"

#include "base/text.h"
#include "present/table.h"
#include "server/labels.h"

namespace vestrimo::cli {

using base::Options;

namespace {

template <typename Names>
std::vector<std::string> words_of(const Names& names) {
  std::vector<std::string> words;
  for (std::string_view name : names) words.emplace_back(name);
  return words;
}

// An option is recognised by the Options member it fills, not by its name, so renaming it keeps
// its completion. The general takes_value test comes last, as it would turn the options with known
// words into free text.
CompletedOption completion_of(const OptionSpec& spec) {
  if (spec.file) return {&spec, ValueCompletion::kFileName, {}};
  if (spec.text == &Options::format) return {&spec, ValueCompletion::kWord, words_of(base::kOutputFormNames)};
  if (spec.text == &Options::fields)
    return {&spec, ValueCompletion::kWordList, words_of(present::field_names())};
  if (spec.text == &Options::labels) {
    std::vector<std::string> words;
    for (std::string_view name : server::label_names()) words.push_back(base::lower_ascii(name));
    return {&spec, ValueCompletion::kWordList, words};
  }
  if (spec.takes_value()) return {&spec, ValueCompletion::kFreeText, {}};
  return {&spec, ValueCompletion::kNoValue, {}};
}

}  // namespace

std::vector<CompletedOption> completed_options() {
  std::vector<CompletedOption> options;
  // The result points at the table's entries instead of copying them.
  for (const OptionSpec& spec : option_table())
    if (!spec.hidden()) options.push_back(completion_of(spec));
  return options;
}

std::vector<std::string> long_spellings(const OptionSpec& spec) {
  std::vector<std::string> spellings;
  // Stops before the bare "--", which names no option. The spellings come out longest first.
  for (std::size_t length = spec.long_name.size(); length > 2; --length) {
    std::string_view prefix = spec.long_name.substr(0, length);
    std::vector<const OptionSpec*> matches = long_options_matching(prefix);
    // The comparison is by address, so `spec` has to be the table's own entry; a copy would get no
    // spellings.
    if (matches.size() == 1 && matches.front() == &spec) spellings.emplace_back(prefix);
  }
  return spellings;
}

// The text it's becomes 'it'\''s': the quote is closed, an escaped one added, and a new quote
// opened. Empty text gives '', which is still one shell word.
std::string shell_quote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

}  // namespace vestrimo::cli
