// base64url (RFC 4648, section 5) without padding, over OpenSSL's base64 block coder.
#pragma once

#include <string>
#include <string_view>

namespace pembrix::detail {

std::string base64url_encode(std::string_view bytes);
// Accepts the URL-safe and the standard alphabets, with or without padding. Text that is not
// base64 gives the empty result.
std::string base64url_decode(std::string_view text);

} // namespace pembrix::detail
