// Bytes gathered as they arrive, such as a reply's text, in a mapping of
// their own. Growing remaps it (the kernel moves the pages; nothing is
// copied), and a large buffer is asked for in huge pages before its pages
// are touched: a reply of tens of megabytes then costs dozens of page faults
// and no copy. The buffer is sized by the bytes appended, never by a length
// announced beforehand: what it holds in memory is the bytes appended,
// rounded up to a (huge) page.
#pragma once

#include <cstddef>
#include <string_view>

namespace vestrimo::base {

struct ByteBuffer {
  ByteBuffer() = default;
  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  ~ByteBuffer();

  // Appends `bytes`. Throws std::bad_alloc when the mapping cannot grow.
  void append(std::string_view bytes);
  // Gives the memory back; the buffer is then empty.
  void release();

  const char* data() const { return bytes_; }
  std::size_t size() const { return size_; }
  std::string_view view() const { return {bytes_, size_}; }

 private:
  char* bytes_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;  // bytes mapped
};

}  // namespace vestrimo::base
