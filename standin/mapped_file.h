// A file's bytes mapped into memory, read-only, for as long as anything
// holds it: a large scripted reply body is sent straight from the mapping,
// with no copy per reply.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace vestrimo::standin {

struct MappedFile {
  const char* data = nullptr;
  std::size_t size = 0;

  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  std::string_view bytes() const { return {data, size}; }
};

// Maps the whole of the file at `path`. A file that cannot be opened, read
// or mapped is a failure (base::Failure) naming it.
std::shared_ptr<const MappedFile> map_file(const std::string& path);

}  // namespace vestrimo::standin
