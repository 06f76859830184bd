// Appending one forwarded line to the server's pipe.
#pragma once

#include <string>
#include <string_view>

namespace vestrimo::intake {

// Opens `path` for appending (creating an ordinary file when nothing is
// there; a FIFO waits for its reader), writes all of `bytes`, and closes it
// again, so the pipe is never held between lines. Any error, a reader that
// went away (EPIPE) included, is an unexpected failure naming the path;
// SIGPIPE must be ignored by the process for EPIPE to come back as an error.
void append_to_pipe(const std::string& path, std::string_view bytes);

}  // namespace vestrimo::intake
