// Pieces of a fuzz input, as a reply arrives in pieces: their sizes (1 to
// 64 bytes) are read from the input's own bytes, so that the fuzzer that
// mutates the input also chooses where it is cut.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

inline std::vector<std::string_view> fuzz_pieces(std::string_view input) {
  std::vector<std::string_view> pieces;
  std::size_t seed = input.empty() ? 0 : static_cast<unsigned char>(input.back());
  for (std::size_t at = 0, i = 0; at < input.size(); ++i) {
    seed = seed * 31 + static_cast<unsigned char>(input[(i * 7) % input.size()]);
    const std::size_t size = 1 + seed % 64;
    pieces.push_back(input.substr(at, size));
    at += size;
  }
  return pieces;
}
