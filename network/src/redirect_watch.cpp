// Origins and redirect targets through libcurl's own URL parser, so that the target compared is
// the one libcurl would request.
#include "redirect_watch.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>

namespace pembrix::detail {

namespace {

// Lets unique_ptr release the parser handle on each return path.
struct url_free
{
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using url_handle = std::unique_ptr<CURLU, url_free>;

// curl_url_get allocates the text, so it is copied and given back with curl_free. A missing part
// and a failed call both give an empty string.
std::string part(CURLU* url, CURLUPart which, unsigned flags)
{
    char* text = nullptr;
    if (curl_url_get(url, which, &text, flags) != CURLUE_OK)
        return {};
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

bool names_equal(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

std::string origin_of(const std::string& url)
{
    url_handle parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return {};
    const std::string scheme = part(parsed.get(), CURLUPART_SCHEME, 0);
    const std::string host = part(parsed.get(), CURLUPART_HOST, 0);
    // CURLU_DEFAULT_PORT fills in the scheme's port, so an https URL without a port equals one
    // that spells out 443.
    const std::string port = part(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (scheme.empty() || host.empty())
        return {};
    return lower(scheme) + "://" + lower(host) + ":" + port;
}

// The requested URL has to be set first: a relative location is then resolved against it, so "z"
// from path "/x/y" gives "/x/z". Empty when either is refused.
std::string resolve_location(const std::string& requested, std::string_view location)
{
    url_handle parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, requested.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return {};
    // libcurl's flags for a Location it follows.
    const std::string text(location);
    if (curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), CURLU_URLENCODE | CURLU_ALLOW_SPACE) != CURLUE_OK)
        return {};
    return part(parsed.get(), CURLUPART_URL, 0);
}

// Starts each reply from zero, so a Location from an earlier head cannot be taken for this one's.
void redirect_watch::head_started(std::string_view status_line)
{
    // "HTTP/1.1 302 Found", "HTTP/2 302": the code follows the first blank.
    status = 0;
    location.clear();
    const std::size_t blank = status_line.find(' ');
    if (blank == std::string_view::npos)
        return;
    std::string_view rest = status_line.substr(blank);
    // With nothing but blanks the search gives npos, and min keeps the removal within the view.
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    // Stops at the first character that is not a digit, so "302 Found" gives 302; without digits
    // status stays 0.
    std::from_chars(rest.data(), rest.data() + rest.size(), status);
}

void redirect_watch::header(std::string_view name, std::string_view value)
{
    // libcurl follows the first non-empty Location of a 3xx reply.
    if (status >= 300 && status < 400 && location.empty() && names_equal(name, "Location"))
        location = value;
}

// True when the reply redirects to another origin, with the target, its status and the redirect
// count kept.
bool redirect_watch::stops_here()
{
    const bool redirect = status >= 300 && status < 400 && !location.empty();
    // Copied and cleared before any return, so a second call for the same head finds no redirect.
    const std::string given = location;
    const long given_status = status;
    status = 0;
    location.clear();
    // A target already recorded is never replaced.
    if (!redirect || !target.empty())
        return false;
    long count = 0;
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &count);
    // A negative maximum sets no limit; with a maximum of 5, a count of 5 is no stop here.
    if (maximum >= 0 && count >= maximum)
        return false;
    const char* requested = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &requested);
    const std::string resolved = resolve_location(requested != nullptr ? requested : "", given);
    // A target that cannot be resolved is not a stop either.
    if (resolved.empty() || origin_of(resolved) == origin)
        return false;
    target = resolved;
    target_status = given_status;
    followed = count;
    return true;
}

} // namespace pembrix::detail
