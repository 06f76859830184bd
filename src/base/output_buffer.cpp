#include "base/output_buffer.h"

#include <cerrno>
#include <cstring>

#include "base/failure.h"

namespace vestrimo::base {

namespace {

[[noreturn]] void fail_to_write(OutputBuffer& out) {
  const std::string reason = std::strerror(errno);
  std::clearerr(out.stream);
  out.text.clear();
  fail((out.stream == stdout ? "cannot write standard output: " : "cannot write the output: ") + reason);
}

void write_bytes(OutputBuffer& out, std::string_view bytes) {
  if (bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), out.stream) != bytes.size()) fail_to_write(out);
}

}  // namespace

OutputBuffer::OutputBuffer(std::FILE* s) : stream(s) {
  if (stream) text.reserve(kSpillSize + kSpillSize / 4);
}

OutputBuffer::~OutputBuffer() {
  if (stream && !text.empty()) std::fwrite(text.data(), 1, text.size(), stream);
}

void OutputBuffer::flush() {
  if (!stream) return;
  write_bytes(*this, text);
  text.clear();
}

void OutputBuffer::write_through(std::string_view bytes) {
  if (!stream) {
    text += bytes;
    return;
  }
  flush();
  write_bytes(*this, bytes);
}

}  // namespace vestrimo::base
