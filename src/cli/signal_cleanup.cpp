// Removal of the temporary certificate file when a signal ends the run. The
// handler uses only unlink, sigaction and raise, all async-signal-safe.
#include "cli/signal_cleanup.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace vestrimo::cli {

namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

volatile sig_atomic_t armed = 0;
char armed_path[PATH_MAX + 1];

sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kEndingSignals) sigaddset(&set, signal);
  return set;
}

extern "C" void remove_and_end(int signal) {
  const int saved_errno = errno;
  if (armed) unlink(armed_path);
  armed = 0;
  // SA_RESETHAND restored the default action: the raised signal, delivered
  // once this handler returns, ends the process with the usual status.
  raise(signal);
  errno = saved_errno;
}

void install_handlers_once() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int signal : kEndingSignals) {
    struct sigaction previous;
    if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = remove_and_end;
    action.sa_mask = ending_signals();
    action.sa_flags = SA_RESETHAND;
    sigaction(signal, &action, nullptr);
  }
}

}  // namespace

void with_ending_signals_held(const std::function<void()>& step) {
  const sigset_t held = ending_signals();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &held, &previous);
  try {
    step();
  } catch (...) {
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    throw;
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void remove_on_signal(const std::string& path) {
  if (path.size() > PATH_MAX) return;
  std::memcpy(armed_path, path.c_str(), path.size() + 1);
  armed = 1;
  install_handlers_once();
}

void forget_on_signal() {
  armed = 0;
}

}  // namespace vestrimo::cli
