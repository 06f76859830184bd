#include <gtest/gtest.h>

#include "tests/e2e/harness.h"

namespace vestrimo::e2e {
namespace {

TEST(Spine, SettingsReachesTheServer) {
  Standin standin(Script{{"settings", {json_reply(R"({"a":1})")}}});
  EtcDir etc("secret\n");
  RunResult result = run_client({.args = {"-u", standin.uri(), "--settings"}, .etc = &etc});
  EXPECT_EQ(result.status, 0) << describe(result);
  EXPECT_EQ(result.out, "{\"a\": 1}\n") << describe(result);
  auto requests = standin.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(header(requests[0], "Authorization"), "Bearer secret");
}

}  // namespace
}  // namespace vestrimo::e2e
