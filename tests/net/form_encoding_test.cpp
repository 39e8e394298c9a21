/*
 * Checks form encoding. Unreserved characters pass through unchanged. Reserved ones are escaped so
 * the encoded text holds no &, =, +, space or quote and decodes back. withoutPassword masks the
 * values of pass and npass.
 */
#include "net/form_encoding.h"

#include <gtest/gtest.h>

using namespace qm::net;

TEST(FormEncoding, UnreservedValuesGoOnTheWireUnchanged)
{
    EXPECT_EQ(encodeFormValue("Proofer-01_a.b~c"), "Proofer-01_a.b~c");
    EXPECT_EQ(FormBody().add("user", "jane").add("pass", "s3cret").add("maxtime", 999).text(),
              "user=jane&pass=s3cret&maxtime=999");
}

TEST(FormEncoding, ReservedCharactersRoundTrip)
{
    for (std::string value : {"a&b=c", "50% off", "x+y", "caf\xc3\xa9", "\"quoted\" & more"}) {
        std::string encoded = encodeFormValue(value);
        EXPECT_EQ(encoded.find_first_of("&=+ \""), std::string::npos) << encoded;
        EXPECT_EQ(decodeFormValue(encoded), value);
    }
    EXPECT_EQ(decodeFormValue("a+b%2"), "a b%2");  // a broken escape stays as it is
}

TEST(FormEncoding, PasswordIsHiddenFromLoggableText)
{
    // Only the values are replaced; the names and the other fields such as x stay.
    EXPECT_EQ(withoutPassword("user=jane&pass=p%26w&npass=n3w&x=1"), "user=jane&pass=*****&npass=*****&x=1");
    EXPECT_EQ(withoutPassword("pass=abc"), "pass=*****");
}
