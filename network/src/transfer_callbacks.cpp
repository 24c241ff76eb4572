// Transfer callbacks. A callback that cannot store what it was given returns 0, which makes
// libcurl end the transfer with a write error instead of losing data silently.
#include "transfer_callbacks.h"

#include "http_response_record.h"

#include <pembrix/string_utils.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace pembrix::detail {

namespace {

std::string_view trimmed(std::string_view text)
{
    remove_leading_whitespace(text);
    remove_trailing_whitespace(text);
    return text;
}

// "HTTP/1.1 200 OK", "HTTP/2 204", in any letter case, as libcurl accepts them.
bool is_status_line(std::string_view line)
{
    constexpr std::string_view prefix = "HTTP/";
    return line.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), line.begin(),
                      [](char a, char b) { return a == std::toupper(static_cast<unsigned char>(b)); });
}

// libcurl ends a head at the first line that starts with CR or LF, whatever follows on it.
bool ends_head(std::string_view line)
{
    return line.empty() || line.front() == '\r' || line.front() == '\n';
}

} // namespace

const std::string* store_header_line(std::string_view line, std::unordered_map<std::string, std::string>& headers)
{
    const std::size_t colon = line.find(':');
    const auto [at, added] =
        colon == std::string_view::npos
            ? headers.emplace(std::string(trimmed(line)), "present")
            : headers.emplace(std::string(trimmed(line.substr(0, colon))), std::string(trimmed(line.substr(colon + 1))));
    return added ? &at->first : nullptr;
}

void header_reception::forget_trailers()
{
    for (const std::string& name : trailer_names)
        response.headers.erase(name);
    trailer_names.clear();
}

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* userdata)
{
    const std::size_t length = size * count;
    try
    {
        static_cast<http_response_record*>(userdata)->body.append(data, length);
        return length;
    }
    catch (...)
    {
        return 0;
    }
}

std::size_t parse_header(char* data, std::size_t size, std::size_t count, void* userdata)
{
    const std::size_t length = size * count;
    try
    {
        auto& reception = *static_cast<header_reception*>(userdata);
        const std::string_view line(data, length);
        const std::string* added = store_header_line(line, reception.response.headers);
        // What comes outside a head (the trailers after a chunked body) libcurl does not count.
        if (reception.head_open || is_status_line(line))
            reception.head_bytes += length;
        else if (added)
            reception.trailer_names.push_back(*added);
        if (is_status_line(line))
            reception.head_open = true;
        else if (ends_head(line))
            reception.head_open = false;
        return reception.heads_too_large() ? 0 : length;
    }
    catch (...)
    {
        return 0;
    }
}

std::size_t read_body(char* buffer, std::size_t size, std::size_t count, void* userdata)
{
    std::string_view& remaining = static_cast<upload_body*>(userdata)->left;
    const std::size_t length = std::min(remaining.size(), size * count);
    if (length != 0)
        std::memcpy(buffer, remaining.data(), length);
    remaining.remove_prefix(length);
    return length;
}

int seek_body(void* userdata, curl_off_t offset, int origin)
{
    auto& body = *static_cast<upload_body*>(userdata);
    if (origin != SEEK_SET || offset < 0 || static_cast<std::size_t>(offset) > body.whole.size())
        return CURL_SEEKFUNC_CANTSEEK;
    body.left = body.whole.substr(static_cast<std::size_t>(offset));
    return CURL_SEEKFUNC_OK;
}

} // namespace pembrix::detail
