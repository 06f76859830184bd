/*
 * Checks that header_value ignores case in names, returns the first of two duplicates and yields
 * nothing for an absent header.
 */
#include "standin/https_server.h"

#include <gtest/gtest.h>

namespace vestrimo::standin {
namespace {

TEST(HeaderValue, MatchesNamesWithoutRegardToCase) {
  HttpRequest request{"GET", "/", {{"content-length", "2"}, {"Content-Length", "3"}}, ""};
  EXPECT_EQ(header_value(request, "Content-Length"), "2");
  EXPECT_EQ(header_value(request, "Expect"), std::nullopt);
}

}  // namespace
}  // namespace vestrimo::standin
