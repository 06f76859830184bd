/* Helper of bench/startup.sh: the wall time of whole runs of two commands,
 * each started straight from here (no shell or other process in between),
 * taking turns so that both see the same drift of a shared machine.
 *
 *   bench_spawn_time RUNS COMMAND_A... -- COMMAND_B...
 *
 * Runs A, then B, RUNS times, standard output to /dev/null, and prints the
 * median wall time of each in microseconds: "A_MEDIAN B_MEDIAN". Fails when
 * a run fails.
 */
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static double now_us(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

static double run_once(char** argv, const posix_spawn_file_actions_t* actions) {
  const double start = now_us();
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], actions, NULL, argv, environ) != 0) {
    perror(argv[0]);
    exit(1);
  }
  int status;
  while (waitpid(pid, &status, 0) < 0) {
  }
  const double elapsed = now_us() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "bench_spawn_time: %s failed\n", argv[0]);
    exit(1);
  }
  return elapsed;
}

static int by_value(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

static double median(double* values, int count) {
  qsort(values, (size_t)count, sizeof *values, by_value);
  return count % 2 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}

int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: bench_spawn_time RUNS COMMAND_A... -- COMMAND_B...\n");
    return 2;
  }
  const int runs = atoi(argv[1]);
  char** a = argv + 2;
  char** b = NULL;
  for (char** p = a; *p; ++p) {
    if (strcmp(*p, "--") == 0) {
      *p = NULL;
      b = p + 1;
      break;
    }
  }
  if (runs < 1 || !b || !*a || !*b) {
    fprintf(stderr, "usage: bench_spawn_time RUNS COMMAND_A... -- COMMAND_B...\n");
    return 2;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  double* times_a = malloc(sizeof(double) * (size_t)runs);
  double* times_b = malloc(sizeof(double) * (size_t)runs);
  for (int i = 0; i < runs; ++i) {
    times_a[i] = run_once(a, &actions);
    times_b[i] = run_once(b, &actions);
  }
  printf("%.0f %.0f\n", median(times_a, runs), median(times_b, runs));
  return 0;
}
