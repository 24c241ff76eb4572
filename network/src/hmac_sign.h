// HMAC signatures of tokens (OpenSSL's one-shot HMAC).
#pragma once

#include <openssl/evp.h>

#include <string>
#include <string_view>

namespace pembrix::detail {

// The raw MAC bytes, or empty when OpenSSL fails (or the key is too long for it).
std::string hmac_sign(const EVP_MD* digest, std::string_view key, std::string_view message);

// Equal length and equal bytes, in a time that does not depend on where they differ.
bool same_signature(std::string_view expected, std::string_view given);

} // namespace pembrix::detail
