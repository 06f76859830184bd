#include "cli/process_guard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace vestrimo::cli {
namespace {

// In a child process: closes `closed`, reserves the standard descriptors,
// and checks that each closed one still fails the way a closed one does
// (reading 0, writing 1 and 2) and that a file opened afterwards lands above
// 2. The exit status is 0 when all held, else the number of the check.
int reserve_in_child(const std::vector<int>& closed) {
  const pid_t pid = fork();
  if (pid == 0) {
    for (int fd : closed) close(fd);
    reserve_standard_descriptors();
    for (int fd : closed) {
      char byte = 'x';
      const ssize_t got = fd == 0 ? read(fd, &byte, 1) : write(fd, &byte, 1);
      if (got != -1 || errno != EBADF) _exit(10 + fd);
    }
    _exit(open("/dev/null", O_RDWR) > 2 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST(ReserveStandardDescriptorsTest, ClosedOnesGetStandInsThatFailAsBefore) {
  const std::vector<int> cases[] = {{0}, {1}, {2}, {0, 1, 2}, {0, 2}, {1, 2}};
  for (const std::vector<int>& closed : cases) {
    EXPECT_EQ(reserve_in_child(closed), 0) << "closed: " << testing::PrintToString(closed);
  }
}

TEST(ReserveStandardDescriptorsTest, OpenOnesAreLeftAlone) {
  const int before = fcntl(1, F_GETFL);
  reserve_standard_descriptors();
  EXPECT_EQ(fcntl(1, F_GETFL), before);
}

}  // namespace
}  // namespace vestrimo::cli
