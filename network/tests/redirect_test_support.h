// Shared by the redirect tests: what the caller sets for the origin it names (none of it may
// reach another origin), checks of what a server received, and redirect replies.
#pragma once

#include "support/test_http_server.h"

#include <pembrix/http_request.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace network_testing {

inline const std::vector<std::pair<std::string, std::string>> origin_headers = {
    {"X-Api-Key", "key-4711"},
    {"Proxy-Authorization", "Basic cHJveHk6c2VjcmV0"},
    {"Cookie", "session=abc"},
};
inline const std::vector<std::string> origin_bound_names = {"X-Api-Key", "Proxy-Authorization", "Cookie",
                                                            "Authorization"};

inline void set_origin_headers(pembrix::http_request& request)
{
    for (const auto& [name, value] : origin_headers)
        request.add_header(name, value);
    request.set_basic_auth("lab", "secret");
}

inline void expect_origin_headers(const recorded_request& sent)
{
    for (const auto& [name, value] : origin_headers)
        EXPECT_EQ(sent.header(name), value) << name << " to " << sent.target;
    EXPECT_EQ(sent.header("Authorization"), "Basic bGFiOnNlY3JldA==") << sent.target; // lab:secret
}

inline void expect_none_of_the_origin_headers(const recorded_request& sent)
{
    for (const std::string& name : origin_bound_names)
        EXPECT_FALSE(sent.header(name).has_value()) << name << " reached " << sent.target << ":\n" << sent.raw;
}

inline reply moved_to(const std::string& url, int status = 302)
{
    return reply().with_status(status, "Moved").with_header("Location", url).with_body("moved");
}

// The body with the multipart boundary of its Content-Type taken out: boundaries are random.
inline std::string without_boundary(const recorded_request& sent)
{
    std::string body = sent.body;
    const std::string type = sent.header("Content-Type").value_or("");
    const std::size_t at = type.find("boundary=");
    if (at == std::string::npos)
        return body;
    const std::string boundary = type.substr(at + 9);
    for (std::size_t found = body.find(boundary); found != std::string::npos; found = body.find(boundary, found))
        body.replace(found, boundary.size(), "<boundary>");
    return body;
}

} // namespace network_testing
