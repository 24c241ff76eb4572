// Where a redirect leads and whether that stays within the origin named, read through libcurl's
// own URL parser so that what the library compares is what libcurl requests.
#pragma once

#include <curl/curl.h>

#include <string>

namespace pembrix::detail {

// "scheme://host:port" of the URL in lower case, the scheme's default port written out, the URL
// read as libcurl reads the URL it is given (without a scheme, libcurl's guess: http for most
// hosts); empty when it cannot be parsed.
std::string origin_of(const std::string& url);

// The request a redirect leads to: the URL, or libcurl's code and text for a target it refuses.
struct redirect_target
{
    std::string url;
    // The target's origin is the one the chain is bound to.
    bool within_origin = false;
    CURLcode refusal = CURLE_OK;
    std::string details;
};

// The URL libcurl requests when it follows a redirect to `location` from `requested`. The
// location may be libcurl's CURLINFO_REDIRECT_URL, which is resolved already when it could be
// parsed and the text of the Location header otherwise. `origin` is the origin of the URL the
// chain started from (origin_of). A target within it keeps the user name and the password of
// `requested` that it does not name itself, each on its own, as libcurl keeps the credentials of
// a URL on the redirects it follows within the origin. A target outside it loses any it names:
// libcurl sends no credentials to a host other than the one first requested, wherever they were
// written.
redirect_target resolve_redirect(const std::string& requested, const std::string& location, const std::string& origin);

} // namespace pembrix::detail
