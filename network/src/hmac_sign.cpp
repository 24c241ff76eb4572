// HMAC through libcrypto; keys are bytes, NUL bytes included.
#include "hmac_sign.h"

#include <openssl/crypto.h>
#include <openssl/hmac.h>

#include <climits>

namespace pembrix::detail {

// Makes a MAC with one libcrypto call into a stack buffer sized for the largest digest, and
// compares two MACs.
std::string hmac_sign(const EVP_MD* digest, std::string_view key, std::string_view message)
{
    // HMAC takes the key length as an int, so a larger size would not survive the cast below.
    if (key.size() > static_cast<std::size_t>(INT_MAX))
        return {};
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (HMAC(digest, key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
             message.size(), mac, &length) == nullptr)
        return {};
    return {reinterpret_cast<const char*>(mac), length};
}

bool same_signature(std::string_view expected, std::string_view given)
{
    // Sizes are compared first because CRYPTO_memcmp reads expected.size() bytes from both sides.
    return expected.size() == given.size() && CRYPTO_memcmp(expected.data(), given.data(), expected.size()) == 0;
}

} // namespace pembrix::detail
