// Output collected in one large buffer and handed to a stream in large
// pieces, so that printers append small pieces without a call into stdio for
// each and without holding their whole output in memory.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace vestrimo::base {

// Printers append to `text` directly (it is an ordinary string) and call
// spill() at points where a piece of output is complete; the pending text
// goes to the stream once it has grown past `kSpillSize`.
struct OutputBuffer {
  static constexpr std::size_t kSpillSize = std::size_t{1} << 18;

  // `stream` receives the output; with nullptr the text only grows, for
  // callers that want the whole output as a string.
  explicit OutputBuffer(std::FILE* stream);
  // Writes what is still pending. A write that fails here leaves the
  // stream's error state set for the run's final flush to report.
  ~OutputBuffer();
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  // Writes the pending text once it has grown past kSpillSize.
  void spill() {
    if (text.size() >= kSpillSize) flush();
  }
  // Writes the pending text now. A write that the stream refuses is an
  // unexpected failure: "cannot write standard output: <reason>" for
  // standard output, "cannot write the output: <reason>" for any other
  // stream; the pending text is dropped and the stream's error cleared, so
  // that the failure is reported once.
  void flush();
  // Writes the pending text and then `bytes` straight from where they are,
  // without copying them into the buffer; fails as flush() does.
  void write_through(std::string_view bytes);

  std::FILE* stream;
  std::string text;
};

}  // namespace vestrimo::base
