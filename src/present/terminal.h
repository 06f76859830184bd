// The width of the terminal that the table form fills.
#pragma once

namespace vestrimo::present {

// COLUMNS when it holds a positive integer, otherwise the width of the
// terminal on standard output, otherwise 80. Never fails.
long long terminal_width();

}  // namespace vestrimo::present
