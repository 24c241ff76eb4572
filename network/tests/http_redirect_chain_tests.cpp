// Chains of two redirects, within the origin or leaving it at either step: each host receives the
// method, body and framing that libcurl alone sends it when it follows the same chain, and the
// response is libcurl's; only the caller's headers and credentials stay behind with the origin.
#include "redirect_test_support.h"
#include "support/libcurl_alone.h"
#include "support/test_http_server.h"

#include <ostrana_testing/temp_dir.h>
#include <pembrix/http_request.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace network_testing;
using pembrix::http_request;
using pembrix::http_response;

enum class chain_shape
{
    within,         // origin, origin, origin
    leaving_second, // origin, origin, other
    leaving_first,  // origin, other, other
};

const char* name_of(chain_shape shape)
{
    switch (shape)
    {
    case chain_shape::within: return "within";
    case chain_shape::leaving_second: return "leaving_second";
    case chain_shape::leaving_first: return "leaving_first";
    }
    return "";
}

// "<chain>/start" on the origin redirects with the first status to "<chain>/second", which
// redirects with the second status to "<chain>/landing", which answers; the chain, "/<first
// status>/<second status>/<shape number>", names the statuses and the shape, which says which
// host serves the last two.
class redirect_chains
{
public:
    redirect_chains()
    {
        auto answer = [this](const recorded_request& sent) {
            int first = 0;
            int second = 0;
            int shape = 0;
            char step[16] = {};
            std::sscanf(sent.target.c_str(), "/%d/%d/%d/%15s", &first, &second, &shape, step);
            const std::string chain = sent.target.substr(0, sent.target.rfind('/'));
            if (std::string_view(step) == "start")
                return moved_to(
                    (shape == static_cast<int>(chain_shape::leaving_first) ? other : origin)->url() + chain + "/second",
                    first);
            if (std::string_view(step) == "second")
                return moved_to((shape == static_cast<int>(chain_shape::within) ? origin : other)->url() + chain +
                                    "/landing",
                                second);
            return answer_hello(sent);
        };
        origin = std::make_unique<test_http_server>(answer);
        other = std::make_unique<test_http_server>(answer);
    }

    static std::string chain(int first, int second, chain_shape shape)
    {
        return "/" + std::to_string(first) + "/" + std::to_string(second) + "/" +
               std::to_string(static_cast<int>(shape));
    }

    std::unique_ptr<test_http_server> origin;
    std::unique_ptr<test_http_server> other;
};

// The requests of one chain.
std::vector<recorded_request> of_chain(const std::vector<recorded_request>& received, const std::string& chain)
{
    std::vector<recorded_request> result;
    for (const recorded_request& sent : received)
        if (sent.target.starts_with(chain + "/"))
            result.push_back(sent);
    return result;
}

// What a request carried, as far as libcurl decides it.
struct carried
{
    std::string method;
    std::string target;
    std::optional<std::string> content_length;
    std::optional<std::string> transfer_encoding;
    std::string body;

    bool operator==(const carried&) const = default;
};

std::vector<carried> carried_by(const std::vector<recorded_request>& received)
{
    std::vector<carried> result;
    for (const recorded_request& sent : received)
        result.push_back({sent.method, sent.target, sent.header("Content-Length"), sent.header("Transfer-Encoding"),
                          without_boundary(sent)});
    return result;
}

void PrintTo(const carried& c, std::ostream* os)
{
    *os << c.method << " " << c.target << " (" << c.content_length.value_or("-") << ", "
        << c.transfer_encoding.value_or("-") << ", " << c.body.size() << " bytes)";
}

struct chain_verb
{
    const char* name;
    const char* method;
    const char* body;
    bool multipart;
    std::function<http_response(http_request&, const std::string& path, const std::string& body)> send;
};

void PrintTo(const chain_verb& c, std::ostream* os)
{
    *os << c.name;
}

class http_redirect_chain : public testing::TestWithParam<chain_verb>
{
protected:
    void SetUp() override
    {
        std::ofstream(folder / "trial.txt", std::ios::binary) << "heel strike\r\n--x\r\n" << std::string(70000, 'm');
    }

    ostrana_testing::temp_dir folder;
};

TEST_P(http_redirect_chain, sends_each_host_what_libcurl_alone_sends)
{
    const chain_verb& verb = GetParam();
    redirect_chains library;
    redirect_chains alone;
    for (const chain_shape shape : {chain_shape::within, chain_shape::leaving_second, chain_shape::leaving_first})
    {
        for (const int first : {301, 302, 303, 307, 308})
        {
            for (const int second : {302, 303, 307}) // 301 and 308 act as 302 and 307 do after a redirect
            {
                const std::string chain = redirect_chains::chain(first, second, shape);
                SCOPED_TRACE(std::string(name_of(shape)) + " " + chain);
                http_request request(library.origin->url());
                set_origin_headers(request);
                request.follow_redirects(true, 5).set_timeout(10);
                if (verb.multipart)
                    request.add_mime_part(folder / "trial.txt", "", "");
                const http_response response = verb.send(request, chain + "/start", verb.body);

                libcurl_request same;
                same.method = verb.method;
                same.url = alone.origin->url() + chain + "/start";
                same.body = verb.body;
                if (verb.multipart)
                    same.parts = {folder / "trial.txt"};
                const libcurl_outcome expected = perform_with_libcurl_alone(same);

                EXPECT_EQ(response.status_code(), reported_status(expected));
                EXPECT_EQ(response.body(), reported_body(expected));
                EXPECT_EQ(response.redirect_count(), expected.redirects);
                const std::vector<recorded_request> at_origin = of_chain(library.origin->requests(), chain);
                const std::vector<recorded_request> at_other = of_chain(library.other->requests(), chain);
                EXPECT_EQ(carried_by(at_origin), carried_by(of_chain(alone.origin->requests(), chain)));
                EXPECT_EQ(carried_by(at_other), carried_by(of_chain(alone.other->requests(), chain)));
                // No shape comes back to the origin after leaving it.
                for (const recorded_request& sent : at_origin)
                    expect_origin_headers(sent);
                for (const recorded_request& sent : at_other)
                    expect_none_of_the_origin_headers(sent);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    verbs, http_redirect_chain,
    testing::Values(
        chain_verb{"get", "GET", "", false, [](http_request& r, const std::string& path, const std::string&) { return r.get(path); }},
        chain_verb{"head", "HEAD", "", false, [](http_request& r, const std::string& path, const std::string&) { return r.head(path); }},
        chain_verb{"options", "OPTIONS", "", false,
                   [](http_request& r, const std::string& path, const std::string&) { return r.options(path); }},
        chain_verb{"del", "DELETE", "", false, [](http_request& r, const std::string& path, const std::string&) { return r.del(path); }},
        // A login form: its password must not reach a host that libcurl alone sends none of it.
        chain_verb{"post", "POST", "user=lab&password=s3cret", false,
                   [](http_request& r, const std::string& path, const std::string& body) { return r.post(path, body); }},
        chain_verb{"post_multipart", "POST", "", true,
                   [](http_request& r, const std::string& path, const std::string& body) { return r.post(path, body); }},
        chain_verb{"put", "PUT", "put body", false,
                   [](http_request& r, const std::string& path, const std::string& body) { return r.put(path, body); }},
        chain_verb{"patch", "PATCH", "patch body", false,
                   [](http_request& r, const std::string& path, const std::string& body) { return r.patch(path, body); }}),
    [](const testing::TestParamInfo<chain_verb>& info) { return info.param.name; });

} // namespace
