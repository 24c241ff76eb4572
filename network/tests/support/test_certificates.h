// Certificates for the TLS tests, made with libcrypto: a certificate authority, a server
// certificate for 127.0.0.1 and a client certificate it issues, written as PEM files.
#pragma once

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <filesystem>
#include <memory>
#include <string>

namespace network_testing {

struct openssl_free
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(X509* certificate) const { X509_free(certificate); }
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
using key_ptr = std::unique_ptr<EVP_PKEY, openssl_free>;
using certificate_ptr = std::unique_ptr<X509, openssl_free>;
using tls_context_ptr = std::unique_ptr<SSL_CTX, openssl_free>;

struct credentials
{
    key_ptr key;
    certificate_ptr certificate;
};

enum class certificate_role
{
    server, // for the IP address 127.0.0.1
    client,
};

// A self-signed authority (P-256 keys, SHA-256 signatures, valid from an hour ago for a day).
class test_certificate_authority
{
public:
    explicit test_certificate_authority(const std::string& common_name);

    credentials issue(const std::string& common_name, certificate_role role) const;
    X509* certificate() const { return own.certificate.get(); }

private:
    credentials own;
};

void write_certificate(const std::filesystem::path& file, X509* certificate);
// Encrypted with AES-256 when a password is given.
void write_private_key(const std::filesystem::path& file, EVP_PKEY* key, const std::string& password = {});

// A TLS server context presenting the credentials; when client_authority is given, clients must
// present a certificate it issued.
tls_context_ptr make_server_context(const credentials& server, X509* client_authority = nullptr);

} // namespace network_testing
