/*
 * Turns the client's options into a fish script: each entry of completed_options() becomes one
 * `complete` line whose switches depend on the kind of value it takes. The lines follow a fixed
 * head that defines a helper function for comma lists, and the helper's name must be the same in
 * both places.
 */
#include "cli/fish_completion.h"

#include "cli/completion_words.h"

namespace vestrimo::cli {

namespace {

// `text` between single quotes as fish reads them: a backslash before each
// single quote and backslash.
std::string fish_quote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "'";
}

}  // namespace

std::string fish_completion_script() {
  std::string lines;
  for (const CompletedOption& option : completed_options()) {
    const OptionSpec& spec = *option.spec;
    std::string line = "complete -c vestrimo-client";
    // An empty short name is cut at 0, since substr(1) on it would throw; "-nc" gives "nc".
    std::string_view short_name = spec.short_name.substr(spec.short_name.empty() ? 0 : 1);
    if (short_name.size() == 1) line += " -s " + std::string(short_name);
    if (short_name.size() > 1) line += " -o " + std::string(short_name);  // -nc: one dash, two letters
    line += " -l " + std::string(spec.long_name.substr(2));
    std::string words;
    for (const std::string& word : option.words) words += (words.empty() ? "" : " ") + word;
    switch (option.value) {
      case ValueCompletion::kNoValue:
        break;
      case ValueCompletion::kFreeText:
        line += " -x";
        break;
      case ValueCompletion::kFileName:
        // -F brings file names back for this option, against the general -f in the head.
        line += " -r -F";
        break;
      case ValueCompletion::kWord:
        line += " -x -a " + fish_quote(words);
        break;
      case ValueCompletion::kWordList:
        // Quoted, the parentheses survive loading, and fish runs the helper at each completion
        // with the current token.
        line += " -x -a " + fish_quote("(__vestrimo_client_list " + words + ")");
        break;
    }
    lines += line + " -d " + fish_quote(spec.help) + "\n";
  }
  // For "--labels=error,cr" the helper strips the option, keeps "error," and prints it before each
  // word, giving "error,critical". Without a comma the match fails and done is set to one empty
  // string; left as an empty list, $done$argv would expand to nothing and no word would be
  // offered.
  return "# fish completion for vestrimo-client, written by vestrimo-completions from\n"
         "# the client's option table.\n"
         "\n"
         "# The words given, each after the items of the list typed so far\n"
         "# (\"error,\" when the current token is \"--labels=error,cr\").\n"
         "function __vestrimo_client_list\n"
         "    set -l typed (string replace -r -- '^(--[^=]*=|-[A-Za-z]=?)' '' (commandline -ct))\n"
         "    set -l done (string match -r -- '^.*,' $typed)\n"
         "    or set done ''\n"
         "    printf '%s\\n' $done$argv\n"
         "end\n"
         "\n"
         "# No file names but where an option asks for one.\n"
         "complete -c vestrimo-client -f\n" +
         lines;
}

}  // namespace vestrimo::cli
