// Output collected in one large buffer and written to a file descriptor in
// large pieces, so that printers append small pieces without a system call
// for each and without holding their whole output in memory. It is the only
// buffer between the printers and the descriptor: nothing goes through
// stdio's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vestrimo::base {

// Printers append to `text` directly (it is an ordinary string) and call
// spill() at points where a piece of output is complete; the pending text
// goes to the stream once it has grown past `kSpillSize`.
struct OutputBuffer {
  static constexpr std::size_t kSpillSize = std::size_t{1} << 18;

  // `fd` receives the output; with kNoDescriptor the text only grows, for
  // callers that want the whole output as a string.
  static constexpr int kNoDescriptor = -1;
  explicit OutputBuffer(int fd);
  // Writes what is still pending, as far as the descriptor takes it; a
  // failure here is not reported (the run's own final flush() reports it).
  ~OutputBuffer();
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  // Writes the pending text once it has grown past kSpillSize.
  void spill() {
    if (text.size() >= kSpillSize) flush();
  }
  // Writes the pending text now. A write that the descriptor refuses is an
  // unexpected failure: "cannot write standard output: <reason>" for
  // descriptor 1, "cannot write the output: <reason>" for any other; the
  // pending text is dropped, so that the failure is reported once.
  void flush();
  // Writes the pending text and then `bytes` straight from where they are,
  // without copying them into the buffer; fails as flush() does.
  void write_through(std::string_view bytes);

  int fd;
  std::string text;
};

}  // namespace vestrimo::base
