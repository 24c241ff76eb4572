// Verifying tokens: the algorithm list, expiry and not-before with leeway in 64-bit seconds,
// issuer, subject and audience, and the "iat" and "jti" checks, each failure with its code.
#include "jwt_test_support.h"

#include <pembrix/jwt.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>

namespace {

using network_testing::seconds_now;
using nlohmann::json;
using pembrix::jwt;
using pembrix::jwt_errc;

// Runs jwt::verify over tables of claims. Each row holds a function that builds its claims from
// the current time, the arguments for verify, and the error expected, if one is. The parameterised
// test builds a token from the row, calls verify once, and compares both the returned bool and the
// code left in the token. Small builder functions fill the rows, with passes as the base that the
// others adjust. The plain tests after the tables cover what rows can't express: the algorithm
// list, malformed headers, a token already in error, and a round trip through encode and decode.
struct verify_case
{
    // Also becomes the last part of the test's name through the lambdas at the end of each suite,
    // so it must be unique within its suite and hold only letters, digits and underscores, as
    // GoogleTest requires.
    const char* label = "";
    // The claims, given the current time in seconds.
    std::function<json(std::int64_t now)> claims;
    // In seconds. The date rows go up to 4000000000, which fits an unsigned 32-bit value but not a
    // signed one.
    unsigned leeway = 0;
    const char* issuer = "";
    const char* subject = "";
    const char* audience = "";
    bool check_issued_at = false;
    bool check_jwt_id = false;
    std::optional<jwt_errc> error; // none: the token passes
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it, a
// failure would show the raw bytes of the struct.
void PrintTo(const verify_case& c, std::ostream* os)
{
    *os << c.label;
}

class jwt_verify : public testing::TestWithParam<verify_case>
{
};

TEST_P(jwt_verify, checks_the_claims)
{
    const verify_case& c = GetParam();
    // The claims are built here and not when the table is, because GoogleTest builds the rows
    // before it runs the first test. An offset such as now + 30 would otherwise shrink while
    // earlier tests run. The token is neither encoded nor signed, so this test depends on headers
    // and claims alone.
    jwt token(json({{"alg", "HS256"}, {"typ", "JWT"}}), c.claims(seconds_now()));
    const bool passed =
        jwt::verify(token, {"HS256"}, c.leeway, c.issuer, c.subject, c.audience, c.check_issued_at, c.check_jwt_id);
    // verify returns only a bool and leaves the reason in the token, so both are checked. A
    // refusal with the wrong code fails the test just as a wrong acceptance does.
    if (c.error)
    {
        EXPECT_FALSE(passed);
        EXPECT_EQ(token.error_code(), *c.error) << token.error_code().message();
    }
    else
    {
        EXPECT_TRUE(passed) << token.error_code().message();
        EXPECT_FALSE(token.error_code());
    }
}

// Leaves error unset, which is what marks a row as expected to pass. The other builders start from
// this one and then set or overwrite error.
verify_case passes(const char* label, std::function<json(std::int64_t)> claims, unsigned leeway = 0)
{
    verify_case c;
    c.label = label;
    c.claims = std::move(claims);
    c.leeway = leeway;
    return c;
}

verify_case fails(const char* label, std::function<json(std::int64_t)> claims, jwt_errc error, unsigned leeway = 0)
{
    verify_case c = passes(label, std::move(claims), leeway);
    c.error = error;
    return c;
}

// For claims that don't depend on the time. The lambda captures its own copy of them, since it is
// called in the test body, long after the parameter is gone.
verify_case named(const char* label, json claims, const char* issuer, const char* subject, const char* audience,
                  std::optional<jwt_errc> error)
{
    verify_case c = passes(label, [claims](std::int64_t) { return claims; });
    c.issuer = issuer;
    c.subject = subject;
    c.audience = audience;
    c.error = error;
    return c;
}

// With both flags false, a row shows that a bad "iat" or "jti" is ignored unless its check is
// asked for.
verify_case checked(const char* label, std::function<json(std::int64_t)> claims, bool issued_at, bool jwt_id,
                    std::optional<jwt_errc> error, unsigned leeway = 0)
{
    verify_case c = passes(label, std::move(claims), leeway);
    c.check_issued_at = issued_at;
    c.check_jwt_id = jwt_id;
    c.error = error;
    return c;
}

// Limits at which careless arithmetic overflows: int64_max plus a leeway, or int64_min minus one,
// doesn't fit in 64 signed bits, so a check written that way could turn the comparison round.
constexpr std::int64_t int64_max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64_min = std::numeric_limits<std::int64_t>::min();

// The offsets stay at least 30 seconds from the deciding point, so a clock tick between building
// and verifying changes nothing. An "exp" 30 seconds past is forgiven by a leeway of 60, one 90
// seconds past isn't. Cut to 32 signed bits, 4102444800 would read as -192522496. The largest
// uint64 would read as -1 in a signed 64-bit value, so a conversion error is wanted in place of an
// expiry. The last row breaks both dates, so its code shows that "exp" is judged first.
INSTANTIATE_TEST_SUITE_P(
    dates, jwt_verify,
    testing::Values(
        passes("no_dates", [](std::int64_t) { return json::object(); }),
        passes("expires_later", [](std::int64_t now) { return json({{"exp", now + 60}}); }),
        fails("expired", [](std::int64_t now) { return json({{"exp", now - 30}}); }, jwt_errc::token_expired),
        passes("expired_within_leeway", [](std::int64_t now) { return json({{"exp", now - 30}}); }, 60),
        fails("expired_beyond_leeway", [](std::int64_t now) { return json({{"exp", now - 90}}); },
              jwt_errc::token_expired, 60),
        // 2100-01-01: a 32-bit read would make it negative, hence long past.
        passes("expires_after_2038", [](std::int64_t) { return json({{"exp", 4102444800LL}}); }),
        passes("expires_at_the_int64_limit", [](std::int64_t) { return json({{"exp", int64_max}}); }, 4000000000u),
        fails("expired_at_the_int64_floor", [](std::int64_t) { return json({{"exp", int64_min}}); },
              jwt_errc::token_expired, 4000000000u),
        fails("expiry_beyond_int64", [](std::int64_t) { return json({{"exp", std::numeric_limits<std::uint64_t>::max()}}); },
              jwt_errc::json_conversion_error),
        fails("expiry_as_text", [](std::int64_t now) { return json({{"exp", std::to_string(now + 60)}}); },
              jwt_errc::json_conversion_error),
        fails("expiry_with_a_fraction", [](std::int64_t now) { return json({{"exp", now + 60.5}}); },
              jwt_errc::json_conversion_error),
        passes("valid_since_earlier", [](std::int64_t now) { return json({{"nbf", now - 60}}); }),
        fails("from_the_future", [](std::int64_t now) { return json({{"nbf", now + 30}}); },
              jwt_errc::token_not_yet_valid),
        passes("future_within_leeway", [](std::int64_t now) { return json({{"nbf", now + 30}}); }, 60),
        passes("valid_since_the_int64_floor", [](std::int64_t) { return json({{"nbf", int64_min}}); }, 4000000000u),
        fails("valid_from_the_int64_limit", [](std::int64_t) { return json({{"nbf", int64_max}}); },
              jwt_errc::token_not_yet_valid, 4000000000u),
        fails("not_before_as_text", [](std::int64_t) { return json({{"nbf", "soon"}}); },
              jwt_errc::json_conversion_error),
        fails("expiry_checked_before_not_before",
              [](std::int64_t now) { return json({{"exp", now - 30}, {"nbf", now + 30}}); }, jwt_errc::token_expired)),
    [](const testing::TestParamInfo<verify_case>& info) { return info.param.label; });

const json parties = {{"iss", "gait-lab"}, {"sub", "subject-17"}, {"aud", "clinic"}};

// A missing issuer counts as a wrong one, while a value of the wrong type gives the conversion
// error. That covers an "aud" array too: RFC 7519 allows one, but the row expects a refusal even
// though "clinic" is in the list. The other_subject row asks for the matching issuer, so only the
// subject can cause its failure.
INSTANTIATE_TEST_SUITE_P(
    parties, jwt_verify,
    testing::Values(named("all_match", parties, "gait-lab", "subject-17", "clinic", std::nullopt),
                    named("none_asked", parties, "", "", "", std::nullopt),
                    named("other_issuer", parties, "other", "", "", jwt_errc::invalid_issuer),
                    named("issuer_case_matters", parties, "Gait-Lab", "", "", jwt_errc::invalid_issuer),
                    named("missing_issuer", json::object(), "gait-lab", "", "", jwt_errc::invalid_issuer),
                    named("other_subject", parties, "gait-lab", "subject-18", "", jwt_errc::invalid_subject),
                    named("other_audience", parties, "", "", "hospital", jwt_errc::invalid_audience),
                    named("audience_list", json({{"aud", {"clinic", "lab"}}}), "", "", "clinic",
                          jwt_errc::json_conversion_error),
                    named("issuer_not_text", json({{"iss", 7}}), "gait-lab", "", "", jwt_errc::json_conversion_error)),
    [](const testing::TestParamInfo<verify_case>& info) { return info.param.label; });

// Unlike "exp" and "nbf", an "iat" of the wrong type gives its own code and not the conversion
// error, and so does a missing one. The leeway works towards the future: with 60 seconds, now + 30
// passes and now + 120 fails. The last row lacks both claims, so its code shows that "iat" is
// judged before "jti".
INSTANTIATE_TEST_SUITE_P(
    issued_at_and_id, jwt_verify,
    testing::Values(
        checked("issued_now", [](std::int64_t now) { return json({{"iat", now}}); }, true, false, std::nullopt),
        checked("issued_earlier", [](std::int64_t now) { return json({{"iat", now - 3600}}); }, true, false,
                std::nullopt),
        checked("issued_within_leeway", [](std::int64_t now) { return json({{"iat", now + 30}}); }, true, false,
                std::nullopt, 60),
        checked("issued_in_the_future", [](std::int64_t now) { return json({{"iat", now + 120}}); }, true, false,
                jwt_errc::invalid_issued_at, 60),
        checked("issued_at_missing", [](std::int64_t) { return json::object(); }, true, false,
                jwt_errc::invalid_issued_at),
        checked("issued_at_as_text", [](std::int64_t) { return json({{"iat", "yesterday"}}); }, true, false,
                jwt_errc::invalid_issued_at),
        checked("issued_at_with_a_fraction", [](std::int64_t now) { return json({{"iat", now - 0.5}}); }, true,
                false, jwt_errc::invalid_issued_at),
        checked("issued_at_not_asked", [](std::int64_t) { return json({{"iat", "yesterday"}}); }, false, false,
                std::nullopt),
        checked("id_present", [](std::int64_t) { return json({{"jti", "a1b2"}}); }, false, true, std::nullopt),
        checked("id_missing", [](std::int64_t) { return json::object(); }, false, true, jwt_errc::invalid_jwt_id),
        checked("id_empty", [](std::int64_t) { return json({{"jti", ""}}); }, false, true, jwt_errc::invalid_jwt_id),
        checked("id_not_text", [](std::int64_t) { return json({{"jti", 12}}); }, false, true,
                jwt_errc::invalid_jwt_id),
        checked("id_not_asked", [](std::int64_t) { return json({{"jti", 12}}); }, false, false, std::nullopt),
        checked("issued_at_checked_before_id", [](std::int64_t) { return json::object(); }, true, true,
                jwt_errc::invalid_issued_at)),
    [](const testing::TestParamInfo<verify_case>& info) { return info.param.label; });

TEST(jwt_verify_algorithms, an_empty_list_refuses_every_token)
{
    jwt token(json({{"alg", "HS256"}, {"typ", "JWT"}}), json::object());
    EXPECT_FALSE(jwt::verify(token, {}, 0, "", "", "", false, false));
    EXPECT_EQ(token.error_code(), jwt_errc::no_verify_algorithm);
}

TEST(jwt_verify_algorithms, the_alg_header_must_be_listed_exactly)
{
    // HS384 stands second in the list, so a check that looked only at the first entry would fail
    // here.
    jwt listed(json({{"alg", "HS384"}, {"typ", "JWT"}}), json::object());
    EXPECT_TRUE(jwt::verify(listed, {"HS256", "HS384"}, 0, "", "", "", false, false));

    jwt lower_case(json({{"alg", "HS384"}, {"typ", "JWT"}}), json::object());
    EXPECT_FALSE(jwt::verify(lower_case, {"hs384"}, 0, "", "", "", false, false));
    EXPECT_EQ(lower_case.error_code(), jwt_errc::algorithm_not_listed);

    // No "alg" is set on this token, and the expected code is the one for an unlisted algorithm,
    // not a separate one for a missing header.
    jwt without_alg;
    EXPECT_FALSE(jwt::verify(without_alg, {"HS256"}, 0, "", "", "", false, false));
    EXPECT_EQ(without_alg.error_code(), jwt_errc::algorithm_not_listed);
}

TEST(jwt_verify_algorithms, headers_that_are_not_an_object_give_code_7)
{
    // The array holds the very name that is listed, so a search for "HS256" among the header
    // values would accept it. The type of the headers has to be checked first.
    jwt token(json::array({"HS256"}), json::object());
    EXPECT_FALSE(jwt::verify(token, {"HS256"}, 0, "", "", "", false, false));
    EXPECT_EQ(token.error_code(), jwt_errc::json_conversion_error);
}

TEST(jwt_verify_state, a_token_in_error_fails_and_keeps_its_error)
{
    jwt token;
    // An array is not a valid claims set, so this call puts the token in error before verify sees
    // it. The same default headers gave algorithm_not_listed in an earlier test, so keeping
    // claims_not_object shows that the first error isn't overwritten.
    token.set_claims(json::array());
    EXPECT_FALSE(jwt::verify(token, {"HS256"}, 0, "", "", "", false, false));
    EXPECT_EQ(token.error_code(), jwt_errc::claims_not_object);
}

TEST(jwt_verify_state, a_decoded_token_signed_here_verifies)
{
    // The test sets no "alg" itself, so verifying against HS512 below passes only if the encoded
    // text carries the name given to encode.
    jwt original;
    original.add_claim("iss", "gait-lab").add_claim("exp", seconds_now() + 600).add_claim("iat", seconds_now());
    original.add_claim("jti", "7f3c");
    const std::string text = jwt::encode(original, "shared secret", "HS512");

    jwt decoded = jwt::decode(text, "shared secret");
    // An assertion that stops the test, because a token already in error would fail verify for a
    // reason unrelated to the claims.
    ASSERT_FALSE(decoded.error_code());
    EXPECT_TRUE(jwt::verify(decoded, {"HS512"}, 5, "gait-lab", "", "", true, true));
    // A wrong secret is reported through the returned token's error code, not by an exception.
    EXPECT_EQ(jwt::decode(text, "other secret").error_code(), jwt_errc::signature_verification_failed);
}

} // namespace
