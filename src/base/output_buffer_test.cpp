/*
 * Runs the buffer against real descriptors: a temporary file whose content is read back, and a
 * device that refuses writes. Inner blocks end the buffer's life where its destructor matters,
 * while the descriptor is still open.
 */
#include "base/output_buffer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/failure.h"

namespace vestrimo::base {
namespace {

// What a temporary file received.
struct Received {
  std::FILE* file = std::tmpfile();
  ~Received() {
    if (file) std::fclose(file);
  }
  int fd() const { return fileno(file); }
  std::string text() {
    // Seeking to the end gives the size and leaves the shared offset where the next write belongs;
    // pread does not move it.
    std::string bytes(static_cast<std::size_t>(::lseek(fd(), 0, SEEK_END)), '\0');
    if (::pread(fd(), bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
      return "(unreadable)";
    return bytes;
  }
};

TEST(OutputBuffer, KeepsOrderAcrossSpillsDirectWritesAndTheFinalWrite) {
  Received received;
  std::string expected;
  {
    OutputBuffer out(received.fd());
    const std::string piece(1000, 'p');
    // Pieces of 1000 bytes reach the threshold at the 263rd, so the 787 pieces spill twice and
    // leave 261 pending.
    while (expected.size() < 3 * OutputBuffer::kSpillSize) {
      out.text += piece;
      expected += piece;
      out.spill();
      EXPECT_LT(out.text.size(), OutputBuffer::kSpillSize);
    }
    out.text += "before";
    out.write_through("through");
    out.text += "after";
    expected += "beforethroughafter";
    // The last five characters, "after", are still in the buffer; they reach the file when the
    // block ends.
    EXPECT_EQ(received.text(), expected.substr(0, expected.size() - 5));
  }
  EXPECT_EQ(received.text(), expected);
}

TEST(OutputBuffer, WithoutADescriptorTheTextOnlyGrows) {
  OutputBuffer out(OutputBuffer::kNoDescriptor);
  // Twice the threshold, so spill() does call flush(), which must leave the text alone.
  out.text = std::string(2 * OutputBuffer::kSpillSize, 'x');
  out.spill();
  out.flush();
  out.write_through("y");
  EXPECT_EQ(out.text, std::string(2 * OutputBuffer::kSpillSize, 'x') + "y");
}

TEST(OutputBuffer, AWriteThatFailsIsAFailureReportedOnce) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  {
    OutputBuffer out(full);
    out.text = "lost";
    try {
      out.flush();
      ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(std::string(failure.what()), "cannot write the output: No space left on device");
    }
    EXPECT_TRUE(out.text.empty());
    EXPECT_NO_THROW(out.flush());  // nothing is pending, so nothing is reported again
  }
  ::close(full);
}

}  // namespace
}  // namespace vestrimo::base
