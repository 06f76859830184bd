// vestrimo-completions DIR: writes the shell completion scripts of
// vestrimo-client into DIR (bash: vestrimo-client, zsh: _vestrimo-client,
// fish: vestrimo-client.fish). The build runs it, so that the scripts always
// follow the option table. Exits 1 with a message when a file cannot be
// written, 2 on a wrong command line.
#include <cstdio>
#include <fstream>
#include <string>

#include "cli/bash_completion.h"
#include "cli/fish_completion.h"
#include "cli/zsh_completion.h"

namespace {

bool write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (out) return true;
  std::fprintf(stderr, "vestrimo-completions: cannot write %s\n", path.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vestrimo-completions DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  bool written = write_file(dir + "/vestrimo-client", vestrimo::cli::bash_completion_script()) &&
                 write_file(dir + "/_vestrimo-client", vestrimo::cli::zsh_completion_script()) &&
                 write_file(dir + "/vestrimo-client.fish", vestrimo::cli::fish_completion_script());
  return written ? 0 : 1;
}
