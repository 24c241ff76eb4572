// The token error category: its name, the text of every code, and codes as std::error_code.
#include <pembrix/jwt_errc.h>

#include <gtest/gtest.h>

namespace {

using pembrix::jwt_errc;

// Also pins that a jwt_errc turns into a std::error_code by itself, through the same category as
// make_error_code.
TEST(jwt_errc, category_is_named_pembrix_jwt)
{
    EXPECT_STREQ(pembrix::jwt_errc_category::instance().name(), "pembrix::jwt");
    const std::error_code code = jwt_errc::token_expired;
    // The number is fixed on purpose: a code inserted before this one would shift it and break
    // callers that keep values.
    EXPECT_EQ(code.value(), 22);
    // Error categories are compared by address, so instance() must return one and the same object
    // each time.
    EXPECT_EQ(&code.category(), &pembrix::jwt_errc_category::instance());
    EXPECT_EQ(code, pembrix::make_error_code(jwt_errc::token_expired));
    EXPECT_EQ(code.message(), "The token expired");
}

TEST(jwt_errc, every_code_has_its_text)
{
    // In order of value, starting at 1: the text of code 22 is texts[21], "The token expired".
    const char* texts[] = {
        "The JSON structure passed to set the headers is not an object",
        "The JSON structure passed to set the claims is not an object",
        "Invalid algorithm to sign the token",
        "No secret key provided to sign the token",
        "The generation of the signature failed",
        "Error when parsing a string as a valid JSON",
        "Error when converting a JSON value to a native type",
        "The format of the token is incorrect",
        "The verification of the signature failed",
        "Unknown algorithm to encode",
        "No 'alg' header found",
        "No 'typ' header found",
        "The 'typ' header does not contain the required value",
        "Duplicate headers in the token",
        "Duplicate claims in the token",
        "No secret key to decode the token",
        "A secret key is furnished for the 'none' algorithm",
        "A signature is furnished for the 'none' algorithm",
        "Internal error when decoding the token",
        "No algorithm was provided to verify the token",
        "The algorithm used to sign the token is not listed",
        "The token expired",
        "The token comes from the future...",
        "Invalid issuer",
        "Invalid subject",
        "Invalid audience",
        "Invalid issued at",
        "Invalid JWT ID",
        "Type conversion error",
        "Internal error when verifying the token",
    };
    const auto& category = pembrix::jwt_errc_category::instance();
    // A new code needs both a text at the end of the list and a higher limit here, or it goes
    // unchecked.
    for (int value = 1; value <= 30; ++value)
        EXPECT_EQ(category.message(value), texts[value - 1]) << value;
}

TEST(jwt_errc, other_values_are_unrecognized)
{
    const auto& category = pembrix::jwt_errc_category::instance();
    // message takes any int, so it must check the range: 0 means no error, 31 lies just past the
    // last code, and -1 lies before the first.
    for (int value : {0, 31, -1, 1000})
        EXPECT_EQ(category.message(value), "(unrecognized error)") << value;
}

} // namespace
