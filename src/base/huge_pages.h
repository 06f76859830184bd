// Asking the kernel to back large buffers with huge pages: filling a buffer
// of tens of megabytes then takes dozens of page faults instead of
// thousands, which matters most on virtual machines, where each fault is
// dear.
#pragma once

#include <cstddef>

namespace vestrimo::base {

// Advises huge pages for the whole huge pages that lie inside the `bytes`
// bytes at `data` (nothing for a buffer smaller than one). Only a hint: a
// kernel that declines it changes nothing but speed.
void advise_huge_pages(void* data, std::size_t bytes);

}  // namespace vestrimo::base
