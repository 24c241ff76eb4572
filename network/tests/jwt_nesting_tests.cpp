// Headers and claims nested beyond the bound: encode and decode refuse them with their codes
// instead of recursing through every level (which overflowed the stack at depths an attacker
// or a careless caller can reach).
#include "jwt_test_support.h"

#include <ostrana_testing/bounded_child.h>
#include <pembrix/jwt.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

using network_testing::token_text;
using nlohmann::json;
using pembrix::jwt;
using pembrix::jwt_errc;

// The header or claims object is the first level; a member holding n nested arrays makes n + 1.
constexpr std::size_t bound = 256;

enum class part
{
    header,
    claims,
};

struct nesting_case
{
    const char* name;
    part where;
    std::size_t arrays; // around the member "deep"
    bool refused;
};

void PrintTo(const nesting_case& c, std::ostream* os)
{
    *os << c.name;
}

// Built and destroyed without recursion, however deep.
json nested_arrays(std::size_t levels)
{
    json root = json::array();
    json* innermost = &root;
    for (std::size_t i = 1; i < levels; ++i)
    {
        innermost->push_back(json::array());
        innermost = &innermost->back();
    }
    return root;
}

std::string nested_arrays_text(std::size_t levels)
{
    return std::string(levels, '[') + std::string(levels, ']');
}

std::string hs256_base64url(const std::string& key, const std::string& message)
{
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
         message.size(), mac, &length);
    return pembrix::detail::base64url_encode(std::string(reinterpret_cast<const char*>(mac), length));
}

const std::string key = "nesting key";
constexpr int code_offset = 100;

class jwt_nesting : public testing::TestWithParam<nesting_case>
{
};

TEST_P(jwt_nesting, decode_refuses_parts_nested_beyond_the_bound)
{
    const nesting_case& c = GetParam();
    const std::string deep = "\"deep\":" + nested_arrays_text(c.arrays);
    const std::string header =
        c.where == part::header ? "{\"alg\":\"HS256\"," + deep + ",\"typ\":\"JWT\"}" : R"({"alg":"HS256","typ":"JWT"})";
    const std::string claims = c.where == part::claims ? "{" + deep + "}" : R"({"sub":"shallow"})";
    std::string text = token_text(header, claims, "");
    text += hs256_base64url(key, text.substr(0, text.size() - 1));

    const jwt token = jwt::decode(text, key);

    if (c.refused)
    {
        EXPECT_EQ(token.error_code(), jwt_errc::json_parse_error) << token.error_code().message();
        EXPECT_EQ(token.claims(), json::object());
    }
    else
    {
        ASSERT_FALSE(token.error_code()) << token.error_code().message();
        const json& holder = c.where == part::header ? token.headers() : token.claims();
        EXPECT_TRUE(holder.contains("deep"));
    }
}

TEST_P(jwt_nesting, encode_refuses_parts_nested_beyond_the_bound)
{
    const nesting_case& c = GetParam();
    // A child: before the bound, serialising a deep part overflowed the stack.
    const ostrana_testing::child_outcome outcome = ostrana_testing::run_in_child(60, [&c] {
        jwt token;
        if (c.where == part::header)
            token.add_header("deep", nested_arrays(c.arrays));
        else
            token.add_claim("deep", nested_arrays(c.arrays));
        const std::string text = jwt::encode(token, key, "HS256");
        // 100 plus the error code recorded (clear of the sanitizers' exit code 1), or 99 when the
        // text does not agree with it.
        const int code = token.error_code().value();
        return (code == 0) == !text.empty() ? code_offset + code : 99;
    });
    ASSERT_TRUE(outcome.exited) << outcome.describe();
    const jwt_errc expected = c.where == part::header ? jwt_errc::headers_not_object : jwt_errc::claims_not_object;
    EXPECT_EQ(outcome.exit_code, code_offset + (c.refused ? static_cast<int>(expected) : 0));
}

INSTANTIATE_TEST_SUITE_P(
    parts, jwt_nesting,
    testing::Values(nesting_case{"header_at_the_bound", part::header, bound - 1, false},
                    nesting_case{"header_one_level_beyond", part::header, bound, true},
                    nesting_case{"header_100000_levels", part::header, 100000, true},
                    nesting_case{"claims_at_the_bound", part::claims, bound - 1, false},
                    nesting_case{"claims_one_level_beyond", part::claims, bound, true},
                    nesting_case{"claims_100000_levels", part::claims, 100000, true}),
    [](const testing::TestParamInfo<nesting_case>& info) { return info.param.name; });

} // namespace
