/*
 * Generates the completion script as one string: the option table becomes two sets of case
 * branches, and fixed bash text around them does the work when the user completes a word. Within
 * the script the branches and the common tail share a few local variables. A branch either returns
 * early or sets `words`, perhaps with `list` and `prefix`, and the tail then cuts a list at its
 * last comma and calls compgen. The "=" handling has to run before the branches, because they
 * choose by `prev`.
 */
#include "cli/bash_completion.h"

#include "cli/completion_words.h"

namespace vestrimo::cli {

namespace {

// "-f|--format|--forma|--form|--for|--fo": a case pattern for every spelling
// of the option.
std::string case_pattern(const OptionSpec& spec) {
  std::string pattern;
  if (!spec.short_name.empty()) pattern = std::string(spec.short_name);
  for (const std::string& spelling : long_spellings(spec)) pattern += (pattern.empty() ? "" : "|") + spelling;
  return pattern;
}

// The script hands this text to compgen -W, which splits it at blanks again, so a word that
// contains a blank would fall apart into several candidates.
std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

}  // namespace

std::string bash_completion_script() {
  std::vector<CompletedOption> options = completed_options();

  std::vector<std::string> forms;  // every visible option, short and long
  for (const CompletedOption& option : options) {
    if (!option.spec->short_name.empty()) forms.emplace_back(option.spec->short_name);
    forms.emplace_back(option.spec->long_name);
  }

  // What the value of each option completes to, one case branch per option
  // that takes a value.
  std::string value_cases;
  // A value attached to a one-letter option (-fjson, -Lerror,crit).
  std::string attached_cases;
  for (const CompletedOption& option : options) {
    const OptionSpec& spec = *option.spec;
    std::string action;
    switch (option.value) {
      case ValueCompletion::kNoValue:
        // This continues the for loop, not just the switch, so a flag gets no branch and the word
        // after it falls to the default, which offers the options again.
        continue;
      case ValueCompletion::kFreeText:
        action = "return 0";
        break;
      case ValueCompletion::kFileName:
        action = "_vestrimo_client_files; return 0";
        break;
      case ValueCompletion::kWord:
        action = "words=" + shell_quote(joined(option.words));
        break;
      case ValueCompletion::kWordList:
        // `list=1` switches on the comma step at the end of the script; without it "error,cr"
        // would be matched as a single word.
        action = "words=" + shell_quote(joined(option.words)) + " list=1";
        break;
    }
    value_cases += "        " + case_pattern(spec) + ") " + action + " ;;\n";
    // Two characters are the dash and one letter. Names such as -nc are longer and get no attached
    // form.
    bool one_letter = spec.short_name.size() == 2;
    if (one_letter &&
        (option.value == ValueCompletion::kWord || option.value == ValueCompletion::kWordList)) {
      std::string name(spec.short_name);
      // The pattern ?* asks for at least one character after the name, so a bare "-f" still goes
      // to the branch that offers options. For "-fj" the branch sets prefix to "-f" and cur to
      // "j", and compgen -P puts the "-f" back in front: "-fjson".
      attached_cases += "    " + name + "?*) prefix=" + name + " cur=${cur#" + name + "} " + action + " ;;\n";
    }
  }

  // Bash takes the first pattern that matches, so the attached branches must stand before "-*",
  // which would swallow them. The comma step appends to `prefix` rather than setting it, since an
  // attached option may already be there: "-Lerror,c" has prefix "-L" and cur "error,c", then
  // prefix "-Lerror," and cur "c", and completes to "-Lerror,critical".
  return "# bash completion for vestrimo-client, written by vestrimo-completions from\n"
         "# the client's option table.\n"
         "\n"
         "_vestrimo_client_files() {\n"
         "  compopt -o filenames 2>/dev/null\n"
         "  mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
         "}\n"
         "\n"
         "_vestrimo_client() {\n"
         "  local forms=" +
         shell_quote(joined(forms)) +
         "\n"
         "  local cur=${COMP_WORDS[COMP_CWORD]} prev='' words='' list='' prefix=''\n"
         "  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
         "  # bash splits --format=json and -f=json at the \"=\", which stands as a\n"
         "  # word of its own between the option and its value.\n"
         "  if [[ $cur == = ]]; then\n"
         "    cur=''\n"
         "  elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then\n"
         "    prev=${COMP_WORDS[COMP_CWORD - 2]}\n"
         "  fi\n"
         "\n"
         "  case $cur in\n" +
         attached_cases +
         "    -*) words=$forms ;;\n"
         "    *)\n"
         "      case $prev in\n" +
         value_cases + "        *) words=$forms ;;\n" +
         "      esac ;;\n"
         "  esac\n"
         "\n"
         "  if [[ -n $list && $cur == *,* ]]; then\n"
         "    prefix+=${cur%,*},\n"
         "    cur=${cur##*,}\n"
         "  fi\n"
         "  [[ -n $words ]] && mapfile -t COMPREPLY < <(compgen -P \"$prefix\" -W \"$words\" -- \"$cur\")\n"
         "  return 0\n"
         "}\n"
         "\n"
         "complete -F _vestrimo_client vestrimo-client\n";
}

}  // namespace vestrimo::cli
