// The JSON Web Token error category and its code maker.
#include <pembrix/jwt_errc.h>

namespace pembrix {

// The category name that tells these codes apart from those of other libraries when an error_code
// is printed.
const char* jwt_errc_category::name() const noexcept
{
    return "pembrix::jwt";
}

std::string jwt_errc_category::message(int value) const
{
    // There is no default case, so compilers that warn about unhandled enumerators can point out a
    // new code without a text. Any integer may arrive here, and an unlisted one falls through to
    // the text after the switch.
    switch (static_cast<jwt_errc>(value))
    {
    // Besides the setters, encode uses this code and the next for parts that nest deeper than
    // max_json_depth.
    case jwt_errc::headers_not_object: return "The JSON structure passed to set the headers is not an object";
    case jwt_errc::claims_not_object: return "The JSON structure passed to set the claims is not an object";
    case jwt_errc::invalid_sign_algorithm: return "Invalid algorithm to sign the token";
    case jwt_errc::missing_sign_key: return "No secret key provided to sign the token";
    case jwt_errc::signature_generation_failed: return "The generation of the signature failed";
    // decode also reports this when the text nests too deep, even if it is otherwise valid JSON.
    case jwt_errc::json_parse_error: return "Error when parsing a string as a valid JSON";
    case jwt_errc::json_conversion_error: return "Error when converting a JSON value to a native type";
    case jwt_errc::invalid_format: return "The format of the token is incorrect";
    case jwt_errc::signature_verification_failed: return "The verification of the signature failed";
    case jwt_errc::unknown_algorithm: return "Unknown algorithm to encode";
    case jwt_errc::missing_alg_header: return "No 'alg' header found";
    case jwt_errc::missing_typ_header: return "No 'typ' header found";
    case jwt_errc::invalid_typ_header: return "The 'typ' header does not contain the required value";
    case jwt_errc::duplicate_headers: return "Duplicate headers in the token";
    case jwt_errc::duplicate_claims: return "Duplicate claims in the token";
    case jwt_errc::missing_decode_key: return "No secret key to decode the token";
    case jwt_errc::key_for_none_algorithm: return "A secret key is furnished for the 'none' algorithm";
    case jwt_errc::signature_for_none_algorithm: return "A signature is furnished for the 'none' algorithm";
    // Also the result when the decoded claims are valid JSON but not an object.
    case jwt_errc::decode_internal_error: return "Internal error when decoding the token";
    case jwt_errc::no_verify_algorithm: return "No algorithm was provided to verify the token";
    case jwt_errc::algorithm_not_listed: return "The algorithm used to sign the token is not listed";
    case jwt_errc::token_expired: return "The token expired";
    case jwt_errc::token_not_yet_valid: return "The token comes from the future...";
    case jwt_errc::invalid_issuer: return "Invalid issuer";
    case jwt_errc::invalid_subject: return "Invalid subject";
    case jwt_errc::invalid_audience: return "Invalid audience";
    case jwt_errc::invalid_issued_at: return "Invalid issued at";
    case jwt_errc::invalid_jwt_id: return "Invalid JWT ID";
    case jwt_errc::type_conversion_error: return "Type conversion error";
    case jwt_errc::verify_internal_error: return "Internal error when verifying the token";
    }
    return "(unrecognized error)";
}

// Codes refer to the category by address, so there is exactly one.
const jwt_errc_category& jwt_errc_category::instance()
{
    // Built on the first call; the language makes that initialisation happen once even when
    // several threads arrive together.
    static const jwt_errc_category category;
    return category;
}

// Lets a jwt_errc be returned or assigned where a std::error_code is expected, as jwt.cpp does
// throughout. An error_code tests as true only for a nonzero value, so an enumerator equal to 0
// would read as success.
std::error_code make_error_code(jwt_errc code)
{
    return {static_cast<int>(code), jwt_errc_category::instance()};
}

} // namespace pembrix
