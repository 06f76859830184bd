// Where a stand-in listens, and how it tells which port it got: both modes
// take "--listen HOST:PORT", where port 0 picks a free port, and write the
// port bound into their --ready-file.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace vestrimo::standin {

// Splits "HOST:PORT" (or "[v6]:PORT") at its last colon; fails on a missing
// host, or a missing or malformed port.
std::pair<std::string, int> parse_listen_address(std::string_view text);

// Writes `port` and a line feed to `path` through a temporary file and a
// rename, so that a reader that waits for the file never sees a partial
// number. Fails when the file cannot be written.
void announce_port(const std::string& path, int port);

}  // namespace vestrimo::standin
