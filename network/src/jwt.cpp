// JSON Web Tokens: compact serialisation, HMAC signatures and the checks of verify.
#include "base64url.h"
#include "hmac_sign.h"
#include "json_depth.h"

#include <pembrix/jwt.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>

namespace pembrix {

namespace detail {

// The state behind a jwt, held through a unique_ptr: decode fills it, the add and set methods
// change it, and encode and verify read it. Once error is set, encode and verify give up at once.
// No method here clears it again; only assigning another token replaces it.
struct jwt_record
{
    // The double braces hold one pair whose first element is a string, which nlohmann::json reads
    // as the object with typ set to JWT, not as an array.
    nlohmann::json headers = {{"typ", "JWT"}};
    nlohmann::json claims = nlohmann::json::object();
    std::error_code error;
};

} // namespace detail

namespace {

using nlohmann::json;

struct signing_algorithm
{
    std::string_view name;
    const EVP_MD* (*digest)(); // null: unsigned
};

// Names are in upper case because lookups pass through upper first, so a header saying "none" or
// "hs256" still finds its entry. A null digest is what marks the unsigned case in encode and
// decode_parts.
constexpr signing_algorithm algorithms_known[] = {
    {"HS256", EVP_sha256},
    {"HS384", EVP_sha384},
    {"HS512", EVP_sha512},
    {"NONE", nullptr},
};

// The pointer returned leads into the static table and stays valid; null means the name is
// unknown.
const signing_algorithm* find_algorithm(std::string_view upper_name)
{
    for (const signing_algorithm& algorithm : algorithms_known)
        if (algorithm.name == upper_name)
            return &algorithm;
    return nullptr;
}

std::string upper(std::string_view text)
{
    std::string result(text);
    // toupper is undefined for negative values, hence the unsigned char parameter for bytes above
    // 127.
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return result;
}

// Compact JSON (members in name order, UTF-8 as it is) of each part, base64url-encoded.
std::string signing_input(const json& headers, const json& claims)
{
    return detail::base64url_encode(headers.dump()) + "." + detail::base64url_encode(claims.dump());
}

// A date claim as whole seconds: integers only, within the signed 64-bit range.
std::optional<std::int64_t> seconds_of(const json& value)
{
    // Tested first because is_number_integer is also true for unsigned values: 9223372036854775808
    // would otherwise be converted to a signed number and turn negative. Here it gives nothing, as
    // does a fraction such as 1.5.
    if (value.is_number_unsigned())
    {
        const auto seconds = value.get<std::uint64_t>();
        if (seconds > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(seconds);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    return std::nullopt;
}

std::int64_t now_seconds()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// The checks of decode; on success the header and claims objects of the token.
std::error_code decode_parts(std::string_view text, std::string_view key, json& headers, json& claims)
{
    // With exactly two dots both searches below must succeed. For "a.b.c" the dots are at 1 and 3,
    // so the signed text is "a.b", the signature "c", and the claims part starts at 2 with length
    // 3 - 1 - 1 = 1.
    if (std::count(text.begin(), text.end(), '.') != 2)
        return jwt_errc::invalid_format;
    const std::size_t first_dot = text.find('.');
    const std::size_t second_dot = text.find('.', first_dot + 1);
    const std::string_view signed_text = text.substr(0, second_dot);
    const std::string_view signature = text.substr(second_dot + 1);

    json header = detail::parse_bounded(detail::base64url_decode(text.substr(0, first_dot)));
    // A header that is valid JSON but not an object, such as an array, is reported as lacking typ.
    if (!header.is_object() || !header.contains("typ"))
        return jwt_errc::missing_typ_header;
    // A typ that is not a string makes get throw type_error, which decode turns into
    // json_conversion_error; the same goes for alg below.
    if (upper(header.at("typ").get<std::string>()) != "JWT")
        return jwt_errc::invalid_typ_header;
    if (!header.contains("alg"))
        return jwt_errc::missing_alg_header;
    const signing_algorithm* algorithm = find_algorithm(upper(header.at("alg").get<std::string>()));
    if (algorithm == nullptr)
        return jwt_errc::unknown_algorithm;

    // The token names its algorithm, but the key has to agree with that choice: an HMAC token
    // needs a key, and an unsigned one is refused when the caller passes a key or when it carries
    // a signature.
    if (algorithm->digest != nullptr)
    {
        if (key.empty())
            return jwt_errc::missing_decode_key;
        const std::string mac = detail::hmac_sign(algorithm->digest(), key, signed_text);
        if (mac.empty())
            return jwt_errc::signature_generation_failed;
        // The computed MAC is encoded and compared as text, so the token's signature is never
        // decoded.
        if (!detail::same_signature(detail::base64url_encode(mac), signature))
            return jwt_errc::signature_verification_failed;
    }
    else if (!key.empty())
        return jwt_errc::key_for_none_algorithm;
    else if (!signature.empty())
        return jwt_errc::signature_for_none_algorithm;

    // The claims are parsed only after the signature checks, so a token with a wrong signature
    // fails with that error even if its claims are malformed.
    json payload =
        detail::parse_bounded(detail::base64url_decode(text.substr(first_dot + 1, second_dot - first_dot - 1)));
    if (!payload.is_object())
        return jwt_errc::decode_internal_error;
    // The outputs are assigned last, so a failed check leaves the caller's objects as they were.
    headers = std::move(header);
    claims = std::move(payload);
    return {};
}

} // namespace

jwt::jwt()
    : data(std::make_unique<detail::jwt_record>())
{
}

// Takes both parts unchecked; encode is where parts of the wrong kind are refused.
jwt::jwt(nlohmann::json headers, nlohmann::json claims)
    : data(std::make_unique<detail::jwt_record>())
{
    data->headers = std::move(headers);
    data->claims = std::move(claims);
}

jwt::jwt(const jwt& other)
    : data(std::make_unique<detail::jwt_record>(other.read()))
{
}

// The new record is complete before the old one is released, so an exception during the copy
// leaves this token unchanged. Copying includes the error.
jwt& jwt::operator=(const jwt& other)
{
    if (this != &other)
        data = std::make_unique<detail::jwt_record>(other.read());
    return *this;
}

// Defaulted here, after jwt_record is defined, because destroying the record through unique_ptr
// needs the complete type. A move leaves the source's pointer null, the state read and write allow
// for.
jwt::jwt(jwt&& other) noexcept = default;
jwt& jwt::operator=(jwt&& other) noexcept = default;
jwt::~jwt() = default;

// A moved-from token has no record: it reads as a fresh one and gets one when changed.
const detail::jwt_record& jwt::read() const
{
    static const detail::jwt_record fresh;
    return data ? *data : fresh;
}

detail::jwt_record& jwt::write()
{
    if (!data)
        data = std::make_unique<detail::jwt_record>();
    return *data;
}

// The reference points into the record, so it sees later changes and must not be used after the
// token is assigned to or destroyed.
const nlohmann::json& jwt::headers() const
{
    return read().headers;
}

const nlohmann::json& jwt::claims() const
{
    return read().claims;
}

std::error_code jwt::error_code() const
{
    return read().error;
}

bool jwt::has_header(std::string_view name) const
{
    return read().headers.is_object() && read().headers.contains(name);
}

bool jwt::has_claim(std::string_view name) const
{
    return read().claims.is_object() && read().claims.contains(name);
}

// Replaces a header of the same name. Null headers become an object on the first insertion, while
// any other kind that is not an object makes the subscript throw type_error.
jwt& jwt::add_header(std::string_view name, nlohmann::json value)
{
    write().headers[std::string(name)] = std::move(value);
    return *this;
}

jwt& jwt::add_claim(std::string_view name, nlohmann::json value)
{
    write().claims[std::string(name)] = std::move(value);
    return *this;
}

// A value that is not an object leaves the current headers in place and records the error, so a
// chain of calls can go on and the failure shows up at encode.
jwt& jwt::set_headers(nlohmann::json headers)
{
    if (headers.is_object())
        write().headers = std::move(headers);
    else
        write().error = jwt_errc::headers_not_object;
    return *this;
}

jwt& jwt::set_claims(nlohmann::json claims)
{
    if (claims.is_object())
        write().claims = std::move(claims);
    else
        write().error = jwt_errc::claims_not_object;
    return *this;
}

// Returns the token, or an empty string with the reason in the token's error. The key is checked
// before the algorithm name, so an unknown name with an empty key reports missing_sign_key. For
// NONE the key is not used.
std::string jwt::encode(jwt& token, std::string_view key, std::string_view algorithm)
{
    detail::jwt_record& t = token.write();
    if (t.error)
        return {};
    const std::string name = upper(algorithm);
    if (name != "NONE" && key.empty())
    {
        t.error = jwt_errc::missing_sign_key;
        return {};
    }
    const signing_algorithm* chosen = find_algorithm(name);
    if (chosen == nullptr)
    {
        t.error = jwt_errc::invalid_sign_algorithm;
        return {};
    }
    // Parts that are not objects (the two-part constructor takes anything) would give a token
    // that no decoder accepts. Null headers become an object, as add_header makes them.
    if (!t.headers.is_object() && !t.headers.is_null())
    {
        t.error = jwt_errc::headers_not_object;
        return {};
    }
    if (!t.claims.is_object())
    {
        t.error = jwt_errc::claims_not_object;
        return {};
    }
    // Serialising recurses once per level: parts nested beyond the bound are refused as
    // structures that cannot be taken as the token's header or claims.
    if (detail::nested_too_deep(t.headers))
    {
        t.error = jwt_errc::headers_not_object;
        return {};
    }
    if (detail::nested_too_deep(t.claims))
    {
        t.error = jwt_errc::claims_not_object;
        return {};
    }

    // Set before serialising so that the signature covers it, and kept in the token, where verify
    // reads it. It overwrites any alg the caller added.
    t.headers["alg"] = name;
    const std::string input = signing_input(t.headers, t.claims);
    std::string signature;
    if (chosen->digest != nullptr)
    {
        signature = detail::hmac_sign(chosen->digest(), key, input);
        if (signature.empty())
        {
            t.error = jwt_errc::signature_generation_failed;
            return {};
        }
    }
    // For NONE the signature is empty and the token ends in its second dot, which decode_parts
    // requires.
    return input + "." + detail::base64url_encode(signature);
}

// Failures come back as a fresh token carrying an error, without any of the parts read so far, so
// callers must look at error_code before using the claims.
jwt jwt::decode(std::string_view token, std::string_view key)
{
    std::error_code error;
    try
    {
        json headers;
        json claims;
        error = decode_parts(token, key, headers, claims);
        if (!error)
            return jwt(std::move(headers), std::move(claims));
    }
    catch (const json::parse_error&)
    {
        error = jwt_errc::json_parse_error;
    }
    catch (const detail::json_nested_too_deep&)
    {
        error = jwt_errc::json_parse_error;
    }
    catch (const json::type_error&)
    {
        error = jwt_errc::json_conversion_error;
    }
    catch (...)
    {
        error = jwt_errc::decode_internal_error;
    }
    jwt failed;
    failed.data->error = error;
    return failed;
}

// Checks the algorithm name and the claims, not the signature, which decode has checked. The first
// failure is stored in the token, so a later call on it returns false at once.
bool jwt::verify(jwt& token, const std::vector<std::string_view>& algorithms, unsigned leeway,
                 std::string_view issuer, std::string_view subject, std::string_view audience, bool check_issued_at,
                 bool check_jwt_id)
{
    detail::jwt_record& t = token.write();
    if (t.error)
        return false;
    const auto fail = [&t](jwt_errc code) {
        t.error = code;
        return false;
    };
    try
    {
        if (algorithms.empty())
            return fail(jwt_errc::no_verify_algorithm);
        const std::string algorithm = t.headers.value("alg", std::string());
        // Compared exactly as the header has it: a token saying "hs256" decodes, but does not
        // match a listed "HS256".
        if (std::find(algorithms.begin(), algorithms.end(), algorithm) == algorithms.end())
            return fail(jwt_errc::algorithm_not_listed);

        // Compared as now -/+ leeway, so that no date near the 64-bit limits can overflow.
        const std::int64_t now = now_seconds();
        // Widened to 64 bits before the arithmetic, so now - slack cannot wrap as unsigned.
        const std::int64_t slack = leeway;
        if (t.claims.contains("exp"))
        {
            const std::optional<std::int64_t> expiry = seconds_of(t.claims.at("exp"));
            if (!expiry)
                return fail(jwt_errc::json_conversion_error);
            // The limit itself still passes: with now 1000 and leeway 10, an expiry of 990 is
            // accepted and 989 is not. A token without exp skips this check.
            if (*expiry < now - slack)
                return fail(jwt_errc::token_expired);
        }
        if (t.claims.contains("nbf"))
        {
            const std::optional<std::int64_t> not_before = seconds_of(t.claims.at("nbf"));
            if (!not_before)
                return fail(jwt_errc::json_conversion_error);
            if (*not_before > now + slack)
                return fail(jwt_errc::token_not_yet_valid);
        }

        // An empty expected value turns the check off. A missing claim reads as an empty string
        // and so fails; one of another type, such as an array in aud, throws and ends as
        // json_conversion_error.
        if (!issuer.empty() && t.claims.value("iss", std::string()) != issuer)
            return fail(jwt_errc::invalid_issuer);
        if (!subject.empty() && t.claims.value("sub", std::string()) != subject)
            return fail(jwt_errc::invalid_subject);
        if (!audience.empty() && t.claims.value("aud", std::string()) != audience)
            return fail(jwt_errc::invalid_audience);

        if (check_issued_at)
        {
            const std::optional<std::int64_t> issued_at =
                t.claims.contains("iat") ? seconds_of(t.claims.at("iat")) : std::nullopt;
            // Unlike exp and nbf, iat must be present once its check is asked for, and an unusable
            // value gives the same error as a missing one.
            if (!issued_at || *issued_at > now + slack)
                return fail(jwt_errc::invalid_issued_at);
        }
        if (check_jwt_id)
        {
            const bool present = t.claims.contains("jti") && t.claims.at("jti").is_string() &&
                                 !t.claims.at("jti").get_ref<const std::string&>().empty();
            if (!present)
                return fail(jwt_errc::invalid_jwt_id);
        }
        return true;
    }
    catch (const json::type_error&)
    {
        return fail(jwt_errc::json_conversion_error);
    }
    catch (...)
    {
        return fail(jwt_errc::verify_internal_error);
    }
}

} // namespace pembrix
