// The bash completion script of vestrimo-client.
#pragma once

#include <string>

namespace vestrimo::cli {

// The script that bash-completion loads for vestrimo-client (installed as
// share/bash-completion/completions/vestrimo-client). It defines
// _vestrimo_client and registers it with `complete -F`. It offers the
// visible options (short and long forms) to a word that starts with "-",
// the seven formats after -f, label names after -L and field names after -F
// (after each comma of a list as well), and file names after -a. A value may
// follow its option as the next word, after "=" (--format=json, -f=json) or
// attached to a one-letter option (-fjson, -Lerror,crit); an abbreviated long
// option (--form) counts when the parser would read it as one option. A free
// value (a URI, a search, a number) gets no candidates, and neither does a
// hidden option.
std::string bash_completion_script();

}  // namespace vestrimo::cli
