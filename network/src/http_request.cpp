// http_request: settings kept in the record and applied to the easy handle for each transfer,
// which is reset afterwards so that no verb's options carry over to the next one.
#include "current_url_resource_handle.h"
#include "easy_options.h"
#include "http_response_record.h"
#include "mime_form.h"
#include "redirect_target.h"
#include "transfer_timings.h"
#include "transfer_callbacks.h"

#include <pembrix/http_request.h>
#include <pembrix/regular_file.h>

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace pembrix {

namespace {

constexpr const char* default_user_agent = "pembrix_network/0.19.0";

// libcurl keeps the time-out in milliseconds in an int: longer time-outs are cut to this.
constexpr long longest_timeout_seconds = INT_MAX / 1000;

// What a request and its redirects may speak: files, mail and the rest are refused.
constexpr const char* allowed_protocols = "http,https";

enum class verb
{
    get,
    head,
    options,
    del,
    post,
    put,
    patch,
};

// Paths go to libcurl in UTF-8 with "/" separators (the generic form: on Windows backslashes
// become slashes, elsewhere a backslash is an ordinary file-name character).
std::string utf8_generic(const std::filesystem::path& path)
{
    const std::u8string text = path.generic_u8string();
    return {reinterpret_cast<const char*>(text.data()), text.size()};
}

// A line break or NUL inside a header would end the line early and let the rest pass as
// headers of its own.
bool breaks_header_line(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// libcurl takes its texts as C strings: a NUL would silently cut one short.
bool holds_nul(std::string_view text)
{
    return text.find('\0') != std::string_view::npos;
}

// libcurl reads "name:" with nothing but blanks after it as "do not send this header"; "name;"
// is its form for a header sent empty.
std::string header_line(const std::string& name, const std::string& value)
{
    if (value.find_first_not_of(" \t\v\f") == std::string::npos)
        return name + ";";
    return name + ":" + value;
}

// Frees the header list and resets the handle however the transfer ends.
class transfer_scope
{
public:
    explicit transfer_scope(CURL* easy)
        : easy(easy)
    {
    }
    ~transfer_scope()
    {
        curl_slist_free_all(header_list);
        curl_easy_reset(easy);
    }
    transfer_scope(const transfer_scope&) = delete;
    transfer_scope& operator=(const transfer_scope&) = delete;

    CURL* easy;
    curl_slist* header_list = nullptr;
};

void report_failure(detail::http_response_record& response, CURLcode code, const char* details)
{
    switch (code)
    {
    case CURLE_OPERATION_TIMEDOUT:
        response.status_code = CURLE_OPERATION_TIMEDOUT;
        response.body = "Operation Timeout.";
        return;
    case CURLE_SSL_CERTPROBLEM:
        response.status_code = CURLE_SSL_CERTPROBLEM;
        response.body = curl_easy_strerror(code);
        return;
    default:
        response.status_code = -static_cast<std::int64_t>(code);
        response.body = curl_easy_strerror(code);
        if (details != nullptr && details[0] != '\0')
            response.body.append("\ndetails: ").append(details);
        return;
    }
}

// One request of a chain, one run of curl_easy_perform. libcurl follows no redirect itself: it
// reads each reply and names the target of a redirect it would follow (CURLINFO_REDIRECT_URL),
// and the library makes the next request, with the method and body libcurl would send there and,
// once the chain has left the origin named, without the caller's headers and credentials.
struct leg
{
    verb method;
    std::string url;
    bool origin_bound = true;
    bool sends_body = true; // false once a redirect dropped the body but kept the method's name
};

// The request libcurl makes after a redirect with this status from the request before
// (without CURLOPT_POSTREDIR): 301, 302 and 303 turn a post into a get, 303 a put into a get and
// drops a patch's body; a method sent by name (HEAD, OPTIONS, DELETE, PATCH) keeps its name.
void follow(leg& next, long status)
{
    switch (next.method)
    {
    case verb::post:
        if (status == 301 || status == 302 || status == 303)
            next.method = verb::get;
        break;
    case verb::put:
        if (status == 303)
            next.method = verb::get;
        break;
    case verb::patch:
        if (status == 303)
            next.sends_body = false;
        break;
    default: break;
    }
}

} // namespace

// Hidden: a nested class of an exported class is exported too unless it says otherwise.
struct PEMBRIX_NETWORK_NO_EXPORT http_request::record
{
    CURL* easy = nullptr;
    // What add_mime_part was given. Each post builds its own MIME handle from these: libcurl
    // sends an empty body when a MIME handle is reused after curl_easy_reset.
    std::vector<detail::mime_part> multipart;
    std::string base_url;
    std::unordered_map<std::string, std::string> headers;
    std::int32_t timeout = 0;
    bool follow_redirects = false;
    std::int64_t maximum_redirects = -1;
    bool no_signal = false;
    std::string user;
    std::string password;
    std::string user_agent;
    std::string certificate_authority_bundle;
    std::string client_certificate;
    std::string certificate_type;
    std::string private_key;
    std::string private_key_password;
    std::string proxy;

    http_response transfer(verb method, std::string_view path, std::string_view body);
    // True, with the reason in the error buffer, when a text the transfer would hand to libcurl
    // cannot be sent as it is.
    bool refuses_texts(verb method, std::string_view path, char* error_buffer) const;
    // The code, with the reason in the error buffer, when a TLS file named is not a regular file:
    // the TLS library opens it blocking, and a FIFO would hold the transfer past any time-out.
    CURLcode refuses_files(char* error_buffer) const;
    // The options every verb shares; an error code when the header list cannot be built. The
    // headers and credentials set go only with a leg bound to the origin named.
    std::optional<CURLcode> apply_settings(detail::easy_options& options, transfer_scope& scope,
                                           detail::header_reception& reception, const leg& current,
                                           const std::string& credentials, char* error_buffer, curl_mime* form);
    // The verb's own options for the leg; upload is the view the reader advances.
    static void apply_verb(detail::easy_options& options, const leg& current, std::string_view body,
                           detail::upload_body& upload, bool sends_form);
    // The redirect that leaves `current` for libcurl's CURLINFO_REDIRECT_URL: the next request,
    // or a failure as libcurl reports it.
    // origin: the origin named, filled in at the first redirect.
    std::optional<CURLcode> next_leg(leg& current, std::string& origin, long followed, char* error_buffer) const;
};

http_request::http_request(std::string_view base_url)
    : data(std::make_unique<record>())
{
    data->base_url = base_url;
    detail::init_current_url_resource_handle();
    data->easy = curl_easy_init();
}

http_request::~http_request()
{
    curl_easy_cleanup(data->easy);
}

http_request& http_request::add_header(std::string_view name, std::string_view value)
{
    data->headers.emplace(name, value);
    return *this;
}

http_request& http_request::set_headers(std::unordered_map<std::string, std::string> headers)
{
    data->headers = std::move(headers);
    return *this;
}

http_request& http_request::set_basic_auth(std::string_view user, std::string_view password)
{
    data->user = user;
    data->password = password;
    return *this;
}

http_request& http_request::set_timeout(int seconds)
{
    data->timeout = seconds;
    return *this;
}

http_request& http_request::follow_redirects(bool follow, std::int64_t maximum)
{
    data->follow_redirects = follow;
    data->maximum_redirects = maximum;
    return *this;
}

http_request& http_request::set_no_signal(bool no_signal)
{
    data->no_signal = no_signal;
    return *this;
}

http_request& http_request::set_user_agent(std::string_view user_agent)
{
    data->user_agent = user_agent;
    return *this;
}

http_request& http_request::set_certificate_authority_bundle(const std::filesystem::path& bundle)
{
    data->certificate_authority_bundle = utf8_generic(bundle);
    return *this;
}

http_request& http_request::set_cert_path(const std::filesystem::path& certificate)
{
    data->client_certificate = utf8_generic(certificate);
    return *this;
}

http_request& http_request::set_cert_type(std::string_view type)
{
    data->certificate_type = type;
    return *this;
}

http_request& http_request::set_key_path(std::string_view key)
{
    data->private_key = key;
    return *this;
}

http_request& http_request::set_key_password(std::string_view password)
{
    data->private_key_password = password;
    return *this;
}

http_request& http_request::set_proxy(std::string_view proxy)
{
    std::string scheme(proxy.substr(0, 4));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (scheme == "HTTP" || proxy.find("://") != std::string_view::npos)
        data->proxy = proxy;
    else
        data->proxy = std::string("http://").append(proxy);
    return *this;
}

http_request& http_request::add_mime_part(const std::filesystem::path& file, std::string_view content_type,
                                          std::string_view name)
{
    data->multipart.push_back({file, utf8_generic(file), utf8_generic(file.filename()), std::string(content_type),
                               name.empty() ? utf8_generic(file.stem()) : std::string(name)});
    return *this;
}

http_response http_request::get(std::string_view path)
{
    return data->transfer(verb::get, path, {});
}

http_response http_request::head(std::string_view path)
{
    return data->transfer(verb::head, path, {});
}

http_response http_request::options(std::string_view path)
{
    return data->transfer(verb::options, path, {});
}

http_response http_request::del(std::string_view path)
{
    return data->transfer(verb::del, path, {});
}

http_response http_request::post(std::string_view path, std::string_view body)
{
    return data->transfer(verb::post, path, body);
}

http_response http_request::put(std::string_view path, std::string_view body)
{
    return data->transfer(verb::put, path, body);
}

http_response http_request::patch(std::string_view path, std::string_view body)
{
    return data->transfer(verb::patch, path, body);
}

http_response http_request::post(std::string_view body)
{
    return data->transfer(verb::post, {}, body);
}

http_response http_request::put(std::string_view body)
{
    return data->transfer(verb::put, {}, body);
}

http_response http_request::patch(std::string_view body)
{
    return data->transfer(verb::patch, {}, body);
}

std::optional<CURLcode> http_request::record::apply_settings(detail::easy_options& options, transfer_scope& scope,
                                                             detail::header_reception& reception, const leg& current,
                                                             const std::string& credentials, char* error_buffer,
                                                             curl_mime* form)
{
    for (const auto& [name, value] : headers)
    {
        if (!current.origin_bound)
            break;
        curl_slist* extended = curl_slist_append(scope.header_list, header_line(name, value).c_str());
        if (extended == nullptr)
            return CURLE_OUT_OF_MEMORY;
        scope.header_list = extended;
    }
    const std::string& agent = user_agent.empty() ? std::string(default_user_agent) : user_agent;

    options.set(CURLOPT_WRITEDATA, &reception.response);
    options.set(CURLOPT_WRITEFUNCTION, detail::write_body);
    options.set(CURLOPT_URL, current.url.c_str());
    options.set(CURLOPT_PROTOCOLS_STR, allowed_protocols);
    options.set(CURLOPT_REDIR_PROTOCOLS_STR, allowed_protocols);
    options.set(CURLOPT_HEADERDATA, &reception);
    options.set(CURLOPT_HEADERFUNCTION, detail::parse_header);
    options.set(CURLOPT_HTTPHEADER, scope.header_list);
    options.set(CURLOPT_USERAGENT, agent.c_str());
    if (!user.empty() && current.origin_bound)
    {
        options.set(CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        options.set(CURLOPT_USERPWD, credentials.c_str());
    }
    if (timeout > 0)
    {
        options.set(CURLOPT_TIMEOUT, std::min(static_cast<long>(timeout), longest_timeout_seconds));
        options.set(CURLOPT_NOSIGNAL, 1L);
    }
    if (follow_redirects)
    {
        // libcurl ends the transfer at a redirect it would follow and names its target; the
        // library follows it (see leg).
        options.set(CURLOPT_FOLLOWLOCATION, 1L);
        options.set(CURLOPT_MAXREDIRS, 0L);
    }
    if (no_signal)
        options.set(CURLOPT_NOSIGNAL, 1L);
    if (!certificate_authority_bundle.empty())
    {
        // A bundle named is the whole trust: libcurl's built-in certificate folder stays out.
        options.set(CURLOPT_CAINFO, certificate_authority_bundle.c_str());
        options.set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    if (!client_certificate.empty())
        options.set(CURLOPT_SSLCERT, client_certificate.c_str());
    if (!certificate_type.empty())
        options.set(CURLOPT_SSLCERTTYPE, certificate_type.c_str());
    if (!private_key.empty())
        options.set(CURLOPT_SSLKEY, private_key.c_str());
    if (!private_key_password.empty())
        options.set(CURLOPT_KEYPASSWD, private_key_password.c_str());
    if (!proxy.empty())
    {
        options.set(CURLOPT_PROXY, proxy.c_str());
        options.set(CURLOPT_HTTPPROXYTUNNEL, 1L);
    }
    if (form != nullptr)
        options.set(CURLOPT_MIMEPOST, form);
    options.set(CURLOPT_ERRORBUFFER, error_buffer);
    return std::nullopt;
}

bool http_request::record::refuses_texts(verb method, std::string_view path, char* error_buffer) const
{
    for (const auto& [name, value] : headers)
    {
        if (breaks_header_line(name) || breaks_header_line(value))
        {
            std::snprintf(error_buffer, CURL_ERROR_SIZE, "the header '%s' holds a line break or NUL byte",
                          name.substr(0, name.find_first_of(std::string_view("\r\n\0", 3))).c_str());
            return true;
        }
    }
    if (breaks_header_line(user_agent))
    {
        std::snprintf(error_buffer, CURL_ERROR_SIZE, "the user agent holds a line break or NUL byte");
        return true;
    }

    // Only what this transfer hands over: the password goes with a user, the parts with post.
    struct named_text
    {
        const char* what;
        std::string_view text;
    };
    std::vector<named_text> texts = {
        {"base URL", base_url},
        {"path", path},
        {"basic-auth user", user},
        {"basic-auth password", user.empty() ? std::string_view() : std::string_view(password)},
        {"proxy", proxy},
        {"certificate authority bundle path", certificate_authority_bundle},
        {"client certificate path", client_certificate},
        {"certificate type", certificate_type},
        {"private key path", private_key},
        {"private key password", private_key_password},
    };
    if (method == verb::post)
    {
        for (const detail::mime_part& part : multipart)
        {
            texts.push_back({"file path of a multipart part", part.file_text});
            texts.push_back({"content type of a multipart part", part.content_type});
            texts.push_back({"name of a multipart part", part.name});
        }
    }
    for (const named_text& named : texts)
    {
        if (holds_nul(named.text))
        {
            std::snprintf(error_buffer, CURL_ERROR_SIZE, "the %s holds a NUL byte", named.what);
            return true;
        }
    }
    return false;
}

CURLcode http_request::record::refuses_files(char* error_buffer) const
{
    struct named_file
    {
        const char* what;
        const std::string& path;
        CURLcode code;
    };
    const named_file files[] = {
        {"certificate authority bundle", certificate_authority_bundle, CURLE_SSL_CACERT_BADFILE},
        {"client certificate", client_certificate, CURLE_SSL_CERTPROBLEM},
        {"private key", private_key, CURLE_SSL_CERTPROBLEM},
    };
    for (const named_file& file : files)
    {
        if (file.path.empty())
            continue;
        // A missing file is left to the TLS library, which reports it in its own words.
        if (const char* kind = irregular_file_kind(std::filesystem::path(file.path)))
        {
            std::snprintf(error_buffer, CURL_ERROR_SIZE, "the %s '%s' is %s, not a regular file", file.what,
                          file.path.c_str(), kind);
            return file.code;
        }
    }
    return CURLE_OK;
}

void http_request::record::apply_verb(detail::easy_options& options, const leg& current, std::string_view body,
                                      detail::upload_body& upload, bool sends_form)
{
    switch (current.method)
    {
    case verb::get: break;
    case verb::head:
        options.set(CURLOPT_CUSTOMREQUEST, "HEAD");
        options.set(CURLOPT_NOBODY, 1L);
        break;
    case verb::options:
        options.set(CURLOPT_CUSTOMREQUEST, "OPTIONS");
        options.set(CURLOPT_NOBODY, 1L);
        break;
    case verb::del: options.set(CURLOPT_CUSTOMREQUEST, "DELETE"); break;
    case verb::post:
        if (sends_form)
            break;
        options.set(CURLOPT_POST, 1L);
        // Without data libcurl would read the body from standard input.
        options.set(CURLOPT_POSTFIELDS, body.empty() ? "" : body.data());
        options.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        break;
    case verb::patch:
        options.set(CURLOPT_CUSTOMREQUEST, "PATCH");
        if (!current.sends_body)
            break;
        [[fallthrough]];
    case verb::put:
        upload = {body, body};
        options.set(CURLOPT_UPLOAD, 1L);
        options.set(CURLOPT_READFUNCTION, detail::read_body);
        options.set(CURLOPT_READDATA, &upload);
        options.set(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(body.size()));
        options.set(CURLOPT_SEEKFUNCTION, detail::seek_body);
        options.set(CURLOPT_SEEKDATA, &upload);
        break;
    }
}

std::optional<CURLcode> http_request::record::next_leg(leg& current, std::string& origin, long followed,
                                                      char* error_buffer) const
{
    // Checked before the target, as libcurl does: beyond the limit nothing more is requested.
    if (maximum_redirects >= 0 && followed >= maximum_redirects)
    {
        std::snprintf(error_buffer, CURL_ERROR_SIZE, "Maximum (%lld) redirects followed",
                      static_cast<long long>(maximum_redirects));
        return CURLE_TOO_MANY_REDIRECTS;
    }
    const char* requested = nullptr;
    const char* location = nullptr;
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &requested);
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (requested == nullptr || location == nullptr)
    {
        // Not a redirect libcurl names: nothing is followed.
        std::snprintf(error_buffer, CURL_ERROR_SIZE, "the target of the redirect is unknown");
        return CURLE_TOO_MANY_REDIRECTS;
    }
    // The origin named, read once the chain needs it (the first request's URL is the one named).
    if (followed == 0)
        origin = detail::origin_of(current.url);
    const detail::redirect_target target = detail::resolve_redirect(requested, location, origin);
    if (target.refusal != CURLE_OK)
    {
        std::snprintf(error_buffer, CURL_ERROR_SIZE, "%s", target.details.c_str());
        return target.refusal;
    }
    follow(current, status);
    // Once left, the origin stays left: a request that comes back was named by another server.
    current.origin_bound = current.origin_bound && target.within_origin;
    current.url = target.url;
    return std::nullopt;
}

http_response http_request::record::transfer(verb method, std::string_view path, std::string_view body)
{
    http_response result;
    detail::http_response_record& response = *result.data;
    std::array<char, CURL_ERROR_SIZE> error_buffer{};
    try
    {
        if (easy == nullptr)
        {
            report_failure(response, CURLE_FAILED_INIT, "no transfer handle could be created");
            return result;
        }
        if (refuses_texts(method, path, error_buffer.data()))
        {
            report_failure(response, CURLE_BAD_FUNCTION_ARGUMENT, error_buffer.data());
            return result;
        }
        if (const CURLcode refused = refuses_files(error_buffer.data()); refused != CURLE_OK)
        {
            report_failure(response, refused, error_buffer.data());
            return result;
        }

        const auto started = std::chrono::steady_clock::now();
        const std::string credentials = user.empty() ? std::string() : user + ":" + password;
        detail::header_reception reception{response};
        leg current{method, base_url + std::string(path)};
        std::string origin;
        // Of the requests that ended at a redirect.
        detail::transfer_timings before;
        for (;;)
        {
            // Every verb but post keeps its own method and body when parts were added. The form
            // outlives the scope, whose reset detaches it from the handle.
            detail::mime_form form;
            const bool sends_form = current.method == verb::post && !multipart.empty();
            if (sends_form)
            {
                if (const CURLcode code = form.build(easy, multipart, error_buffer.data()); code != CURLE_OK)
                {
                    report_failure(response, code, error_buffer.data());
                    return result;
                }
            }
            transfer_scope scope(easy);
            detail::easy_options options(easy);
            detail::upload_body upload;
            apply_verb(options, current, body, upload, sends_form);
            if (auto refused = apply_settings(options, scope, reception, current, credentials, error_buffer.data(),
                                              sends_form ? form.handle() : nullptr))
            {
                report_failure(response, *refused, error_buffer.data());
                return result;
            }
            if (before.redirects > 0 && timeout > 0)
            {
                // What is left of the time-out for the rest of the chain.
                const auto spent =
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                        .count();
                const long left = std::min(static_cast<long>(timeout), longest_timeout_seconds) * 1000 - spent;
                if (left <= 0)
                {
                    report_failure(response, CURLE_OPERATION_TIMEDOUT, nullptr);
                    return result;
                }
                options.set(CURLOPT_TIMEOUT_MS, left);
            }
            if (options.refusal_code() != CURLE_OK)
            {
                report_failure(response, options.refusal_code(), options.refusal_details().c_str());
                return result;
            }

            const CURLcode code = curl_easy_perform(easy);
            // The reader's abort reaches libcurl's caller only as "aborted by callback".
            if (const std::string* fault = form.size_fault())
            {
                report_failure(response, CURLE_READ_ERROR, fault->c_str());
                return result;
            }
            // The parser's stop at libcurl's bound, which libcurl reports as a write error.
            if (reception.heads_too_large())
            {
                std::snprintf(error_buffer.data(), error_buffer.size(), "Too large response headers: %zu > %zu",
                              reception.head_bytes, detail::longest_response_heads);
                report_failure(response, CURLE_RECV_ERROR, error_buffer.data());
                return result;
            }
            // With a redirect limit of 0, libcurl ends at each redirect it would follow with this
            // code, the reply's body left out.
            if (code == CURLE_TOO_MANY_REDIRECTS && follow_redirects)
            {
                const detail::transfer_timings run = detail::transfer_timings::read(easy);
                error_buffer.fill('\0');
                if (auto refused = next_leg(current, origin, before.redirects, error_buffer.data()))
                {
                    report_failure(response, *refused, error_buffer.data());
                    return result;
                }
                before.add_redirect_run(run);
                // The trailers of a reply that is followed are not the response's headers.
                reception.forget_trailers();
                continue;
            }
            if (code != CURLE_OK)
            {
                report_failure(response, code, error_buffer.data());
                return result;
            }
            if (reception.head_open)
            {
                report_failure(response, CURLE_PARTIAL_FILE,
                               "the headers were cut: the reply ended before the empty line closing them");
                return result;
            }
            long status = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            response.status_code = status;
            detail::transfer_timings timings = before;
            timings.add(detail::transfer_timings::read(easy));
            detail::store_timings(timings, response);
            return result;
        }
    }
    catch (...)
    {
        // Only the strings and the header map can fail here, when memory runs out.
        report_failure(response, CURLE_OUT_OF_MEMORY, nullptr);
        return result;
    }
}

} // namespace pembrix
