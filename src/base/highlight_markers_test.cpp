#include "base/highlight_markers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vestrimo::base {
namespace {

TEST(MarkedSpans, FoundLeftToRightOnce) {
  struct Case {
    std::string line;
    std::vector<std::string> inner;
  };
  const Case cases[] = {
      {"no markers", {}},
      {"disk <#%@full@%#> on <#%@sda1@%#>", {"full", "sda1"}},
      {"<#%@@%#>", {""}},
      {"<#%@a<#%@b@%#>c@%#>", {"a<#%@b"}},  // the first closing marker ends the span
      {"<#%@%#>x@%#>", {"%#>x"}},           // a closing marker must begin after the opening one
      {"<#%@open only", {}},
      {"@%#> <#%@x@%#>", {"x"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> inner;
    for (const MarkedSpan& span : marked_spans(c.line)) {
      inner.emplace_back(span.inner);
      EXPECT_EQ(span.whole, std::string(kOpenMarker) + std::string(span.inner) + std::string(kCloseMarker));
    }
    EXPECT_EQ(inner, c.inner) << c.line;
  }
}

}  // namespace
}  // namespace vestrimo::base
