// An HTTP/1.1 server for the network tests, on 127.0.0.1 (plain or TLS). It records every
// request as received, shows each head to an observer before answering "Expect: 100-continue"
// (so that a test can act while the client holds its body back), reads bodies sized by Content-Length or
// chunked, acts as a CONNECT proxy (answering the tunnelled request itself) and answers each
// request through a responder that may delay, redirect, send a head of its own or cut the reply
// short. The responder sees CONNECT requests too: a 2xx answer opens the tunnel, any other is
// sent as the proxy's refusal.
#pragma once

#include "support/socket_server.h"

#include <openssl/ssl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace network_testing {

struct recorded_request
{
    // Every byte received for this request: head and body as framed on the wire.
    std::string raw;
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    // The body with any chunked framing removed.
    std::string body;
    // Set when the bytes received were not HTTP (a SOCKS greeting, for instance).
    bool not_http = false;
    // Common name of the client certificate a TLS peer presented, if any.
    std::string client_common_name;

    // The first value of the header, the name compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;
};

struct reply
{
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Waited before answering (cut short when the server stops).
    std::chrono::milliseconds delay{0};
    // When not empty: sent as the whole head (status line and header lines, each ending with
    // CR LF, but not the empty line that ends the head), then the body.
    std::string raw_head;
    // When not empty: sent exactly as given in place of the whole reply, nothing added (a reply
    // cut short, for instance); the connection closes after it, unless kept open.
    std::string raw_reply;
    // The connection waits for another request after this reply (a raw reply that does not say
    // "Connection: close", which libcurl then reads to its end to use the connection again).
    bool keep_open = false;

    reply& with_status(int code, std::string text)
    {
        status = code;
        reason = std::move(text);
        return *this;
    }
    reply& with_header(std::string name, std::string value)
    {
        headers.emplace_back(std::move(name), std::move(value));
        return *this;
    }
    reply& with_body(std::string text)
    {
        body = std::move(text);
        return *this;
    }
    reply& after(std::chrono::milliseconds wait)
    {
        delay = wait;
        return *this;
    }
    reply& with_raw_head(std::string head)
    {
        raw_head = std::move(head);
        return *this;
    }
    reply& with_raw_reply(std::string bytes)
    {
        raw_reply = std::move(bytes);
        return *this;
    }
    reply& kept_open()
    {
        keep_open = true;
        return *this;
    }
};

using responder = std::function<reply(const recorded_request&)>;
// Called with the request line and headers only, on the connection's thread.
using head_observer = std::function<void(const recorded_request&)>;

// Answers 200 "OK" with the body "hello".
reply answer_hello(const recorded_request&);

class test_http_server
{
public:
    // With a TLS context, every connection starts with a TLS handshake; a failed handshake
    // closes the connection without recording anything.
    explicit test_http_server(responder answer = answer_hello, SSL_CTX* tls = nullptr, head_observer on_head = {});
    ~test_http_server();
    test_http_server(const test_http_server&) = delete;
    test_http_server& operator=(const test_http_server&) = delete;

    std::uint16_t port() const { return listener.port(); }
    // "http://127.0.0.1:port" (or https with TLS), without a trailing slash.
    std::string url() const;
    // In the order they arrived.
    std::vector<recorded_request> requests() const;

private:
    void serve(int socket);
    void record(const recorded_request& request);

    struct tls_context_free
    {
        void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
    };

    responder answer;
    head_observer on_head;
    std::unique_ptr<SSL_CTX, tls_context_free> tls; // shared with the caller (reference counted)
    mutable std::mutex mutex;
    std::vector<recorded_request> received;
    socket_server listener; // last: its threads stop before the members above go
};

} // namespace network_testing
