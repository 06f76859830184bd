#include "base/output_buffer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/failure.h"

namespace vestrimo::base {
namespace {

// What a memory stream received.
struct Received {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&data, &size);
  ~Received() {
    if (stream) std::fclose(stream);
    std::free(data);
  }
  std::string text() {
    std::fflush(stream);
    return std::string(data, size);
  }
};

TEST(OutputBuffer, KeepsOrderAcrossSpillsDirectWritesAndTheFinalWrite) {
  Received received;
  std::string expected;
  {
    OutputBuffer out(received.stream);
    const std::string piece(1000, 'p');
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
    EXPECT_EQ(received.text(), expected.substr(0, expected.size() - 5));
  }
  EXPECT_EQ(received.text(), expected);
}

TEST(OutputBuffer, WithoutAStreamTheTextOnlyGrows) {
  OutputBuffer out(nullptr);
  out.text = std::string(2 * OutputBuffer::kSpillSize, 'x');
  out.spill();
  out.flush();
  out.write_through("y");
  EXPECT_EQ(out.text, std::string(2 * OutputBuffer::kSpillSize, 'x') + "y");
}

TEST(OutputBuffer, AWriteThatFailsIsAFailureReportedOnce) {
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  std::setvbuf(full, nullptr, _IONBF, 0);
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
    EXPECT_FALSE(std::ferror(full));
  }
  std::fclose(full);
}

}  // namespace
}  // namespace vestrimo::base
