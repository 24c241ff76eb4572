// Origins and redirect targets with the flags libcurl itself gives its URL parser.
#include "redirect_target.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

namespace pembrix::detail {

namespace {

struct url_free
{
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using url_handle = std::unique_ptr<CURLU, url_free>;

// How libcurl reads the URL it is given (CURLOPT_URL, and each redirect target again).
constexpr unsigned given_url_flags = CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME;
// How libcurl reads the target of a redirect it follows.
constexpr unsigned followed_location_flags = CURLU_URLENCODE | CURLU_ALLOW_SPACE;

// The part as written in the URL; nothing when the URL has none.
std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0)
{
    char* text = nullptr;
    if (curl_url_get(url, which, &text, flags) != CURLUE_OK)
        return std::nullopt;
    std::string copy(text);
    curl_free(text);
    return copy;
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string origin_of(CURLU* url)
{
    const std::string scheme = part(url, CURLUPART_SCHEME).value_or("");
    const std::string host = part(url, CURLUPART_HOST).value_or("");
    const std::string port = part(url, CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or("");
    if (scheme.empty() || host.empty())
        return {};
    return lower(scheme) + "://" + lower(host) + ":" + port;
}

// libcurl's code for a URL its parser refused.
CURLcode code_of(CURLUcode refused)
{
    switch (refused)
    {
    case CURLUE_UNSUPPORTED_SCHEME: return CURLE_UNSUPPORTED_PROTOCOL;
    case CURLUE_OUT_OF_MEMORY: return CURLE_OUT_OF_MEMORY;
    case CURLUE_USER_NOT_ALLOWED: return CURLE_LOGIN_DENIED;
    default: return CURLE_URL_MALFORMAT;
    }
}

} // namespace

std::string origin_of(const std::string& url)
{
    url_handle parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), given_url_flags) != CURLUE_OK)
        return {};
    return origin_of(parsed.get());
}

redirect_target resolve_redirect(const std::string& requested, const std::string& location, const std::string& origin)
{
    redirect_target target;
    url_handle parsed(curl_url());
    if (!parsed)
    {
        target.refusal = CURLE_OUT_OF_MEMORY;
        return target;
    }
    CURLUcode refused = curl_url_set(parsed.get(), CURLUPART_URL, requested.c_str(), given_url_flags);
    // As written in the URL, percent-encoded already.
    const std::optional<std::string> user = part(parsed.get(), CURLUPART_USER);
    const std::optional<std::string> password = part(parsed.get(), CURLUPART_PASSWORD);
    if (refused == CURLUE_OK)
        refused = curl_url_set(parsed.get(), CURLUPART_URL, location.c_str(), followed_location_flags);
    if (refused == CURLUE_OK)
    {
        // An origin that cannot be told is no origin to stay within.
        target.within_origin = !origin.empty() && origin_of(parsed.get()) == origin;
        if (target.within_origin)
        {
            if (user && !part(parsed.get(), CURLUPART_USER))
                refused = curl_url_set(parsed.get(), CURLUPART_USER, user->c_str(), 0);
            if (refused == CURLUE_OK && password && !part(parsed.get(), CURLUPART_PASSWORD))
                refused = curl_url_set(parsed.get(), CURLUPART_PASSWORD, password->c_str(), 0);
        }
        else
        {
            // A fresh transfer would send them there as basic auth.
            refused = curl_url_set(parsed.get(), CURLUPART_USER, nullptr, 0);
            if (refused == CURLUE_OK)
                refused = curl_url_set(parsed.get(), CURLUPART_PASSWORD, nullptr, 0);
        }
    }
    if (refused == CURLUE_OK)
    {
        target.url = part(parsed.get(), CURLUPART_URL).value_or("");
        if (!target.url.empty())
            return target;
        refused = CURLUE_OUT_OF_MEMORY;
    }
    target.within_origin = false;
    target.refusal = code_of(refused);
    target.details = std::string("The redirect target URL could not be parsed: ") + curl_url_strerror(refused);
    return target;
}

} // namespace pembrix::detail
