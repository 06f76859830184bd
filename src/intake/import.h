// The backlog import: forwards to the server's pipe every syslog line whose
// normal form the server does not hold.
#pragma once

#include "server/fetch.h"

namespace vestrimo::intake {

// Fetches the known digests and the pipe path, then reads standard input.
void import_syslog(const server::Context& context);

}  // namespace vestrimo::intake
