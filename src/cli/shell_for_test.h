// Test support for the completion scripts: a private folder to write a
// script into, and a shell command run with its standard output collected.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace vestrimo::cli {

// A fresh folder under the temporary directory, removed with everything in
// it when the object goes.
struct TempFolder {
  std::filesystem::path path;

  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vestrimo-completion-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path = pattern;
    EXPECT_FALSE(path.empty()) << "mkdtemp " << pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }

  // Writes `text` to the file `name` in the folder and returns its path.
  std::string write(const std::string& name, const std::string& text) const {
    std::ofstream(path / name, std::ios::binary) << text;
    return (path / name).string();
  }
};

struct ShellRun {
  int status = -1;  // exit status; -1 when the command did not exit normally
  std::string out;  // standard output and standard error, in order
};

// Runs `command` with /bin/sh, standard input on /dev/null.
inline ShellRun run_shell(const std::string& command) {
  ShellRun run;
  std::FILE* pipe = ::popen(("exec </dev/null 2>&1; " + command).c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
  int status = ::pclose(pipe);
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

// Whether `program` is found on PATH.
inline bool on_path(const std::string& program) {
  return run_shell("command -v " + program + " >/dev/null").status == 0;
}

}  // namespace vestrimo::cli
