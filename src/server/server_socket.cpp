#include "server/server_socket.h"

#include <netdb.h>
#ifdef VESTRIMO_STATIC
#include <nss.h>
#endif
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "base/failure.h"

namespace vestrimo::server {

namespace {

struct AddressListDeleter {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

}  // namespace

int connect_to_server(const RequestUrl& url) {
#ifdef VESTRIMO_STATIC
  // A static client must not load a name service module: one from another
  // glibc than it was linked with could crash it. /etc/hosts and DNS are
  // linked in; /etc/nsswitch.conf's other sources are not asked.
  static const int configured = __nss_configure_lookup("hosts", "files dns");
  (void)configured;
#endif
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (const int code = getaddrinfo(url.host.c_str(), url.port.c_str(), &hints, &found); code != 0) {
    const std::string reason = code == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(code);
    base::fail("cannot reach " + url.shown + ": cannot resolve the host \"" + url.host + "\": " + reason);
  }
  const std::unique_ptr<addrinfo, AddressListDeleter> addresses(found);
  int reason = 0;
  for (const addrinfo* address = found; address; address = address->ai_next) {
    const int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
    if (fd < 0) {
      reason = errno;
      continue;
    }
    if (::connect(fd, address->ai_addr, address->ai_addrlen) == 0) {
      int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      return fd;
    }
    reason = errno;
    ::close(fd);
  }
  base::fail("cannot reach " + url.shown + ": cannot connect to " + url.host + " port " + url.port + ": " +
             (reason != 0 ? std::strerror(reason) : "the host has no address"));
}

}  // namespace vestrimo::server
