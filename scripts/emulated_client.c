// The aarch64 release file as a program of this machine, for the end-to-end
// tests that scripts/check_release.sh runs against it: execs
// qemu-aarch64-static on the file with this program's arguments and the
// argv[0] it was given (tests check that the client names itself by it).
// The paths of qemu and of the file are built in, e.g.
//   cc -DEMULATOR='"/usr/bin/qemu-aarch64-static"'
//      -DGUEST='"/path/to/file"' -o client scripts/emulated_client.c
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv) {
  char** args = calloc((size_t)argc + 4, sizeof *args);
  if (args == NULL) return 127;
  int n = 0;
  args[n++] = EMULATOR;
  args[n++] = "-0";
  args[n++] = argc > 0 ? argv[0] : GUEST;
  args[n++] = GUEST;
  for (int i = 1; i < argc; ++i) args[n++] = argv[i];
  execv(EMULATOR, args);
  perror(EMULATOR);
  return 127;
}
