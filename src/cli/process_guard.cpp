// Start-up guards of the process: standard descriptors, core dumps, and the
// one environment variable through which TLS secrets would leak.
#include "cli/process_guard.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/failure.h"

namespace vestrimo::cli {

namespace {

// LeakSanitizer inspects the process through ptrace, which a process that
// is not dumpable refuses to anyone without CAP_SYS_PTRACE; sanitizer builds
// keep the resource limit of 0 only.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLeakChecked = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kLeakChecked = true;
#else
constexpr bool kLeakChecked = false;
#endif
#else
constexpr bool kLeakChecked = false;
#endif

void disable_core_dumps() {
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  if (!kLeakChecked) prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

}  // namespace

void reserve_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int stand_in = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (stand_in < 0)
      base::fail("cannot reserve standard descriptor " + std::to_string(fd) + ": " + std::strerror(errno));
    if (stand_in != fd) {
      // Only when a lower descriptor was open and a higher one closed.
      dup2(stand_in, fd);
      close(stand_in);
    }
  }
}

void guard_process() {
  reserve_standard_descriptors();
  disable_core_dumps();
  unsetenv("SSLKEYLOGFILE");
}

}  // namespace vestrimo::cli
