#include <gtest/gtest.h>

#include "support/text_encoding.h"

namespace qm {
namespace {

TEST(TextEncodingTest, LegacyBytesDecodeAndUtf8PassesThrough)
{
    struct Case { std::string in; std::string out; };
    const Case cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},                  // already UTF-8
        {"caf\xE9", "caf\xC3\xA9"},                      // 1252 e-acute
        {"\x93quoted\x94", "\xE2\x80\x9Cquoted\xE2\x80\x9D"},
        {"1\xBD", "1\xC2\xBD"},
        {"\xC3", "\xC3\x83"},                             // truncated UTF-8 is legacy text
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"}, // a surrogate is not UTF-8
    };
    for (const auto& c : cases)
        EXPECT_EQ(toUtf8(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace qm
