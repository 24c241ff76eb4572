// Response records: copies share the message (status, body, headers) but not the timings.
#include "http_response_record.h"

#include <pembrix/http_response.h>

namespace pembrix {

// Keeps the outcome of a transfer in a heap record that each response owns alone. A new response
// starts with status -1, empty texts and zero timings. The accessors and both copy operations go
// through read(), so a response whose record was moved away still answers. References from body()
// and headers() point into the record and must not be used after it is gone.
http_response::http_response()
    : data(std::make_unique<detail::http_response_record>())
{
}

http_response::~http_response() = default;
// Moving takes the whole record, timings included, and leaves the source with a null pointer.
http_response::http_response(http_response&& other) noexcept = default;
http_response& http_response::operator=(http_response&& other) noexcept = default;

http_response::http_response(const http_response& other)
    : data(std::make_unique<detail::http_response_record>())
{
    const detail::http_response_record& source = other.read();
    data->status_code = source.status_code;
    data->body = source.body;
    data->headers = source.headers;
}

http_response& http_response::operator=(const http_response& other)
{
    if (this == &other)
        return *this;
    const detail::http_response_record& source = other.read();
    // The pointer is null only when this object was moved from earlier.
    if (!data)
        data = std::make_unique<detail::http_response_record>();
    // The target's timings stay as they were: a total_time of 2.0 is still 2.0 afterwards, while a
    // copy-constructed response starts at 0.
    data->status_code = source.status_code;
    data->body = source.body;
    data->headers = source.headers;
    return *this;
}

// A moved-from response has no record; it reads as a fresh one rather than crashing.
const detail::http_response_record& http_response::read() const
{
    // Static because body() and headers() return references into it that must outlive the call.
    static const detail::http_response_record fresh;
    return data ? *data : fresh;
}

std::int64_t http_response::status_code() const
{
    return read().status_code;
}

const std::string& http_response::body() const
{
    return read().body;
}

const std::unordered_map<std::string, std::string>& http_response::headers() const
{
    return read().headers;
}

double http_response::total_time() const
{
    return read().total_time;
}

double http_response::name_lookup_time() const
{
    return read().name_lookup_time;
}

double http_response::connect_time() const
{
    return read().connect_time;
}

double http_response::app_connect_time() const
{
    return read().app_connect_time;
}

double http_response::pre_transfer_time() const
{
    return read().pre_transfer_time;
}

double http_response::start_transfer_time() const
{
    return read().start_transfer_time;
}

double http_response::redirect_time() const
{
    return read().redirect_time;
}

int http_response::redirect_count() const
{
    return read().redirect_count;
}

} // namespace pembrix
