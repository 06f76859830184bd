/*
 * Splits a listen address into host and port, and publishes a bound port in a file. Both functions
 * rely on base::fail not returning: the lines after each check use the value just checked.
 */
#include "standin/listen_address.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "base/failure.h"

namespace vestrimo::standin {

std::pair<std::string, int> parse_listen_address(std::string_view text) {
  std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) base::fail("listen address \"" + std::string(text) + "\" has no port");
  std::string_view host = text.substr(0, colon);
  std::string_view port_text = text.substr(colon + 1);
  // "[::1]" becomes "::1", while "[]" becomes empty and is refused below.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  int port = -1;
  auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  // from_chars stops quietly at the first non-digit, so "8x" is caught only by comparing `end`.
  if (error != std::errc() || end != port_text.data() + port_text.size() || port < 0 || port > 65535 ||
      host.empty())
    base::fail("bad listen address \"" + std::string(text) + "\"");
  return {std::string(host), port};
}

void announce_port(const std::string& path, int port) {
  std::string temporary = path + ".tmp";
  std::FILE* file = std::fopen(temporary.c_str(), "w");
  if (!file) base::fail("cannot write " + temporary + ": " + std::strerror(errno));
  std::fprintf(file, "%d\n", port);
  // Closing flushes the buffered text, so a full disk may show only here, before the rename.
  if (std::fclose(file) != 0) base::fail("cannot write " + temporary + ": " + std::strerror(errno));
  if (std::rename(temporary.c_str(), path.c_str()) != 0)
    base::fail("cannot rename " + temporary + " to " + path + ": " + std::strerror(errno));
}

}  // namespace vestrimo::standin
