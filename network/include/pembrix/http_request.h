// An HTTP client bound to a base URL: settings collected once, then one transfer per verb call.
#pragma once

#include <pembrix/http_response.h>
#include <pembrix/network_export.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace pembrix {

// Each verb requests the base URL followed directly by its path (no separator is added) and
// returns the outcome; nothing throws for transfer failures (see http_response). Settings stay for
// every later verb call. A request is used by one thread at a time; different requests may be
// built, used and destroyed on different threads at once, the first ones of the process included
// (see url_resource_handle). TLS peers are always verified, against the system's authorities or
// only against the bundle given. Requests and the redirects they follow speak http and https
// only: another scheme (file://, ftp://, ...) fails with -1 before anything of it is fetched.
// A verb sends nothing and fails with -43 when a header or the user agent holds a line break or
// NUL byte, or when any other text it would send (URL, path, credentials, proxy, TLS settings,
// multipart parts) holds a NUL byte; and with minus libcurl's code, the details naming the
// option, when libcurl refuses a setting.
class PEMBRIX_NETWORK_API http_request
{
public:
    explicit http_request(std::string_view base_url);
    ~http_request();
    http_request(const http_request&) = delete;
    http_request& operator=(const http_request&) = delete;

    // Sent as "name:value"; a name already present keeps its first value. An empty or blank
    // value sends the header empty ("name:"), not nothing; a header named like one libcurl
    // writes itself (Host, Authorization, User-Agent, ...) is sent in its place. These headers,
    // like the basic-auth credentials, go only to the origin of the URL requested (its scheme,
    // host name and port): see follow_redirects.
    http_request& add_header(std::string_view name, std::string_view value);
    http_request& set_headers(std::unordered_map<std::string, std::string> headers);
    http_request& set_basic_auth(std::string_view user, std::string_view password);
    // Whole seconds for the entire transfer; 0 or less waits without limit. More than
    // 2,147,483 s (about 24.8 days, the longest libcurl keeps) is cut to that.
    http_request& set_timeout(int seconds);
    // Any negative maximum follows without limit. The time-out and the maximum cover the whole
    // chain, and so does libcurl's bound on response heads: once the heads of the chain add up to
    // more than 300 KiB (307,200 bytes, counted as libcurl counts them) the transfer fails with
    // -56, "Too large response headers: N > 307200", which ends a redirect loop followed without a
    // maximum or a time-out and bounds the headers the response gathers from the heads of the
    // chain (the trailers of chunked replies that are followed are left out; those of the reply
    // that ends the chain are kept, unbounded as its body is). Redirects
    // within the origin requested carry every setting; from the first redirect that leaves it
    // (another scheme, host name or port, even for the same address), the rest of the chain is
    // followed without the headers set here, without the basic-auth credentials and without
    // credentials written in the URL, even where it comes back to the origin. Credentials a server
    // writes into a Location are sent, as libcurl sends them, only to the origin requested, never
    // to another host. A redirect keeps or changes the method and body as libcurl does, redirect by
    // redirect along the chain (301, 302 and 303 turn a post into a get, 303 a put into a get and
    // drops a patch's body; 307 and 308 send the same body, multipart parts included, again): the
    // request after the change of origin is the one libcurl would send there. Exactly the redirects
    // libcurl would follow are followed (libcurl reads each head). A proxy's answer to CONNECT is
    // no redirect: one other than 2xx fails the transfer (-56, "CONNECT tunnel failed, response
    // 307").
    http_request& follow_redirects(bool follow, std::int64_t maximum);
    http_request& set_no_signal(bool no_signal);
    // Empty restores the default, "pembrix_network/0.19.0".
    http_request& set_user_agent(std::string_view user_agent);

    // The bundle becomes the whole trust: a peer is accepted only when one of its authorities
    // vouches for it, neither the system's bundle nor its certificate folder being consulted.
    // A bundle that is not a regular file (a FIFO, a folder, a device) fails every verb with -77
    // before anything is sent, the details naming it and its kind; a client certificate or key
    // that is not one fails with 58.
    http_request& set_certificate_authority_bundle(const std::filesystem::path& bundle);
    http_request& set_cert_path(const std::filesystem::path& certificate);
    // "PEM", "DER" or "P12", as libcurl reads them.
    http_request& set_cert_type(std::string_view type);
    http_request& set_key_path(std::string_view key);
    http_request& set_key_password(std::string_view password);

    // A proxy with a scheme ("socks5://host:1080", "https://host") is used as given; one whose
    // text starts with "http" in any letter case too; anything else is an HTTP proxy
    // ("host:3128" becomes "http://host:3128"). Transfers tunnel through it.
    http_request& set_proxy(std::string_view proxy);

    // Adds a file part to the multipart body that post sends in place of its body argument; the
    // other verbs leave the parts alone. The part is named after the file's stem unless a name
    // is given; an empty content type gives libcurl's type for the extension (.txt text/plain,
    // .png image/png, ...) and application/octet-stream for any other. A part must be a regular
    // file (links followed). Each post opens and sizes the files when it starts, never waiting on
    // the open: one that cannot be read, that is not a regular file (a folder, a FIFO, a device
    // such as /dev/zero or /dev/null; the details naming its kind), that holds more than its size
    // announces (/proc/cpuinfo, sized 0), or that ends sooner or grows longer while it is sent,
    // fails the post with -26 (the details naming the file) instead of sending a body that
    // disagrees with the length announced; the first three before anything is sent.
    http_request& add_mime_part(const std::filesystem::path& file, std::string_view content_type,
                                std::string_view name);

    http_response get(std::string_view path);
    http_response head(std::string_view path);
    http_response options(std::string_view path);
    http_response del(std::string_view path);
    http_response post(std::string_view path, std::string_view body);
    http_response put(std::string_view path, std::string_view body);
    http_response patch(std::string_view path, std::string_view body);
    // To the base URL itself.
    http_response post(std::string_view body);
    http_response put(std::string_view body);
    http_response patch(std::string_view body);

private:
    struct record;
    std::unique_ptr<record> data;
};

} // namespace pembrix
