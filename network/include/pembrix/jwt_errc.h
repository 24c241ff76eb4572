// The JSON Web Token error codes: what a token records when building, encoding, decoding or
// verifying it fails.
#pragma once

#include <pembrix/network_export.h>

#include <string>
#include <system_error>
#include <type_traits>

namespace pembrix {

enum class jwt_errc : int
{
    headers_not_object = 1,
    claims_not_object = 2,
    invalid_sign_algorithm = 3,
    missing_sign_key = 4,
    signature_generation_failed = 5,
    json_parse_error = 6,
    json_conversion_error = 7,
    invalid_format = 8,
    signature_verification_failed = 9,
    unknown_algorithm = 10,
    missing_alg_header = 11,
    missing_typ_header = 12,
    invalid_typ_header = 13,
    duplicate_headers = 14, // reserved: parsing keeps the last of duplicate members
    duplicate_claims = 15,  // reserved, likewise
    missing_decode_key = 16,
    key_for_none_algorithm = 17,
    signature_for_none_algorithm = 18,
    decode_internal_error = 19,
    no_verify_algorithm = 20,
    algorithm_not_listed = 21,
    token_expired = 22,
    token_not_yet_valid = 23,
    invalid_issuer = 24,
    invalid_subject = 25,
    invalid_audience = 26,
    invalid_issued_at = 27,
    invalid_jwt_id = 28,
    type_conversion_error = 29, // reserved
    verify_internal_error = 30,
};

// The category of these codes, named "pembrix::jwt"; a value it does not define reads
// "(unrecognized error)". One instance for the whole process.
class PEMBRIX_NETWORK_API jwt_errc_category final : public std::error_category
{
public:
    const char* name() const noexcept override;
    std::string message(int value) const override;

    static const jwt_errc_category& instance();
};

PEMBRIX_NETWORK_API std::error_code make_error_code(jwt_errc code);

} // namespace pembrix

template <>
struct std::is_error_code_enum<pembrix::jwt_errc> : std::true_type
{
};
