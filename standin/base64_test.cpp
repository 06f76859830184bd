/*
 * Checks the base64 functions against fixed pairs in both directions, and that decoding malformed
 * text throws.
 */
#include "standin/base64.h"

#include <gtest/gtest.h>

#include "base/failure.h"

namespace vestrimo::standin {
namespace {

TEST(Base64, RoundTripsEveryPaddingLength) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  // The bytes 00 ff fe give "AP/+", which covers a NUL inside the input and the alphabet's last
  // two characters.
  for (const Case& c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                        Case{"foob", "Zm9vYg=="}, Case{std::string("\0\xff\xfe", 3), "AP/+"}}) {
    EXPECT_EQ(encode_base64(c.bytes), c.text);
    EXPECT_EQ(decode_base64(c.text), c.bytes);
  }
  EXPECT_EQ(decode_base64("Zm9v\nYmFy\r\n"), "foobar");
}

TEST(Base64, RefusesMalformedText) {
  for (const char* text : {"Zg=", "Z===", "Zg==Zg==", "Zm9*", "=Zm9", "Zm=v", "Zm9v-Zm9v"})
    EXPECT_THROW(decode_base64(text), base::Failure) << text;
}

}  // namespace
}  // namespace vestrimo::standin
