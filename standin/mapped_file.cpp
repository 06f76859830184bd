/*
 * Maps a whole file read-only and hands it out under shared ownership; the destructor unmaps it
 * when the last holder lets go. The descriptor is closed before returning, since a mapping
 * outlives it.
 */
#include "standin/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/failure.h"

namespace vestrimo::standin {

MappedFile::~MappedFile() {
  if (size > 0) ::munmap(const_cast<char*>(data), size);
}

std::shared_ptr<const MappedFile> map_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) base::fail("cannot read " + path + ": " + std::strerror(errno));
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    // close may overwrite errno, so the cause is saved first.
    const int error = errno;
    ::close(fd);
    base::fail("cannot read " + path + ": " + std::strerror(error));
  }
  auto file = std::make_shared<MappedFile>();
  // mmap refuses a length of zero, so an empty file keeps null data and size 0, which also tells
  // the destructor to unmap nothing.
  if (status.st_size > 0) {
    void* memory = ::mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (memory == MAP_FAILED) {
      const int error = errno;
      ::close(fd);
      base::fail("cannot map " + path + ": " + std::strerror(error));
    }
    // Read front to back once per reply: let the kernel read ahead.
    ::madvise(memory, static_cast<std::size_t>(status.st_size), MADV_SEQUENTIAL);
    file->data = static_cast<const char*>(memory);
    file->size = static_cast<std::size_t>(status.st_size);
  }
  ::close(fd);
  return file;
}

}  // namespace vestrimo::standin
