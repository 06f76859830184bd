/*
 * Checks parse_listen_address on well-formed addresses, including both ends of the port range, and
 * on malformed ones, which must throw.
 */
#include "standin/listen_address.h"

#include <gtest/gtest.h>

#include "base/failure.h"

namespace vestrimo::standin {
namespace {

TEST(ListenAddress, SplitsAtTheLastColon) {
  struct Case {
    const char* text;
    std::string host;
    int port;
  };
  for (const Case& c : {Case{"127.0.0.1:0", "127.0.0.1", 0}, Case{"localhost:13206", "localhost", 13206},
                        Case{"[::1]:443", "::1", 443}, Case{"0.0.0.0:65535", "0.0.0.0", 65535}})
    EXPECT_EQ(parse_listen_address(c.text), std::make_pair(c.host, c.port)) << c.text;
}

TEST(ListenAddress, RefusesMalformedAddresses) {
  // "host:8x" and "host: 80" contain a number but fail, because the whole port text must be one.
  for (const char* text : {"localhost", "localhost:", ":80", "host:65536", "host:-1", "host:8x", "host: 80"})
    EXPECT_THROW(parse_listen_address(text), base::Failure) << text;
}

}  // namespace
}  // namespace vestrimo::standin
