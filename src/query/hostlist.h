// Slurm host-list expressions: "node[1-3],login[01-02]" to the host names
// that they stand for.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vestrimo::query {

// Most names one expression may expand to; more is taken as a typing slip
// (node[1-999999999999]) rather than a cluster.
inline constexpr std::size_t kMaxHostNames = 1'000'000;

// Expands a host-list expression. Items are separated by commas outside
// brackets. An item is a plain name, or text with bracket groups: each group
// lists numbers and ranges ("[1-3,7]"); numbers are zero-padded to the width
// that the range's first number is written with (node[08-10] gives node08,
// node09, node10); text after a group is kept; several groups expand as a
// product, the last group varying fastest (rack[1-2]n[1-2] gives rack1n1,
// rack1n2, rack2n1, rack2n2).
//
// Names come out in the order typed, duplicates kept; empty items (a,,b or a
// trailing comma) are dropped, so an empty expression gives no names.
// Unbalanced or nested brackets, empty groups or range pieces, non-numeric
// bounds, backwards ranges and expansions beyond kMaxHostNames are unexpected
// failures that name the expression.
std::vector<std::string> expand_hostlist(std::string_view expression);

}  // namespace vestrimo::query
