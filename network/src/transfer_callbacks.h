// The callbacks libcurl calls during a transfer: body writer, header parser, upload reader.
// They are C callbacks: nothing thrown may leave them.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pembrix::detail {

// One received header line ("Name: value\r\n", a status line or the empty closing line) into
// the map: name and value trimmed of white space around them; a line without ":" becomes a
// name of its own with the value "present". A name already in the map keeps its first value.
// Returns the name when the line added it, null when it was there already.
const std::string* store_header_line(std::string_view line, std::unordered_map<std::string, std::string>& headers);

struct http_response_record;

// libcurl's bound on the bytes of response heads in one transfer, redirects it follows included
// (300 KiB): one line more fails it with CURLE_RECV_ERROR, "Too large response headers: N > 307200".
// Each request of a chain being a transfer of its own, the parser keeps the bound over the chain.
constexpr std::size_t longest_response_heads = 300 * 1024;

// What the header parser fills during one transfer, a chain of redirects included. libcurl does
// not flag a reply that ends inside its header block, so the parser follows the blocks itself: a
// status line opens one, a line that starts with CR or LF closes it, as it closes it for libcurl
// (the empty line, and a line such as "\rtext").
struct header_reception
{
    http_response_record& response;
    bool head_open = false;
    // The bytes of every head received (status line to closing line), as libcurl counts them; the
    // line that takes them beyond longest_response_heads is stored and then ends the transfer, as
    // it does with libcurl.
    std::size_t head_bytes = 0;
    // The names that the lines after the reply's head (the trailers of a chunked body, which
    // libcurl does not count) added to the headers. A reply that is followed is not the response:
    // its trailers go again (forget_trailers), so that a chain's headers hold only what its
    // bound counts and the trailers of the reply that ends it.
    std::vector<std::string> trailer_names{};

    bool heads_too_large() const { return head_bytes > longest_response_heads; }
    void forget_trailers();
};

// userdata: the response record (http_response_record).
std::size_t write_body(char* data, std::size_t size, std::size_t count, void* userdata);
// userdata: the header_reception of the transfer.
std::size_t parse_header(char* data, std::size_t size, std::size_t count, void* userdata);
// What put and patch send: the whole body, and what of it libcurl has not taken yet.
struct upload_body
{
    std::string_view whole;
    std::string_view left;
};

// userdata: the upload_body, whose rest is advanced past what was handed over.
std::size_t read_body(char* buffer, std::size_t size, std::size_t count, void* userdata);
// userdata: the upload_body. libcurl rewinds the body to send it again after a redirect that
// keeps the method.
int seek_body(void* userdata, curl_off_t offset, int origin);

} // namespace pembrix::detail
