// Every text the transport receives as a C string (URL, credentials, proxy, TLS files, multipart
// parts) would be cut short at a NUL byte: such a transfer is refused before anything is sent.
#include "support/test_http_server.h"

#include <pembrix/http_request.h>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;
using network_testing::recorded_request;
using network_testing::test_http_server;
using pembrix::http_request;
using pembrix::http_response;

std::string refusal_body(std::string_view details)
{
    return std::string(curl_easy_strerror(CURLE_BAD_FUNCTION_ARGUMENT)) + "\ndetails: " + std::string(details);
}

struct nul_case
{
    const char* name;
    // Builds a request against the server's URL, with the NUL byte somewhere, and runs one verb.
    std::function<http_response(const std::string& url)> run;
    const char* details;
};

void PrintTo(const nul_case& c, std::ostream* os)
{
    *os << c.name;
}

class http_nul_text : public testing::TestWithParam<nul_case>
{
};

TEST_P(http_nul_text, is_refused_before_anything_is_sent)
{
    test_http_server server;
    const http_response response = GetParam().run(server.url());
    EXPECT_EQ(response.status_code(), -static_cast<std::int64_t>(CURLE_BAD_FUNCTION_ARGUMENT));
    EXPECT_EQ(response.body(), refusal_body(GetParam().details));
    EXPECT_TRUE(server.requests().empty()) << server.requests().at(0).raw;
}

// One verb with the setting applied; the setting is applied on a request to the server itself.
template <typename Setting>
std::function<http_response(const std::string&)> get_with(Setting setting)
{
    return [setting](const std::string& url) {
        http_request request(url);
        setting(request);
        return request.get("/");
    };
}

template <typename Setting>
std::function<http_response(const std::string&)> post_with(Setting setting)
{
    return [setting](const std::string& url) {
        http_request request(url);
        setting(request);
        return request.post("/", "body");
    };
}

INSTANTIATE_TEST_SUITE_P(
    texts, http_nul_text,
    testing::Values(
        nul_case{"base_url",
                 [](const std::string& url) { return http_request(url + "/a\0/b"s).get("/"); },
                 "the base URL holds a NUL byte"},
        // Would otherwise ask for "/echo/a" and report its answer.
        nul_case{"path",
                 [](const std::string& url) { return http_request(url).get("/echo/a\0/../../secret"sv); },
                 "the path holds a NUL byte"},
        nul_case{"base_url_of_a_one_argument_post",
                 [](const std::string& url) { return http_request(url + "/x\0y"s).post("body"); },
                 "the base URL holds a NUL byte"},
        // Would otherwise send the credentials "us:" without the password.
        nul_case{"basic_auth_user", get_with([](http_request& r) { r.set_basic_auth("us\0er"sv, "pw"); }),
                 "the basic-auth user holds a NUL byte"},
        nul_case{"basic_auth_password", get_with([](http_request& r) { r.set_basic_auth("user", "p\0w"sv); }),
                 "the basic-auth password holds a NUL byte"},
        nul_case{"proxy", get_with([](http_request& r) { r.set_proxy("127.0.0.1:9\0junk"sv); }),
                 "the proxy holds a NUL byte"},
        nul_case{"certificate_authority_bundle",
                 get_with([](http_request& r) { r.set_certificate_authority_bundle("/tmp/ca\0.pem"s); }),
                 "the certificate authority bundle path holds a NUL byte"},
        nul_case{"client_certificate", get_with([](http_request& r) { r.set_cert_path("/tmp/client\0.pem"s); }),
                 "the client certificate path holds a NUL byte"},
        nul_case{"certificate_type", get_with([](http_request& r) { r.set_cert_type("PEM\0"sv); }),
                 "the certificate type holds a NUL byte"},
        nul_case{"private_key", get_with([](http_request& r) { r.set_key_path("/tmp/key\0.pem"sv); }),
                 "the private key path holds a NUL byte"},
        nul_case{"private_key_password", get_with([](http_request& r) { r.set_key_password("se\0cret"sv); }),
                 "the private key password holds a NUL byte"},
        nul_case{"multipart_file",
                 post_with([](http_request& r) { r.add_mime_part("/tmp/part\0.bin"s, "", "part"); }),
                 "the file path of a multipart part holds a NUL byte"},
        nul_case{"multipart_content_type",
                 post_with([](http_request& r) { r.add_mime_part("/tmp/part.bin", "text/plain\0x"sv, "part"); }),
                 "the content type of a multipart part holds a NUL byte"},
        nul_case{"multipart_name",
                 post_with([](http_request& r) { r.add_mime_part("/tmp/part.bin", "", "pa\0rt"sv); }),
                 "the name of a multipart part holds a NUL byte"}),
    [](const testing::TestParamInfo<nul_case>& info) { return info.param.name; });

TEST(http_nul_text_refusal, leaves_the_request_usable_once_the_text_is_mended)
{
    test_http_server server;
    http_request request(server.url());
    request.set_basic_auth("us\0er"sv, "pw");
    ASSERT_EQ(request.get("/").status_code(), -static_cast<std::int64_t>(CURLE_BAD_FUNCTION_ARGUMENT));

    request.set_basic_auth("Aladdin", "open sesame");
    EXPECT_EQ(request.get("/").status_code(), 200);
    const std::vector<recorded_request> received = server.requests();
    ASSERT_EQ(received.size(), 1u);
    // RFC 7617, section 2.
    EXPECT_EQ(received[0].header("Authorization"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
}

TEST(http_nul_text_refusal, texts_that_are_not_sent_are_not_checked)
{
    test_http_server server;
    http_request request(server.url());
    // No user: the password is not sent. Multipart parts only go with post.
    request.set_basic_auth("", "p\0w"sv).add_mime_part("/tmp/part\0.bin"s, "", "part");
    EXPECT_EQ(request.get("/").status_code(), 200);
    EXPECT_EQ(server.requests().size(), 1u);
}

} // namespace
