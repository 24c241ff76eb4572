// Shared by the token tests: the reference tokens written by fixtures/generate_jwt_fixtures.py
// and small builders of token texts.
#pragma once

#include "base64url.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace network_testing {

struct reference_token
{
    std::string label;
    std::string algorithm;
    std::string key;
    nlohmann::json headers;
    nlohmann::json claims;
    std::string token;
};

inline void PrintTo(const reference_token& t, std::ostream* os)
{
    *os << t.label;
}

inline std::string bytes_of_hex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

inline std::vector<reference_token> reference_tokens()
{
    std::ifstream in(std::string(OSTRANA_SOURCE_DIR) + "/network/tests/fixtures/jwt_tokens.json");
    if (!in)
        throw std::runtime_error("jwt_tokens.json is missing");
    const nlohmann::json fixture = nlohmann::json::parse(in);
    std::vector<reference_token> tokens;
    for (const nlohmann::json& c : fixture.at("cases"))
        tokens.push_back({c.at("label"), c.at("algorithm"), bytes_of_hex(c.at("key_hex")), c.at("headers"),
                          c.at("claims"), c.at("token")});
    return tokens;
}

inline reference_token reference(const std::vector<reference_token>& tokens, const std::string& label)
{
    for (const reference_token& t : tokens)
        if (t.label == label)
            return t;
    throw std::runtime_error("no reference token " + label);
}

// A token text from the raw texts of its three parts (header and claims are base64url-encoded
// here; the signature is taken as it is).
inline std::string token_text(const std::string& header, const std::string& claims, const std::string& signature)
{
    return pembrix::detail::base64url_encode(header) + "." + pembrix::detail::base64url_encode(claims) + "." +
           signature;
}

inline std::int64_t seconds_now()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace network_testing
