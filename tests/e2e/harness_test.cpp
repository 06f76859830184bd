// The harness's own promises, checked with a shell in place of the client:
// the fake /etc/vestrimo, the environment, standard input modes, separate
// and complete output streams, signals and the time limit.
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

namespace vestrimo::e2e {
namespace {

// Runs `script` under /bin/sh in place of the client. Arguments a test appends afterwards become
// $0, then $1: after "sh" and a path, the script sees the path as $1.
RunOptions shell(std::string script) {
  RunOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", std::move(script)};
  return options;
}

TEST(Harness, EtcDirIsMountedOverEtcVestrimo) {
  EtcDir etc("the key\n");
  RunOptions options =
      shell("cat /etc/vestrimo/auth.key; cmp -s /etc/vestrimo/certs/cert.pem \"$1\" && echo same");
  options.args.push_back("sh");
  options.args.push_back(pki().ca_cert);
  options.etc = &etc;
  RunResult result = run_client(options);
  EXPECT_EQ(result.out, "the key\nsame\n") << describe(result);

  // With `etc` unset an empty folder is mounted, so the count is 0 whatever the host keeps in
  // /etc/vestrimo.
  RunResult empty = run_client(shell("ls -A /etc/vestrimo | wc -l"));
  EXPECT_EQ(empty.out, "0\n") << describe(empty);
}

TEST(Harness, EnvironmentIsScrubbedThenExtended) {
  // Set in the test process itself, because the child inherits its environment from here.
  setenv("COLUMNS", "33", 1);
  setenv("TMPDIR", "/var/tmp", 1);
  RunOptions options = shell("echo \"${COLUMNS-unset} ${TMPDIR-unset} ${TZ-unset}\"");
  options.env = {{"TZ", "Europe/Berlin"}};
  RunResult result = run_client(options);
  // Cleared again so that later tests do not see them; TempDir chooses its place by $TMPDIR.
  unsetenv("COLUMNS");
  unsetenv("TMPDIR");
  EXPECT_EQ(result.out, "unset unset Europe/Berlin\n") << describe(result);
}

TEST(Harness, StandardInputModes) {
  RunOptions text = shell("cat");
  text.stdin_text = "a\nb";
  EXPECT_EQ(run_client(text).out, "a\nb");

  RunOptions null = shell("cat; echo end");
  null.input = Input::dev_null;
  EXPECT_EQ(run_client(null).out, "end\n");

  // cat fails on a descriptor that is not open, which picks the else branch; on /dev/null it would
  // succeed and print "open".
  RunOptions closed = shell("if cat 2>/dev/null; then echo open; else echo closed; fi");
  closed.input = Input::closed;
  EXPECT_EQ(run_client(closed).out, "closed\n");
}

TEST(Harness, StandardOutputModes) {
  // What descriptor 1 is, told on standard error (checked before the shell
  // opens anything that could take a closed descriptor's place).
  const char* script =
      "if [ -e /proc/$$/fd/1 ]; then echo \"$(readlink /proc/$$/fd/1)\" >&2; else echo closed >&2; fi";
  // readlink runs in a command substitution with its own standard output, but $$ is still the
  // outer shell's PID, so the link read is the shell's descriptor 1.
  RunOptions full = shell(script);
  full.output = Output::dev_full;
  EXPECT_EQ(run_client(full).err, "/dev/full\n");

  RunOptions closed = shell(script);
  closed.output = Output::closed;
  EXPECT_EQ(run_client(closed).err, "closed\n");
}

TEST(Harness, LargeOutputsOnBothStreamsArriveWhole) {
  // Both sizes far exceed a pipe's buffer, and the streams are written one after the other. A
  // harness that drained standard error to its end before standard output would hang here.
  RunOptions options =
      shell("head -c 3000000 /dev/zero | tr '\\0' o; head -c 2000000 /dev/zero | tr '\\0' e >&2");
  RunResult result = run_client(options);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, std::string(3000000, 'o'));
  EXPECT_EQ(result.err, std::string(2000000, 'e'));
}

TEST(Harness, StatusSignalAndTimeLimit) {
  EXPECT_EQ(run_client(shell("exit 3")).status, 3);
  // The shell signals itself, so the harness must report a signal, not an exit status.
  RunResult killed = run_client(shell("kill -TERM $$"));
  EXPECT_EQ(killed.signal, SIGTERM);
  RunOptions slow = shell("sleep 30");
  slow.time_limit = std::chrono::seconds(1);
  RunResult stopped = run_client(slow);
  EXPECT_TRUE(stopped.timed_out);
  EXPECT_EQ(stopped.signal, SIGKILL);
}

TEST(Harness, ChildTakesInputPieceByPiece) {
  Child child(shell("while read line; do echo \"got $line\"; done"));
  ASSERT_TRUE(child.write_stdin("one\n"));
  // Polls for at most 500 x 10 ms = 5 seconds while standard input stays open.
  for (int i = 0; i < 500 && child.out_so_far().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(child.out_so_far(), "got one\n");
  ASSERT_TRUE(child.write_stdin("two\n"));
  // wait() closes standard input, which ends the read loop and so the shell.
  RunResult result = child.wait();
  EXPECT_EQ(result.out, "got one\ngot two\n");
}

TEST(Harness, ArgvZeroIsAsGiven) {
  RunOptions options = shell("echo \"$0\"");
  options.argv0 = "./typed-name";
  options.args.push_back("./typed-name");  // sh -c takes $0 from the next argument
  options.cwd = "/";
  EXPECT_EQ(run_client(options).out, "./typed-name\n");
}

}  // namespace
}  // namespace vestrimo::e2e
