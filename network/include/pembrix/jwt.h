// JSON Web Tokens in compact form (header "." claims "." signature, each base64url), signed
// with HMAC-SHA-256/384/512 ("HS256", "HS384", "HS512") or not at all ("NONE").
#pragma once

#include <pembrix/jwt_errc.h>
#include <pembrix/network_export.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace pembrix {

namespace detail {
struct jwt_record;
}

// A token records its own faults as jwt_errc codes instead of throwing: once it holds one,
// encode gives the empty text and verify false, and no later success clears it. Keys are byte
// strings (NUL bytes count). A moved-from token reads as a fresh one.
class PEMBRIX_NETWORK_API jwt
{
public:
    // Headers {"typ": "JWT"}, no claims, no error.
    jwt();
    // Both taken as they are: no object check, no "typ" added.
    jwt(nlohmann::json headers, nlohmann::json claims);
    jwt(const jwt& other);
    jwt& operator=(const jwt& other);
    jwt(jwt&& other) noexcept;
    jwt& operator=(jwt&& other) noexcept;
    ~jwt();

    const nlohmann::json& headers() const;
    const nlohmann::json& claims() const;
    std::error_code error_code() const;

    bool has_header(std::string_view name) const;
    bool has_claim(std::string_view name) const;

    // Sets or replaces one member; null headers (claims) become an object first. On headers
    // (claims) of another kind the JSON library's type_error is thrown.
    jwt& add_header(std::string_view name, nlohmann::json value);
    jwt& add_claim(std::string_view name, nlohmann::json value);
    // An object replaces the headers (claims); anything else records error 1 (2) instead.
    jwt& set_headers(nlohmann::json headers);
    jwt& set_claims(nlohmann::json claims);

    // The compact token, the algorithm's name (any letter case) written upper-cased into the
    // "alg" header; the empty text on error. Members are serialised compactly in name order;
    // text that is not valid UTF-8 makes the JSON library throw its type_error. Headers (claims)
    // nesting arrays and objects more than 256 levels deep, the part itself being the first,
    // are refused with error 1 (2).
    static std::string encode(jwt& token, std::string_view key, std::string_view algorithm);
    // The token's header and claims with no error, or a default token holding the error. The
    // "typ" header must read "JWT" in any letter case; HMAC tokens need the key, "NONE" tokens
    // must have neither key nor signature. A header or claims nested more than 256 levels deep
    // fails with error 6, parsing stopping at the first level beyond.
    static jwt decode(std::string_view token, std::string_view key);
    // Checks, in this order: the "alg" header is one of the algorithms (exactly, letter case
    // included); "exp" + leeway is not before now and "nbf" - leeway not after now (integer
    // seconds since 1970 UTC); "iss", "sub" and "aud" equal the texts given when those are not
    // empty; when asked, "iat" is an integer not after now + leeway and "jti" a non-empty text.
    // The first failing check records its error and returns false.
    static bool verify(jwt& token, const std::vector<std::string_view>& algorithms, unsigned leeway,
                       std::string_view issuer, std::string_view subject, std::string_view audience,
                       bool check_issued_at, bool check_jwt_id);

private:
    const detail::jwt_record& read() const;
    detail::jwt_record& write();

    std::unique_ptr<detail::jwt_record> data;
};

} // namespace pembrix
