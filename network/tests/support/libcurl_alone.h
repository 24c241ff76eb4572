// The same request made with libcurl alone, libcurl following the redirects itself: what the
// library's transfers are compared with. The verbs set libcurl's options as the library does.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace network_testing {

struct libcurl_request
{
    // "GET", "HEAD", "OPTIONS", "DELETE", "POST", "PUT" or "PATCH".
    std::string method = "GET";
    std::string url;
    std::string body;
    // Sent by POST as a multipart body in place of the body, each part named after the file's stem.
    std::vector<std::filesystem::path> parts;
    // Whole header lines ("Name: value").
    std::vector<std::string> headers;
    long maximum_redirects = 10;
    std::string proxy; // tunnelled through, as the library does
    std::string certificate_authority_bundle;
    long timeout = 10;
};

struct libcurl_outcome
{
    CURLcode code = CURLE_OK;
    std::string error; // libcurl's error buffer
    long status = 0;
    std::string body;
    long redirects = 0;
};

libcurl_outcome perform_with_libcurl_alone(const libcurl_request& request);

// The status code and body the library reports for that outcome (its failure rule: 28 and 58
// as they are, minus libcurl's code otherwise, with libcurl's text and details).
std::int64_t reported_status(const libcurl_outcome& outcome);
std::string reported_body(const libcurl_outcome& outcome);

} // namespace network_testing
