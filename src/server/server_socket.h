// The TCP connection under a request: the host's addresses, each tried in
// turn until one accepts.
#pragma once

#include "server/request_url.h"

namespace vestrimo::server {

// Resolves `url.host` and connects to `url.port` at each of its addresses in
// the order the resolver gives them, without a time limit; returns the
// descriptor of the first connection made (close-on-exec, Nagle's algorithm
// off, as a request goes out in one piece). Fails "cannot reach <url>: ..."
// when the host cannot be resolved or no address accepts, naming the last
// address's reason.
int connect_to_server(const RequestUrl& url);

}  // namespace vestrimo::server
