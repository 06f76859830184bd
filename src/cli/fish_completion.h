// The fish completion script of vestrimo-client.
#pragma once

#include <string>

namespace vestrimo::cli {

// The completions that fish loads for vestrimo-client (installed as
// share/fish/vendor_completions.d/vestrimo-client.fish): one `complete` line
// per visible option with its help text, the seven formats for -f, label
// names for -L and field names for -F (completed after each comma of a
// list), file names for -a and nothing for a free value. File names are not
// offered anywhere else, and hidden options are left out.
std::string fish_completion_script();

}  // namespace vestrimo::cli
