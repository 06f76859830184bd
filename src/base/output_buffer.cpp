/*
 * Moves pending text to a descriptor, in order, and turns a refused write into a Failure; without
 * a descriptor the text simply accumulates.
 */
#include "base/output_buffer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/failure.h"

namespace vestrimo::base {

namespace {

// Writes all of `bytes` to `fd`; false, with errno set, when it fails.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write() may take only part of the bytes; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

void write_bytes(OutputBuffer& out, std::string_view bytes) {
  if (write_all(out.fd, bytes)) return;
  // The reason is copied before anything else can change errno.
  const std::string reason = std::strerror(errno);
  // Cleared before the throw, or the destructor would try the same bytes again.
  out.text.clear();
  fail((out.fd == STDOUT_FILENO ? "cannot write standard output: " : "cannot write the output: ") + reason);
}

}  // namespace

OutputBuffer::OutputBuffer(int descriptor) : fd(descriptor) {
  // The extra quarter leaves room for the piece that crosses the threshold, 327680 bytes in all.
  if (fd != kNoDescriptor) text.reserve(kSpillSize + kSpillSize / 4);
}

OutputBuffer::~OutputBuffer() {
  if (fd != kNoDescriptor) write_all(fd, text);
}

void OutputBuffer::flush() {
  if (fd == kNoDescriptor) return;
  write_bytes(*this, text);
  text.clear();
}

void OutputBuffer::write_through(std::string_view bytes) {
  if (fd == kNoDescriptor) {
    text += bytes;
    return;
  }
  flush();
  write_bytes(*this, bytes);
}

}  // namespace vestrimo::base
