// Building and encoding tokens: the compact, name-sorted serialisation and HMAC signatures
// against Python's reference tokens, the "NONE" form, and the errors a token records.
#include "jwt_test_support.h"

#include <pembrix/jwt.h>

#include <gtest/gtest.h>

#include <cctype>

namespace {

using network_testing::reference_token;
using network_testing::reference_tokens;
using nlohmann::json;
using pembrix::jwt;
using pembrix::jwt_errc;

// Runs each fixture token both ways, encoding to its text and decoding from it, so a fault shared
// by encode and decode cannot hide in a round trip.
class jwt_reference : public testing::TestWithParam<reference_token>
{
};

std::string upper(std::string text)
{
    // The cast matters: std::toupper is undefined for negative values, which a plain char can
    // have. The text is a copy, so the caller's string stays as it was.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TEST_P(jwt_reference, encodes_to_the_reference_token)
{
    const reference_token& reference = GetParam();
    jwt token(reference.headers, reference.claims);
    // Text can be compared directly because HMAC gives the same bytes for the same input and the
    // JSON has one fixed order and spacing. Any change to the serialisation changes the signature
    // as well.
    EXPECT_EQ(jwt::encode(token, reference.key, reference.algorithm), reference.token);
    EXPECT_FALSE(token.error_code());
    // encode also writes the algorithm into the token it is given, which is why the token is not
    // const.
    EXPECT_EQ(token.headers().at("alg"), upper(reference.algorithm));
}

TEST_P(jwt_reference, decodes_to_its_header_and_claims)
{
    const reference_token& reference = GetParam();
    const jwt token = jwt::decode(reference.token, reference.key);
    ASSERT_FALSE(token.error_code()) << token.error_code().message();
    json expected_headers = reference.headers;
    // The reference headers are the ones before encoding, so the algorithm is added, or
    // overwritten, to get what the token text holds.
    expected_headers["alg"] = upper(reference.algorithm);
    EXPECT_EQ(token.headers(), expected_headers);
    EXPECT_EQ(token.claims(), reference.claims);
}

// The fixture file is read while the tests are being registered, so a missing file throws before
// they run. Its labels become test names and must be unique.
INSTANTIATE_TEST_SUITE_P(fixtures, jwt_reference, testing::ValuesIn(reference_tokens()),
                         [](const testing::TestParamInfo<reference_token>& info) { return info.param.label; });

TEST(jwt_encode, a_key_is_all_its_bytes_nul_included)
{
    const reference_token reference = network_testing::reference(reference_tokens(), "hs512_key_with_nul");
    // Makes sure the fixture really holds both NULs; with a plain key the checks below would prove
    // nothing about them.
    ASSERT_EQ(reference.key, std::string("se\0cret\0", 8));
    EXPECT_FALSE(jwt::decode(reference.token, reference.key).error_code());
    // Cut at the first NUL, as a C string would be, the key no longer matches.
    EXPECT_EQ(jwt::decode(reference.token, "se").error_code(), jwt_errc::signature_verification_failed);
    // The bytes after a NUL count too. (Trailing NULs would not: HMAC pads short keys with them.)
    EXPECT_EQ(jwt::decode(reference.token, std::string("se\0crew\0", 8)).error_code(),
              jwt_errc::signature_verification_failed);
}

TEST(jwt_encode, a_default_none_token_ends_with_a_dot)
{
    jwt token;
    const std::string text = jwt::encode(token, "", "none");
    // base64url of {"alg":"NONE","typ":"JWT"} and of {}.
    EXPECT_EQ(text, "eyJhbGciOiJOT05FIiwidHlwIjoiSldUIn0.e30.");
    // The fixture holds the same text, which ties the literal above to the independently written
    // token.
    EXPECT_EQ(network_testing::reference(reference_tokens(), "none_default_token").token, text);

    EXPECT_FALSE(jwt::decode(text, "").error_code());
    EXPECT_EQ(jwt::decode(text, "key").error_code(), jwt_errc::key_for_none_algorithm);
}

// encode is lenient where decode is not: a key given for "NONE" is dropped here, while decoding an
// unsigned token with a key is an error.
TEST(jwt_encode, none_ignores_the_key)
{
    jwt with_key;
    jwt without_key;
    EXPECT_EQ(jwt::encode(with_key, "ignored", "NONE"), jwt::encode(without_key, "", "NONE"));
}

TEST(jwt_encode, the_algorithm_name_is_written_upper_cased)
{
    jwt token;
    ASSERT_FALSE(jwt::encode(token, "key", "hs256").empty());
    EXPECT_EQ(token.headers().at("alg"), "HS256");
    // verify can be used on a token straight after encoding, since the "alg" header is already in
    // it. The list is not upper-cased, so "hs256" does not match "HS256".
    EXPECT_FALSE(jwt::verify(token, {"hs256"}, 0, "", "", "", false, false));
    EXPECT_EQ(token.error_code(), jwt_errc::algorithm_not_listed);
}

TEST(jwt_encode, an_earlier_alg_header_is_replaced)
{
    jwt token;
    token.add_header("alg", "RS256");
    const std::string text = jwt::encode(token, "key", "HS384");
    // Had "RS256" stayed in the header, decode would fail with unknown_algorithm and return the
    // default token, and at("alg") would throw.
    EXPECT_EQ(jwt::decode(text, "key").headers().at("alg"), "HS384");
}

// One failing call to jwt::encode: the key and algorithm passed, and the code the token must then
// hold.
struct encode_failure
{
    const char* label;
    const char* key;
    const char* algorithm;
    jwt_errc error;
};

class jwt_encode_failure : public testing::TestWithParam<encode_failure>
{
};

// A failure shows twice, as an empty text and as a code in the token; the returned text alone does
// not tell the reason.
TEST_P(jwt_encode_failure, records_its_error_and_gives_no_text)
{
    jwt token;
    EXPECT_EQ(jwt::encode(token, GetParam().key, GetParam().algorithm), "");
    EXPECT_EQ(token.error_code(), GetParam().error);
    // Once in error, even a valid request gives nothing and the error stays.
    EXPECT_EQ(jwt::encode(token, "key", "HS256"), "");
    EXPECT_EQ(token.error_code(), GetParam().error);
}

// The algorithm rows pass a key and the key row a known algorithm, so just one argument is at
// fault in each.
INSTANTIATE_TEST_SUITE_P(
    cases, jwt_encode_failure,
    testing::Values(encode_failure{"hmac_without_key", "", "HS256", jwt_errc::missing_sign_key},
                    encode_failure{"unknown_algorithm", "key", "RS256", jwt_errc::invalid_sign_algorithm},
                    encode_failure{"empty_algorithm", "key", "", jwt_errc::invalid_sign_algorithm}),
    [](const testing::TestParamInfo<encode_failure>& info) { return info.param.label; });

TEST(jwt_build, set_claims_refuses_what_is_not_an_object)
{
    jwt token;
    token.add_claim("sub", "kept");
    // The refused value is not stored: the earlier claims stay, but the recorded error keeps the
    // token from being encoded.
    token.set_claims(json::array({1, 2}));
    EXPECT_EQ(token.error_code(), jwt_errc::claims_not_object);
    EXPECT_EQ(token.claims(), json({{"sub", "kept"}}));
    EXPECT_EQ(jwt::encode(token, "key", "HS256"), "");
}

TEST(jwt_build, set_headers_refuses_what_is_not_an_object)
{
    jwt token;
    // The text becomes a JSON string and is not parsed, so even a string spelling out an object
    // would be refused.
    token.set_headers("JWT");
    EXPECT_EQ(token.error_code(), jwt_errc::headers_not_object);
    EXPECT_EQ(token.headers(), json({{"typ", "JWT"}}));
}

TEST(jwt_build, objects_replace_headers_and_claims)
{
    jwt token;
    // The default header goes with the rest, so "typ" has to be given again; decode refuses a
    // token without it. nlohmann::json reads a list of name and value pairs as an object.
    token.set_headers({{"typ", "JWT"}, {"kid", "7"}}).set_claims({{"sub", "x"}});
    EXPECT_FALSE(token.error_code());
    EXPECT_TRUE(token.has_header("kid"));
    EXPECT_TRUE(token.has_claim("sub"));
    EXPECT_FALSE(token.has_claim("kid"));
}

TEST(jwt_build, add_turns_null_into_an_object_and_throws_on_other_kinds)
{
    // The constructor takes any kind of JSON without recording an error. A null turns into an
    // object on the first add, as in nlohmann::json, but an array cannot take a named member and
    // throws.
    jwt token(nullptr, nullptr);
    token.add_header("typ", "JWT").add_claim("sub", "x");
    EXPECT_EQ(token.headers(), json({{"typ", "JWT"}}));
    EXPECT_EQ(token.claims(), json({{"sub", "x"}}));

    jwt arrays(json::array(), json::array());
    EXPECT_THROW(arrays.add_header("typ", "JWT"), json::type_error);
    EXPECT_THROW(arrays.add_claim("sub", "x"), json::type_error);
    // The lookup, unlike the add, just answers false for an array.
    EXPECT_FALSE(arrays.has_header("typ"));
}

// Since the constructor does not check, encode has to: it records the same codes as the two
// setters.
TEST(jwt_build, parts_that_are_not_objects_are_not_encoded)
{
    jwt array_claims(json({{"typ", "JWT"}}), json::array());
    EXPECT_EQ(jwt::encode(array_claims, "key", "HS256"), "");
    EXPECT_EQ(array_claims.error_code(), jwt_errc::claims_not_object);

    jwt text_headers("JWT", json::object());
    EXPECT_EQ(jwt::encode(text_headers, "key", "HS256"), "");
    EXPECT_EQ(text_headers.error_code(), jwt_errc::headers_not_object);
}

TEST(jwt_build, text_that_is_not_utf8_throws_when_encoded)
{
    jwt token;
    // The bytes FF and FE never occur in UTF-8. Adding them is accepted, and the fault only comes
    // out when encode serialises the claims, as an exception and not as a recorded code.
    token.add_claim("name", "\xff\xfe");
    EXPECT_THROW(jwt::encode(token, "key", "HS256"), json::type_error);
}

TEST(jwt_build, copies_are_deep_and_moves_leave_a_fresh_token)
{
    jwt original;
    original.add_claim("sub", "a");
    jwt copy(original);
    copy.add_claim("sub", "b");
    EXPECT_EQ(original.claims().at("sub"), "a");

    jwt assigned;
    // Puts the target in error first, so that the assignment has to replace the error state along
    // with the claims.
    assigned.set_claims(json::array());
    assigned = original;
    EXPECT_FALSE(assigned.error_code());
    EXPECT_EQ(assigned.claims().at("sub"), "a");

    jwt moved(std::move(original));
    EXPECT_EQ(moved.claims().at("sub"), "a");
    EXPECT_EQ(original.headers(), json({{"typ", "JWT"}})); // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(original.claims().empty());
    original.add_claim("sub", "again"); // usable again
    EXPECT_EQ(original.claims().at("sub"), "again");
}

} // namespace
