/* Baseline and helper for bench/import.sh.
 *
 *   bench_fifo_loop write FIFO FILE   forwards every line of FILE to FIFO the
 *                                     plainest way: open, write, close per line
 *   bench_fifo_loop read FIFO BYTES   a fast reader: drains FIFO until BYTES
 *                                     have arrived, then exits
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int forward(const char* fifo, const char* file) {
  int in = open(file, O_RDONLY);
  struct stat info;
  if (in < 0 || fstat(in, &info) != 0) return perror(file), 1;
  char* data = malloc((size_t)info.st_size + 1);
  size_t size = 0;
  ssize_t n;
  while ((n = read(in, data + size, (size_t)info.st_size - size)) > 0) size += (size_t)n;
  close(in);
  size_t begin = 0;
  while (begin < size) {
    char* lf = memchr(data + begin, '\n', size - begin);
    size_t end = lf ? (size_t)(lf - data) + 1 : size;
    int fd = open(fifo, O_WRONLY | O_APPEND | O_CREAT, 0666);
    if (fd < 0) return perror(fifo), 1;
    for (size_t done = begin; done < end; done += (size_t)n) {
      n = write(fd, data + done, end - done);
      if (n < 0) return perror(fifo), 1;
    }
    close(fd);
    begin = end;
  }
  free(data);
  return 0;
}

static int drain(const char* fifo, long long bytes) {
  /* Read-write, so that the gaps between a writer's close and its next
     open are no end of input. */
  int fd = open(fifo, O_RDWR);
  if (fd < 0) return perror(fifo), 1;
  static char buffer[1 << 16];
  long long total = 0;
  while (total < bytes) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return perror(fifo), 1;
    total += n;
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "write") == 0) return forward(argv[2], argv[3]);
  if (argc == 4 && strcmp(argv[1], "read") == 0) return drain(argv[2], atoll(argv[3]));
  fprintf(stderr, "usage: %s write FIFO FILE | read FIFO BYTES\n", argv[0]);
  return 2;
}
