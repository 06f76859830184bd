// What the process does for its own safety before anything else: it holds a
// credential and may be started by a careless or hostile environment.
#pragma once

namespace vestrimo::cli {

// Gives each of descriptors 0, 1 and 2 that is closed a stand-in on
// /dev/null opened the wrong way round (write-only for 0, read-only for 1
// and 2), so that a file the client opens later (the key file, the
// temporary certificate, the import's pipe) can never become standard input
// or output, while reading a closed standard input, or writing a closed
// standard output or error, still fails as before. Fails when /dev/null
// cannot be opened.
void reserve_standard_descriptors();

// Guards the process at start: reserves the standard descriptors, switches
// core dumps off (a dump would hold the credential), and drops
// SSLKEYLOGFILE from the environment, so that no TLS library ever writes
// the session secrets of a run to a file.
void guard_process();

}  // namespace vestrimo::cli
