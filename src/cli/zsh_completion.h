// The zsh completion script of vestrimo-client.
#pragma once

#include <string>

namespace vestrimo::cli {

// The completion function that zsh's compinit loads for vestrimo-client
// (installed as share/zsh/vendor-completions/_vestrimo-client): one
// _arguments call with every visible option, each with its help text and
// what its value completes to (the seven formats for -f, label names for -L
// and field names for -F as comma-separated lists, file names for -a,
// nothing for a free value). Hidden options are left out.
std::string zsh_completion_script();

}  // namespace vestrimo::cli
