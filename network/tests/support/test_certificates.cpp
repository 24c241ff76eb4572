// Test certificates through libcrypto's X509 API (no openssl command needed).
#include "support/test_certificates.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace network_testing {

namespace {

// Builds an elliptic-curve key and an X.509 certificate for an authority or for something it
// issues, then writes them as PEM or loads them into a TLS server context. Certificates take shape
// in a fixed order: the basic fields come first, then the extensions, and the signature last
// because it covers everything before it. The authority's own credentials act as issuer name,
// extension source and signing key for what it issues. Every libcrypto result that can fail goes
// through one helper, which turns failure into an exception naming the step.
void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("test certificates: ") + what);
}

key_ptr new_key()
{
    key_ptr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    check(key != nullptr, "key generation");
    return key;
}

void add_extension(X509* certificate, X509* issuer, int nid, const char* value)
{
    // The context tells libcrypto which certificates to read when a value is computed, not
    // literal: "hash" uses the subject's public key, "keyid" the issuer's key identifier. The
    // public key must therefore be set before this call.
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    check(extension != nullptr, value);
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    // X509_add_ext stores a copy, so this one is freed here, before the check that may throw.
    X509_EXTENSION_free(extension);
    check(added, value);
}

// issuer null: self-signed.
certificate_ptr new_certificate(const std::string& common_name, EVP_PKEY* key, const credentials* issuer)
{
    // Shared by all authorities in the process, so no two certificates repeat a serial: the first
    // authority gets 1 and the first certificate it issues gets 2.
    static long serial = 1;
    certificate_ptr certificate(X509_new());
    X509* c = certificate.get();
    // X.509 versions are encoded one below their name: 2 means version 3, which extensions
    // require.
    check(c != nullptr && X509_set_version(c, 2) == 1, "version");
    check(ASN1_INTEGER_set(X509_get_serialNumber(c), serial++) == 1, "serial");
    check(X509_gmtime_adj(X509_getm_notBefore(c), -3600) != nullptr, "not before");
    check(X509_gmtime_adj(X509_getm_notAfter(c), 24 * 3600) != nullptr, "not after");
    check(X509_set_pubkey(c, key) == 1, "public key");
    X509_NAME* name = X509_get_subject_name(c);
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0) == 1,
          "common name");
    // The issuer name is copied, so for a self-signed certificate the common name must already be
    // in the subject.
    check(X509_set_issuer_name(c, issuer ? X509_get_subject_name(issuer->certificate.get()) : name) == 1, "issuer");
    return certificate;
}

} // namespace

test_certificate_authority::test_certificate_authority(const std::string& common_name)
{
    own.key = new_key();
    own.certificate = new_certificate(common_name, own.key.get(), nullptr);
    X509* c = own.certificate.get();
    add_extension(c, c, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(c, c, NID_key_usage, "critical,keyCertSign,cRLSign");
    // Source of the "keyid" value in issued certificates.
    add_extension(c, c, NID_subject_key_identifier, "hash");
    // X509_sign returns the signature's length, not 1, hence the comparison with zero.
    check(X509_sign(c, own.key.get(), EVP_sha256()) > 0, "authority signature");
}

credentials test_certificate_authority::issue(const std::string& common_name, certificate_role role) const
{
    credentials issued;
    issued.key = new_key();
    // The authority supplies only its name here; its key comes into play at the signature below.
    issued.certificate = new_certificate(common_name, issued.key.get(), &own);
    X509* c = issued.certificate.get();
    X509* issuer = own.certificate.get();
    add_extension(c, issuer, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(c, issuer, NID_key_usage, "critical,digitalSignature");
    add_extension(c, issuer, NID_authority_key_identifier, "keyid");
    if (role == certificate_role::server)
    {
        add_extension(c, issuer, NID_ext_key_usage, "serverAuth");
        // Clients that connect by address compare it with an IP entry of this extension, not with
        // the common name.
        add_extension(c, issuer, NID_subject_alt_name, "IP:127.0.0.1");
    }
    else
        add_extension(c, issuer, NID_ext_key_usage, "clientAuth");
    check(X509_sign(c, own.key.get(), EVP_sha256()) > 0, "signature");
    return issued;
}

void write_certificate(const std::filesystem::path& file, X509* certificate)
{
    FILE* out = std::fopen(file.c_str(), "wb");
    check(out != nullptr, "certificate file");
    // The result is kept until the file is closed, so that a failed write does not leak the handle
    // when the check throws.
    const bool written = PEM_write_X509(out, certificate) == 1;
    std::fclose(out);
    check(written, "certificate writing");
}

void write_private_key(const std::filesystem::path& file, EVP_PKEY* key, const std::string& password)
{
    FILE* out = std::fopen(file.c_str(), "wb");
    check(out != nullptr, "key file");
    // With a password, its bytes and length are passed directly, so libcrypto has no need to ask
    // for one through a callback. Without one, the null cipher leaves the key in clear PEM.
    const bool written =
        password.empty()
            ? PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr) == 1
            : PEM_write_PrivateKey(out, key, EVP_aes_256_cbc(),
                                   reinterpret_cast<const unsigned char*>(password.data()),
                                   static_cast<int>(password.size()), nullptr, nullptr) == 1;
    std::fclose(out);
    check(written, "key writing");
}

tls_context_ptr make_server_context(const credentials& server, X509* client_authority)
{
    tls_context_ptr context(SSL_CTX_new(TLS_server_method()));
    check(context != nullptr, "server context");
    check(SSL_CTX_use_certificate(context.get(), server.certificate.get()) == 1, "server certificate");
    // Loaded after the certificate, so OpenSSL also rejects a key that does not belong to it. The
    // context takes references of its own, and the credentials may go before it does.
    check(SSL_CTX_use_PrivateKey(context.get(), server.key.get()) == 1, "server key");
    if (client_authority != nullptr)
    {
        check(X509_STORE_add_cert(SSL_CTX_get_cert_store(context.get()), client_authority) == 1, "client authority");
        // Only advertises the authority's name in the certificate request; trust comes from the
        // store entry above.
        check(SSL_CTX_add_client_CA(context.get(), client_authority) == 1, "client authority name");
        // SSL_VERIFY_PEER alone would still accept a client that sends no certificate; the second
        // flag makes that handshake fail.
        SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    }
    return context;
}

} // namespace network_testing
