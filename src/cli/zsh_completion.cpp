#include "cli/zsh_completion.h"

#include "cli/completion_words.h"

namespace vestrimo::cli {

namespace {

// `text` with a backslash before each character in `special`.
std::string escaped(std::string_view text, std::string_view special) {
  std::string out;
  for (char c : text) {
    if (special.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// What _arguments does with the option's value: ":MESSAGE:ACTION".
std::string value_spec(const CompletedOption& option) {
  std::string message = ":" + escaped(option.spec->value_name, ":\\") + ":";
  std::string words;
  for (const std::string& word : option.words) words += " " + escaped(word, "^\\ ()");
  switch (option.value) {
    case ValueCompletion::kNoValue:
      return "";
    case ValueCompletion::kFreeText:
      return message + " ";  // a message and no candidates
    case ValueCompletion::kFileName:
      return message + "_files";
    case ValueCompletion::kWord:
      return message + "(" + words.substr(1) + ")";
    case ValueCompletion::kWordList:
      return message + "_sequence compadd -" + words;
  }
  return "";
}

}  // namespace

std::string zsh_completion_script() {
  std::string specs;
  for (const CompletedOption& option : completed_options()) {
    const OptionSpec& spec = *option.spec;
    std::string short_form(spec.short_name);
    std::string long_form(spec.long_name);
    if (option.value != ValueCompletion::kNoValue) {
      if (short_form.size() == 2) short_form += "+";  // -fjson as well as -f json
      long_form += "=";                               // --format=json as well as --format json
    }
    // Once given, neither form is offered again; after -h nothing is.
    std::string excluded = spec.is_help
                               ? "(- *)"
                               : "(" + (short_form.empty() ? "" : std::string(spec.short_name) + " ") +
                                     std::string(spec.long_name) + ")";
    std::string rest = "[" + escaped(spec.help, "[]\\") + "]" + value_spec(option);
    std::string forms = short_form.empty() ? long_form : "{" + short_form + "," + long_form + "}";
    specs += " \\\n  " + shell_quote(excluded) + forms + shell_quote(rest);
  }
  return "#compdef vestrimo-client\n"
         "# zsh completion for vestrimo-client, written by vestrimo-completions from\n"
         "# the client's option table.\n"
         "\n"
         "_arguments" +
         specs + "\n";
}

}  // namespace vestrimo::cli
