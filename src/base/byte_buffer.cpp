/*
 * Keeps the bytes in one anonymous private mapping that the buffer alone owns, with size_ never
 * above capacity_. Appending grows the mapping when the free tail is too short, then copies into
 * that tail. Moving hands the mapping over and leaves the source empty, so it is unmapped once.
 */
#include "base/byte_buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "base/huge_pages.h"

namespace vestrimo::base {

namespace {

// The first mapping; each growth at least doubles it.
constexpr std::size_t kFirstCapacity = std::size_t{64} << 10;
constexpr std::size_t kPage = std::size_t{4} << 10;

}  // namespace

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    release();
    bytes_ = std::exchange(other.bytes_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

ByteBuffer::~ByteBuffer() {
  release();
}

void ByteBuffer::release() {
  if (bytes_) ::munmap(bytes_, capacity_);
  bytes_ = nullptr;
  size_ = capacity_ = 0;
}

void ByteBuffer::append(std::string_view bytes) {
  if (bytes.size() > capacity_ - size_) {
    // Keeps the sum and the rounding below from wrapping around.
    if (bytes.size() > SIZE_MAX / 4 - size_) throw std::bad_alloc();
    std::size_t wanted = std::max({kFirstCapacity, 2 * capacity_, size_ + bytes.size()});
    // Appending 200000 bytes to an empty buffer maps 200704, which is 49 pages.
    wanted = (wanted + kPage - 1) / kPage * kPage;
    // The mapping may move, so earlier pointers and views become invalid. On failure the members
    // still describe the old mapping.
    void* grown = bytes_
                      ? ::mremap(bytes_, capacity_, wanted, MREMAP_MAYMOVE)
                      : ::mmap(nullptr, wanted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (grown == MAP_FAILED) throw std::bad_alloc();
    bytes_ = static_cast<char*>(grown);
    capacity_ = wanted;
    advise_huge_pages(bytes_, capacity_);
  }
  if (!bytes.empty()) std::memcpy(bytes_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
}

}  // namespace vestrimo::base
