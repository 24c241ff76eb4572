// Redirects that leave the origin the caller named (scheme, host and port of the URL requested).
// libcurl keeps the headers set by the caller on every redirect it follows, to any host; the
// watch stops its transfer at the first redirect that would leave the origin, so that the
// request carries on from there without what the caller meant for that origin alone.
#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>

namespace pembrix::detail {

// "scheme://host:port" of the URL in lower case, the scheme's default port written out; empty
// when the URL cannot be parsed.
std::string origin_of(const std::string& url);

// The target of a Location header, resolved against the URL that was requested the way libcurl
// resolves it when it follows; empty when it cannot be resolved (libcurl then fails the transfer
// itself).
std::string resolve_location(const std::string& requested, std::string_view location);

// Fed by the header parser with each head libcurl receives while it follows redirects.
class redirect_watch
{
public:
    // maximum: libcurl's redirect limit (-1 for none); a redirect beyond it is left to libcurl,
    // which refuses it without sending anything.
    redirect_watch(CURL* easy, std::string origin, long maximum)
        : easy(easy),
          origin(std::move(origin)),
          maximum(maximum)
    {
    }

    void head_started(std::string_view status_line);
    void header(std::string_view name, std::string_view value);
    // At the empty line closing a head: true when this head is a redirect libcurl would follow
    // out of the origin, which the transfer must then not follow.
    bool stops_here();

    // Where the transfer was stopped, and the status of that redirect; empty when it was not.
    const std::string& leaving_to() const { return target; }
    long leaving_status() const { return target_status; }
    // Redirects libcurl followed before the one that stopped it.
    long followed_before() const { return followed; }

private:
    CURL* easy;
    std::string origin;
    long maximum;
    long status = 0;
    std::string location;
    std::string target;
    long target_status = 0;
    long followed = 0;
};

} // namespace pembrix::detail
