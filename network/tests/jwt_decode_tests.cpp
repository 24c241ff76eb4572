// Decoding tokens: the RFC 7515 example, signatures that do not match, and every malformed
// token giving its own code (decode never throws).
#include "jwt_test_support.h"

#include <pembrix/jwt.h>

#include <gtest/gtest.h>

namespace {

using network_testing::token_text;
using nlohmann::json;
using pembrix::jwt;
using pembrix::jwt_errc;

// RFC 7515, appendix A.1: an HS256 token and its key, with "exp" in 2011.
const std::string rfc_header = "eyJ0eXAiOiJKV1QiLA0KICJhbGciOiJIUzI1NiJ9";
// Kept in encoded form because the signature covers exactly these characters. JSON rebuilt from
// the parsed claims could differ in spacing and would then no longer match.
const std::string rfc_claims =
    "eyJpc3MiOiJqb2UiLA0KICJleHAiOjEzMDA4MTkzODAsDQogImh0dHA6Ly9leGFtcGxlLmNvbS9pc19yb290Ijp0cnVlfQ";
const std::string rfc_signature = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
// The signature covers the first two parts and the dot between them; it is itself the part after
// the second dot.
const std::string rfc_token = rfc_header + "." + rfc_claims + "." + rfc_signature;
constexpr std::int64_t rfc_expiry = 1300819380;

std::string rfc_key()
{
    const unsigned char octets[] = {3,   35,  53,  75,  43,  15,  165, 188, 131, 126, 6,   101, 119, 123, 166, 143,
                                    90,  179, 40,  230, 240, 84,  201, 40,  169, 15,  132, 178, 210, 80,  46,  191,
                                    211, 251, 90,  146, 210, 6,   71,  239, 150, 138, 180, 195, 119, 98,  61,  34,
                                    61,  46,  33,  114, 5,   46,  79,  8,   192, 205, 154, 245, 103, 208, 128, 163};
    // The 64 octets have no terminating NUL, so the length must be passed; building the string
    // from the pointer alone would read past the array.
    return {reinterpret_cast<const char*>(octets), sizeof(octets)};
}

TEST(jwt_rfc_7515, decodes_with_its_key)
{
    // The expiry is long past, yet decoding succeeds: decode checks form and signature, and the
    // time is left to jwt::verify.
    const jwt token = jwt::decode(rfc_token, rfc_key());
    ASSERT_FALSE(token.error_code()) << token.error_code().message();
    EXPECT_EQ(token.headers(), json({{"typ", "JWT"}, {"alg", "HS256"}}));
    EXPECT_EQ(token.claims(), json({{"iss", "joe"}, {"exp", rfc_expiry}, {"http://example.com/is_root", true}}));
}

TEST(jwt_rfc_7515, verifies_with_a_leeway_that_covers_its_expiry)
{
    jwt token = jwt::decode(rfc_token, rfc_key());
    // Expiry plus leeway comes to now plus 60, so the token counts as valid with a minute to spare
    // for a slow run. With a clock at 1800819380 the leeway would be 500000060, which fits an
    // unsigned.
    const auto leeway = static_cast<unsigned>(network_testing::seconds_now() - rfc_expiry + 60);
    EXPECT_TRUE(jwt::verify(token, {"HS256"}, leeway, "joe", "", "", false, false));
    EXPECT_FALSE(token.error_code());

    // verify records its failure in the token it is given, so the strict check starts from a
    // freshly decoded one.
    jwt strict = jwt::decode(rfc_token, rfc_key());
    EXPECT_FALSE(jwt::verify(strict, {"HS256"}, 0, "", "", "", false, false));
    EXPECT_EQ(strict.error_code(), jwt_errc::token_expired);
}

TEST(jwt_rfc_7515, a_changed_token_or_key_fails_the_signature)
{
    const std::string other_claims = pembrix::detail::base64url_encode(
        "{\"iss\":\"joe\",\r\n \"exp\":1300819380,\r\n \"http://example.com/is_root\":false}");
    std::string changed_signature = rfc_token;
    // Always a real change, and one that reaches the decoded bytes. The last of the 43 characters
    // carries four bits of the 32-byte signature: 'k' is 36 and 'j' is 35, whose upper four bits
    // are 9 and 8.
    changed_signature.back() = changed_signature.back() == 'k' ? 'j' : 'k';
    std::string wrong_key = rfc_key();
    // Flips one bit of the first octet, 3 becoming 2; the key keeps its length.
    wrong_key[0] ^= 1;

    // Each text still has its two dots. That is why even the one with nothing after the second dot
    // is a signature failure and not a format error.
    const std::pair<std::string, std::string> cases[] = {
        {rfc_header + "." + other_claims + "." + rfc_signature, rfc_key()}, // tampered claims
        {changed_signature, rfc_key()},
        {rfc_token.substr(0, rfc_token.size() - 1), rfc_key()}, // shortened signature
        {rfc_header + "." + rfc_claims + ".", rfc_key()},       // no signature
        {rfc_token, wrong_key},
        {rfc_token, "a different key"},
    };
    for (const auto& [text, key] : cases)
    {
        const jwt token = jwt::decode(text, key);
        EXPECT_EQ(token.error_code(), jwt_errc::signature_verification_failed) << text;
        EXPECT_EQ(token.headers(), json({{"typ", "JWT"}})) << "a failed decode gives the default token";
        EXPECT_TRUE(token.claims().empty());
    }
}

// One broken token with the key to decode it and the code expected. The key is a C string, which
// is enough here since no row needs a NUL in it.
struct malformed_token
{
    const char* label;
    std::string text;
    const char* key;
    jwt_errc error;
};

void PrintTo(const malformed_token& c, std::ostream* os)
{
    *os << c.label;
}

class jwt_decode_failure : public testing::TestWithParam<malformed_token>
{
};

// After a failure the caller sees the default header and no claims, so nothing read from the text
// before the fault was found can be taken for a decoded token.
TEST_P(jwt_decode_failure, gives_its_code)
{
    const jwt token = jwt::decode(GetParam().text, GetParam().key);
    EXPECT_EQ(token.error_code(), GetParam().error) << token.error_code().message();
    EXPECT_EQ(token.headers(), json({{"typ", "JWT"}}));
    EXPECT_TRUE(token.claims().empty());
}

// Well-formed headers for the rows whose fault lies further on, in the key, the signature or the
// claims.
const std::string none_header = R"({"alg":"NONE","typ":"JWT"})";
const std::string hs256_header = R"({"alg":"HS256","typ":"JWT"})";

// Apart from the field at fault, a row is kept plausible, so that its code can come from one check
// only. In the dot-count rows "e30" encodes {}, leaving just the number of dots wrong. Text that
// is no base64url gets the same code as text that is no JSON, while claims that parse but are not
// an object, null included, give decode_internal_error.
INSTANTIATE_TEST_SUITE_P(
    cases, jwt_decode_failure,
    testing::Values(
        malformed_token{"no_dot", "e30", "", jwt_errc::invalid_format},
        malformed_token{"one_dot", "e30.e30", "", jwt_errc::invalid_format},
        malformed_token{"three_dots", "e30.e30.e30.", "", jwt_errc::invalid_format},
        malformed_token{"header_not_base64", "$$$$.e30.", "", jwt_errc::json_parse_error},
        malformed_token{"header_not_json", token_text("typ=JWT", "{}", ""), "", jwt_errc::json_parse_error},
        malformed_token{"header_not_object", token_text("[\"typ\"]", "{}", ""), "", jwt_errc::missing_typ_header},
        malformed_token{"no_typ", token_text(R"({"alg":"NONE"})", "{}", ""), "", jwt_errc::missing_typ_header},
        malformed_token{"typ_other", token_text(R"({"alg":"NONE","typ":"JOSE"})", "{}", ""), "",
                        jwt_errc::invalid_typ_header},
        malformed_token{"typ_not_text", token_text(R"({"alg":"NONE","typ":1})", "{}", ""), "",
                        jwt_errc::json_conversion_error},
        malformed_token{"no_alg", token_text(R"({"typ":"JWT"})", "{}", ""), "", jwt_errc::missing_alg_header},
        malformed_token{"alg_unknown", token_text(R"({"alg":"RS256","typ":"JWT"})", "{}", "c2ln"), "key",
                        jwt_errc::unknown_algorithm},
        malformed_token{"alg_not_text", token_text(R"({"alg":256,"typ":"JWT"})", "{}", ""), "",
                        jwt_errc::json_conversion_error},
        malformed_token{"hmac_without_key", token_text(hs256_header, "{}", "c2ln"), "", jwt_errc::missing_decode_key},
        malformed_token{"none_with_key", token_text(none_header, "{}", ""), "key", jwt_errc::key_for_none_algorithm},
        malformed_token{"none_with_signature", token_text(none_header, "{}", "c2ln"), "",
                        jwt_errc::signature_for_none_algorithm},
        malformed_token{"claims_empty", token_text(none_header, "", ""), "", jwt_errc::json_parse_error},
        malformed_token{"claims_not_json", token_text(none_header, "{sub}", ""), "", jwt_errc::json_parse_error},
        malformed_token{"claims_not_object", token_text(none_header, "[1,2]", ""), "", jwt_errc::decode_internal_error},
        malformed_token{"claims_null", token_text(none_header, "null", ""), "", jwt_errc::decode_internal_error}),
    [](const testing::TestParamInfo<malformed_token>& info) { return info.param.label; });

TEST(jwt_decode, typ_and_alg_are_read_in_any_letter_case)
{
    const jwt token = jwt::decode(token_text(R"({"alg":"none","typ":"jwt"})", R"({"sub":"x"})", ""), "");
    ASSERT_FALSE(token.error_code()) << token.error_code().message();
    // The case is ignored only for the check; the header keeps the spelling it came with.
    EXPECT_EQ(token.headers().at("typ"), "jwt");
    EXPECT_EQ(token.claims().at("sub"), "x");
}

// decode accepts an unsigned token without an error. Whether such a token counts is decided by the
// list given to verify, so callers must not stop at decode.
TEST(jwt_decode, an_encoded_none_token_verifies_only_when_none_is_listed)
{
    jwt original;
    original.add_claim("sub", "x");
    const std::string text = jwt::encode(original, "", "NONE");

    jwt refused = jwt::decode(text, "");
    ASSERT_FALSE(refused.error_code());
    EXPECT_FALSE(jwt::verify(refused, {"HS256", "HS512"}, 0, "", "", "", false, false));
    EXPECT_EQ(refused.error_code(), jwt_errc::algorithm_not_listed);

    // Decoded anew, because the refused token now holds an error.
    jwt accepted = jwt::decode(text, "");
    EXPECT_TRUE(jwt::verify(accepted, {"HS256", "NONE"}, 0, "", "x", "", false, false));
}

// decode ignores the case of "none", but verify compares the header with its list letter by
// letter. Tokens from jwt::encode are not affected, as it writes the name upper-cased.
TEST(jwt_decode, a_header_written_none_does_not_match_NONE)
{
    jwt token = jwt::decode(token_text(R"({"alg":"none","typ":"JWT"})", "{}", ""), "");
    ASSERT_FALSE(token.error_code());
    EXPECT_FALSE(jwt::verify(token, {"NONE"}, 0, "", "", "", false, false));
    EXPECT_EQ(token.error_code(), jwt_errc::algorithm_not_listed);
}

TEST(jwt_decode, an_hmac_token_signed_with_one_digest_fails_under_another)
{
    jwt original;
    const std::string text = jwt::encode(original, "key", "HS256");
    // Rewrite the header to claim HS512 over the same claims and signature.
    const std::string forged = pembrix::detail::base64url_encode(R"({"alg":"HS512","typ":"JWT"})") +
                               text.substr(text.find('.'));
    EXPECT_EQ(jwt::decode(forged, "key").error_code(), jwt_errc::signature_verification_failed);
}

} // namespace
