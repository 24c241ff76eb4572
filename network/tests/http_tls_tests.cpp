// TLS: the peer is verified against the bundle given (and only that bundle), and the client
// certificate, its type, key and key password reach the handshake.
#include "support/curl_option_recorder.h"
#include "support/test_certificates.h"
#include "support/test_http_server.h"

#include <ostrana_testing/bounded_child.h>
#include <ostrana_testing/temp_dir.h>
#include <pembrix/http_request.h>

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>

namespace {

using namespace network_testing;
using pembrix::http_request;
using pembrix::http_response;

// Encrypts the client key file in SetUp, so a test must present the same text for the key to be
// readable.
constexpr const char* key_password = "correct horse";

// Two authorities play opposite parts: one issues both the server's and the client's certificates,
// the other issues nothing and serves as a bundle that cannot verify the server.
class http_tls : public testing::Test
{
protected:
    // The request takes paths, not certificates in memory, so everything it may be pointed at is
    // written to the folder before each test.
    void SetUp() override
    {
        write_certificate(folder / "ca.pem", authority.certificate());
        write_certificate(folder / "other-ca.pem", stranger.certificate());
        write_certificate(folder / "client.pem", client.certificate.get());
        write_private_key(folder / "client-key.pem", client.key.get(), key_password);
    }

    // The server keeps its own reference to the TLS context.
    std::unique_ptr<test_http_server> start_server(bool asks_client_certificate)
    {
        // Handing over the authority's certificate makes the server ask for a client certificate
        // issued by it; with a null pointer it does not ask. The local context is released on
        // return.
        tls_context_ptr context =
            make_server_context(server_credentials, asks_client_certificate ? authority.certificate() : nullptr);
        return std::make_unique<test_http_server>(answer_hello, context.get());
    }

    // Sets the four client settings together. A test that needs one of them different calls that
    // setter again afterwards, and the later path replaces this one.
    void present_client_certificate(http_request& request, const std::string& password)
    {
        request.set_cert_path(folder / "client.pem")
            .set_cert_type("PEM")
            .set_key_path((folder / "client-key.pem").string())
            .set_key_password(password);
    }

    ostrana_testing::temp_dir folder;
    // Must stay declared before the two credentials below: members are initialised in order of
    // declaration, and both initialisers call issue() on this one.
    test_certificate_authority authority{"Network Test Authority"};
    test_certificate_authority stranger{"Unknown Authority"};
    credentials server_credentials = authority.issue("localhost", certificate_role::server);
    // The name given here is the one the server reports as client_common_name once the handshake
    // has carried the certificate across.
    credentials client = authority.issue("Test Client", certificate_role::client);
};

// The bundle is a valid one but holds the other authority, so the failure comes from verification
// and not from an unreadable file. It ends the handshake, which is why the server has seen no
// request.
TEST_F(http_tls, a_server_from_an_unknown_authority_is_rejected)
{
    const auto server = start_server(false);
    http_request request(server->url());
    request.set_certificate_authority_bundle(folder / "other-ca.pem").set_timeout(5);

    const http_response response = request.get("/");

    EXPECT_EQ(response.status_code(), -static_cast<std::int64_t>(CURLE_PEER_FAILED_VERIFICATION)) << response.body();
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(http_tls, the_configured_bundle_verifies_the_server)
{
    const auto server = start_server(false);
    http_request request(server->url());
    request.set_certificate_authority_bundle(folder / "ca.pem").set_timeout(5);

    const http_response response = request.get("/secure");

    EXPECT_EQ(response.status_code(), 200) << response.body();
    EXPECT_EQ(response.body(), "hello");
    // Stays at zero unless a TLS handshake was completed, so this shows that the reply did not
    // come over a plain connection.
    EXPECT_GT(response.app_connect_time(), 0.0);
    ASSERT_EQ(server->requests().size(), 1u);
    EXPECT_EQ(server->requests()[0].target, "/secure");
}

// The authorities of the system's certificate folder are not in a test's hands: what is checked
// is that libcurl is told to leave its built-in folder out whenever a bundle is named.
TEST_F(http_tls, a_bundle_given_is_the_only_trust)
{
    const auto server = start_server(false);
    // Both rounds use the same server; the bundle is the single difference between the two
    // requests.
    for (const bool bundle_given : {true, false})
    {
        SCOPED_TRACE(bundle_given ? "bundle given" : "no bundle");
        http_request request(server->url());
        request.set_timeout(5);
        if (bundle_given)
            request.set_certificate_authority_bundle(folder / "ca.pem");
        curl_option_recorder recorder;

        const http_response response = request.get("/");

        // Three outcomes must be told apart: not set (empty), set to null, and set to a folder.
        // Null tells libcurl to use no certificate folder, while leaving the option alone keeps
        // its built-in one.
        const std::optional<option_call> folder_setting = recorder.last(CURLOPT_CAPATH);
        if (bundle_given)
        {
            EXPECT_EQ(response.status_code(), 200) << response.body();
            ASSERT_TRUE(folder_setting);
            EXPECT_EQ(folder_setting->pointer, nullptr);
            EXPECT_EQ(folder_setting->result, CURLE_OK);
        }
        else
        {
            // The system's authorities, which did not issue the test server's certificate.
            EXPECT_EQ(response.status_code(), -static_cast<std::int64_t>(CURLE_PEER_FAILED_VERIFICATION));
            // Without a bundle the built-in folder must stay in force, so the option must not have
            // been touched, not even with null.
            EXPECT_FALSE(folder_setting);
        }
    }
}

// A status of 200 alone would not show which certificate was used; the common name seen by the
// server does.
TEST_F(http_tls, a_server_asking_for_a_client_certificate_gets_the_configured_one)
{
    const auto server = start_server(true);
    http_request request(server->url());
    request.set_certificate_authority_bundle(folder / "ca.pem").set_timeout(5);
    present_client_certificate(request, key_password);

    const http_response response = request.get("/");

    EXPECT_EQ(response.status_code(), 200) << response.body();
    ASSERT_EQ(server->requests().size(), 1u);
    EXPECT_EQ(server->requests()[0].client_common_name, "Test Client");
}

TEST_F(http_tls, without_a_client_certificate_the_server_refuses)
{
    const auto server = start_server(true);
    http_request request(server->url());
    request.set_certificate_authority_bundle(folder / "ca.pem").set_timeout(5);

    const http_response response = request.get("/");

    // Just the sign is checked, because the code depends on when the refusal arrives: under TLS
    // 1.3 a client can finish its side of the handshake before the server has judged its
    // certificate.
    EXPECT_LT(response.status_code(), 0) << response.body();
    EXPECT_TRUE(server->requests().empty());
}

// 58 is CURLE_SSL_CERTPROBLEM. It is reported as a positive status and with libcurl's plain text,
// unlike the verification failure above, which is negated.
TEST_F(http_tls, a_wrong_key_password_gives_code_58)
{
    const auto server = start_server(true);
    http_request request(server->url());
    request.set_certificate_authority_bundle(folder / "ca.pem").set_timeout(5);
    present_client_certificate(request, "wrong");

    const http_response response = request.get("/");

    EXPECT_EQ(response.status_code(), 58);
    EXPECT_EQ(response.body(), curl_easy_strerror(CURLE_SSL_CERTPROBLEM));
    EXPECT_TRUE(server->requests().empty());
}

// In a child with a time limit: the TLS library opened a FIFO bundle and waited for a writer,
// past the request's time-out.
TEST_F(http_tls, a_bundle_that_is_not_a_regular_file_is_refused_before_connecting)
{
    const auto server = start_server(false);
    // Opening a FIFO for reading blocks until something opens it for writing, and nothing here
    // ever does.
    ASSERT_EQ(::mkfifo((folder / "fifo-ca.pem").c_str(), 0600), 0);
    for (const std::filesystem::path& bundle : {folder / "fifo-ca.pem", folder.path()})
    {
        SCOPED_TRACE(bundle.string());
        const char* kind = bundle == folder.path() ? "a folder" : "a FIFO";
        const std::string expected = std::string(curl_easy_strerror(CURLE_SSL_CACERT_BADFILE)) +
                                     "\ndetails: the certificate authority bundle '" + bundle.generic_string() +
                                     "' is " + kind + ", not a regular file";

        // The child reports through its exit code, so each failed check has its own number. Its
        // limit of 10 seconds is well above the request's 2, so a request that merely times out
        // ends by itself and yields code 2; the limit catches one that hangs.
        const ostrana_testing::child_outcome outcome = ostrana_testing::run_in_child(10, [&] {
            http_request request(server->url());
            request.set_certificate_authority_bundle(bundle).set_timeout(2);
            const http_response response = request.get("/");
            if (response.status_code() != -static_cast<std::int64_t>(CURLE_SSL_CACERT_BADFILE))
                return 2;
            return response.body() == expected ? 0 : 3;
        });

        EXPECT_TRUE(outcome.exited && outcome.exit_code == 0)
            << outcome.describe() << " (2: another status, 3: another text; expected: " << expected << ")";
    }
    // Checked after both bundles: neither attempt may have delivered a request.
    EXPECT_TRUE(server->requests().empty());
}

// The same for the client certificate and its key, which reach the TLS library as paths too.
TEST_F(http_tls, a_client_certificate_or_key_that_is_not_a_regular_file_gives_code_58)
{
    const auto server = start_server(true);
    ASSERT_EQ(::mkfifo((folder / "fifo.pem").c_str(), 0600), 0);
    for (const bool certificate : {true, false})
    {
        SCOPED_TRACE(certificate ? "certificate" : "key");
        const ostrana_testing::child_outcome outcome = ostrana_testing::run_in_child(10, [&] {
            http_request request(server->url());
            request.set_certificate_authority_bundle(folder / "ca.pem").set_timeout(2);
            // Starts from a complete and valid set, then swaps one path for the FIFO, so the other
            // file cannot be the cause of the failure.
            present_client_certificate(request, key_password);
            if (certificate)
                request.set_cert_path(folder / "fifo.pem");
            else
                request.set_key_path((folder / "fifo.pem").string());
            const http_response response = request.get("/");
            // Status and text are checked together, and either mismatch gives exit code 2. As with
            // a wrong key password, the text carries no details line.
            return response.status_code() == 58 && response.body() == curl_easy_strerror(CURLE_SSL_CERTPROBLEM) ? 0
                                                                                                                : 2;
        });
        EXPECT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
    }
    EXPECT_TRUE(server->requests().empty());
}

} // namespace
