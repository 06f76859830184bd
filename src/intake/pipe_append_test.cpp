/*
 * Runs append_to_pipe against real files and FIFOs, each test in its own temporary directory that
 * is removed when the test ends. Opening a FIFO for writing waits for a reader, so the FIFO tests
 * start a reader thread before the call and join it afterwards.
 */
#include "intake/pipe_append.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/failure.h"

namespace vestrimo::intake {
namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "intake-pipe-XXXXXX").string();
    // mkdtemp replaces the six X's in the buffer itself, so it needs a writable string rather than
    // a literal.
    path = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

TEST(AppendToPipe, CreatesAnOrdinaryFileAndAppendsEachLine) {
  TempDir dir;
  fs::path file = dir.path / "pipe";
  append_to_pipe(file.string(), "first\r\n");
  append_to_pipe(file.string(), "second");
  EXPECT_TRUE(fs::is_regular_file(file));
  EXPECT_EQ(contents(file), "first\r\nsecond");
}

TEST(AppendToPipe, FailsNamingThePathWhenItCannotOpen) {
  TempDir dir;
  const std::string kUnusable[] = {dir.path.string(), (dir.path / "missing" / "pipe").string(), ""};
  for (const std::string& path : kUnusable) {
    try {
      append_to_pipe(path, "line\n");
      ADD_FAILURE() << "no failure for " << path;
    } catch (const base::Failure& failure) {
      EXPECT_NE(std::string(failure.what()).find("pipe " + path), std::string::npos) << failure.what();
    }
  }
}

TEST(AppendToPipe, RefusesAPathWithANulCharacter) {
  TempDir dir;
  // The explicit length 2 keeps the NUL and the x; without it the literal would end at the NUL.
  std::string path = (dir.path / "pipe").string() + std::string("\0x", 2);
  EXPECT_THROW(append_to_pipe(path, "line\n"), base::Failure);
  // A path cut at the NUL would have created exactly this file.
  EXPECT_FALSE(fs::exists(dir.path / "pipe"));
}

TEST(AppendToPipe, WritesIntoAFifo) {
  TempDir dir;
  fs::path fifo = dir.path / "fifo";
  // A failed ASSERT leaves the test at once, so it stands before the thread starts: destroying an
  // unjoined std::thread terminates the program.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] {
    int fd = ::open(fifo.c_str(), O_RDONLY);
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) received.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
  });
  std::string line(200000, 'y');  // more than the pipe holds: several writes
  line += '\n';
  append_to_pipe(fifo.string(), line);
  // The reader's loop ends once append_to_pipe has closed its end; only after the join may this
  // thread read the string without a lock.
  reader.join();
  EXPECT_EQ(received, line);
}

TEST(AppendToPipe, AReaderThatGoesAwayIsAFailureNotASignal) {
  ::signal(SIGPIPE, SIG_IGN);  // as the run driver does for the whole run
  TempDir dir;
  fs::path fifo = dir.path / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread reader([&] {
    int fd = ::open(fifo.c_str(), O_RDONLY);
    char byte;
    (void)::read(fd, &byte, 1);  // the writer is now inside its write
    ::close(fd);
  });
  try {
    // One mebibyte is more than a FIFO holds by default, so the write is still unfinished when the
    // reader closes after one byte.
    append_to_pipe(fifo.string(), std::string(1 << 20, 'z'));
    ADD_FAILURE() << "no failure";
  } catch (const base::Failure& failure) {
    EXPECT_NE(std::string(failure.what()).find(fifo.string()), std::string::npos) << failure.what();
  }
  reader.join();
}

}  // namespace
}  // namespace vestrimo::intake
