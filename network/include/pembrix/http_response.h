// The outcome of one HTTP transfer: status, body, response headers and the transport's timings.
#pragma once

#include <pembrix/network_export.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace pembrix {

class http_request;
namespace detail {
struct http_response_record;
}

// The status code is the HTTP status after a completed transfer. A failed transfer leaves the
// timings at zero and puts a text in the body; its code is 28 for a time-out, 58 for a client
// certificate that cannot be used, and minus libcurl's result code for anything else (-18 for a
// reply that ends inside its header block).
// Header names are kept as received; the first value of a name wins, across redirects too.
// A moved-from response reads as a fresh one (status -1, nothing else).
class PEMBRIX_NETWORK_API http_response
{
public:
    http_response();
    ~http_response();
    http_response(http_response&& other) noexcept;
    http_response& operator=(http_response&& other) noexcept;
    // Copies carry the status, the body and the headers, not the timings: a copy-constructed
    // response has zero timings, and an assigned one keeps the timings it had.
    http_response(const http_response& other);
    http_response& operator=(const http_response& other);

    std::int64_t status_code() const;
    const std::string& body() const;
    const std::unordered_map<std::string, std::string>& headers() const;

    // Seconds, as libcurl measures them from the start of the transfer.
    double total_time() const;
    double name_lookup_time() const;
    double connect_time() const;
    double app_connect_time() const;
    double pre_transfer_time() const;
    double start_transfer_time() const;
    double redirect_time() const;
    int redirect_count() const;

private:
    friend class http_request;
    const detail::http_response_record& read() const;

    std::unique_ptr<detail::http_response_record> data;
};

} // namespace pembrix
