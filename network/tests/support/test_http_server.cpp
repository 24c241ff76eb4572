// The test HTTP server: request reading (100-continue, Content-Length, chunked), the CONNECT
// tunnel, TLS sessions and replies.
#include "support/test_http_server.h"

#include "support/byte_stream.h"

#include <openssl/x509.h>

#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>

namespace network_testing {

namespace {

// Carries each accepted connection from raw bytes to recorded requests and scripted replies. A
// connection is wrapped in a plain or TLS stream with the same interface, so the request reader
// and the reply code need not know which one they use. For each request the reader fills in a
// record, the record is stored under a lock, and the responder's answer is turned into bytes and
// written. The loop ends the connection on a read or write failure, on server stop, or after a
// reply that is not kept open. Streams borrow the socket and never close it.
class socket_stream final : public byte_stream
{
public:
    explicit socket_stream(int socket)
        : socket(socket)
    {
    }
    // Returns 0 for an orderly close and for an error alike; callers treat both as the end of the
    // stream.
    std::size_t read_some(char* buffer, std::size_t size) override
    {
        const ssize_t n = ::recv(socket, buffer, size, 0);
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    bool write_all(std::string_view data) override
    {
        while (!data.empty())
        {
            // MSG_NOSIGNAL turns a write to a closed connection into an error result instead of
            // SIGPIPE. A send may accept only part of the data, so the loop goes on with the rest.
            const ssize_t n = ::send(socket, data.data(), data.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

private:
    int socket;
};

// Runs the server side of the handshake in its constructor. Failure does not throw: it leaves
// established false, and the owner must check that before reading or writing.
class tls_stream final : public byte_stream
{
public:
    tls_stream(SSL_CTX* context, int socket)
        : session(SSL_new(context))
    {
        // A descriptor set this way is not closed by SSL_free, so the socket remains with the
        // listener.
        SSL_set_fd(session, socket);
        established = SSL_accept(session) == 1;
        if (established)
        {
            // The get1 form hands over a reference of its own, released below. Without a client
            // certificate it yields null and the name stays empty.
            if (X509* peer = SSL_get1_peer_certificate(session))
            {
                // Zeroed, so a certificate without a common name gives an empty string; longer
                // names are cut to 255 characters.
                char name[256] = {};
                X509_NAME_get_text_by_NID(X509_get_subject_name(peer), NID_commonName, name, sizeof(name));
                client_common_name = name;
                X509_free(peer);
            }
        }
    }
    ~tls_stream() override
    {
        // OpenSSL does not allow a shutdown on a session whose handshake failed.
        if (established)
            SSL_shutdown(session);
        SSL_free(session);
    }
    std::size_t read_some(char* buffer, std::size_t size) override
    {
        const int n = SSL_read(session, buffer, static_cast<int>(size));
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    bool write_all(std::string_view data) override
    {
        while (!data.empty())
        {
            const int n = SSL_write(session, data.data(), static_cast<int>(data.size()));
            if (n <= 0)
                return false;
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    SSL* session;
    bool established = false;
    std::string client_common_name;
};

std::string lower(std::string_view text)
{
    std::string result(text);
    // Taking unsigned char matters: std::tolower is undefined for negative values, which bytes
    // above 127 would be where char is signed.
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// The result is a view into the argument, valid only as long as the text behind it.
std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Reads requests from a stream, keeping what arrived beyond the current one.
class request_reader
{
public:
    // Keeps references to both arguments, so they must outlive the reader.
    request_reader(byte_stream& stream, const head_observer& on_head)
        : stream(stream),
          on_head(on_head)
    {
    }

    // False at the end of the stream or when the bytes are not HTTP (request.not_http).
    bool read(recorded_request& request)
    {
        std::size_t end;
        while ((end = pending.find("\r\n\r\n")) == std::string::npos)
        {
            // HTTP methods start with a capital letter, so another first byte settles the matter
            // without waiting for an empty line that may never come. A SOCKS5 greeting, for
            // instance, starts with byte 5. Whatever has arrived so far becomes the raw record.
            if (!pending.empty() && !std::isupper(static_cast<unsigned char>(pending.front())))
            {
                request.not_http = true;
                request.raw = pending;
                return false;
            }
            // A stream that ends inside a head returns false with not_http unset, so the partial
            // request is not recorded.
            if (!fill())
                return false;
        }
        // The 4 keeps the closing empty line in the head. For "GET / HTTP/1.1" the match is at 14,
        // so 18 bytes are taken and body bytes that came along stay pending.
        request.raw = pending.substr(0, end + 4);
        pending.erase(0, end + 4);
        parse_head(request);
        if (on_head)
            on_head(request);

        const auto expect = request.header("Expect");
        if (expect && lower(*expect) == "100-continue")
            stream.write_all("HTTP/1.1 100 Continue\r\n\r\n");

        // Checked before Content-Length, because chunked framing takes precedence in HTTP when
        // both are present.
        const auto encoding = request.header("Transfer-Encoding");
        if (encoding && lower(*encoding) == "chunked")
            return read_chunked(request);
        if (const auto length = request.header("Content-Length"))
        {
            std::string bytes;
            // A body cut short by the end of the stream fails the whole read. With no length
            // header at all, the body is empty.
            if (!take(std::strtoull(length->c_str(), nullptr, 10), bytes))
                return false;
            request.raw += bytes;
            request.body = std::move(bytes);
        }
        return true;
    }

private:
    bool fill()
    {
        char buffer[16384];
        const std::size_t n = stream.read_some(buffer, sizeof(buffer));
        pending.append(buffer, n);
        return n != 0;
    }

    // Reads until enough is pending, then removes exactly count bytes; any surplus is left for the
    // next call. On failure, the partial bytes stay in pending.
    bool take(std::size_t count, std::string& bytes)
    {
        while (pending.size() < count)
            if (!fill())
                return false;
        bytes = pending.substr(0, count);
        pending.erase(0, count);
        return true;
    }

    bool take_line(std::string& line)
    {
        std::size_t end;
        while ((end = pending.find("\r\n")) == std::string::npos)
            if (!fill())
                return false;
        // The 2 includes the line's CR LF, so callers can append it to raw unchanged and recognise
        // an empty line as "\r\n".
        return take(end + 2, line);
    }

    // Appends framing and data to raw but only data to body. For "5\r\nhello\r\n0\r\n\r\n" the
    // size is 5, 7 bytes are taken with their CR LF, 5 go to the body, and the zero chunk leads to
    // the closing empty line.
    bool read_chunked(recorded_request& request)
    {
        for (;;)
        {
            std::string size_line;
            if (!take_line(size_line))
                return false;
            request.raw += size_line;
            // Chunk sizes are hexadecimal, and parsing stops at the first other character, so
            // "1a;x" gives 26 and the extension is ignored.
            const std::size_t size = std::strtoull(size_line.c_str(), nullptr, 16);
            if (size == 0)
            {
                std::string trailer;
                // Trailer lines may follow the last chunk; they go into raw only, and the empty
                // line ends them.
                do
                {
                    if (!take_line(trailer))
                        return false;
                    request.raw += trailer;
                } while (trailer != "\r\n");
                return true;
            }
            std::string chunk;
            if (!take(size + 2, chunk))
                return false;
            request.raw += chunk;
            request.body.append(chunk, 0, size);
        }
    }

    static void parse_head(recorded_request& request)
    {
        std::string_view head(request.raw);
        std::size_t line_end = head.find("\r\n");
        const std::string_view request_line = head.substr(0, line_end);
        const std::size_t first_space = request_line.find(' ');
        const std::size_t second_space = request_line.find(' ', first_space + 1);
        request.method = request_line.substr(0, first_space);
        // In "POST /start HTTP/1.1" the spaces are at 4 and 11, so the target is the 6 characters
        // from position 5.
        request.target = request_line.substr(first_space + 1, second_space - first_space - 1);
        head.remove_prefix(line_end + 2);
        // A line end at position 0 is the empty line that closes the head.
        while ((line_end = head.find("\r\n")) != 0 && line_end != std::string_view::npos)
        {
            const std::string_view line = head.substr(0, line_end);
            const std::size_t colon = line.find(':');
            request.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
            head.remove_prefix(line_end + 2);
        }
    }

    byte_stream& stream;
    const head_observer& on_head;
    std::string pending;
};

// The first form present wins: a raw reply, then a raw head with the body, then a head built from
// the status and headers.
std::string reply_text(const reply& answer, const std::string& method)
{
    if (!answer.raw_reply.empty())
        return answer.raw_reply;
    std::string text;
    if (!answer.raw_head.empty())
        text = answer.raw_head;
    else
    {
        text = "HTTP/1.1 " + std::to_string(answer.status) + " " + answer.reason + "\r\n";
        for (const auto& [name, value] : answer.headers)
            text += name + ": " + value + "\r\n";
        text += "Content-Length: " + std::to_string(answer.body.size()) + "\r\nConnection: close\r\n";
    }
    text += "\r\n";
    // A built HEAD reply still states the length of the body it leaves out, as HTTP permits.
    if (method != "HEAD" && method != "OPTIONS")
        text += answer.body;
    return text;
}

} // namespace

std::optional<std::string> recorded_request::header(std::string_view name) const
{
    const std::string wanted = lower(name);
    for (const auto& [key, value] : headers)
        if (lower(key) == wanted)
            return value;
    return std::nullopt;
}

reply answer_hello(const recorded_request&)
{
    return reply().with_body("hello");
}

namespace {

// OpenSSL writes to the socket with plain write(): a client that hangs up mid-handshake would
// otherwise kill the test process with SIGPIPE.
SSL_CTX* shared(SSL_CTX* context)
{
    // A static local, so the signal is set once, at the first server built; the effect covers the
    // whole process.
    static const bool sigpipe_ignored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    (void)sigpipe_ignored;
    // The server's pointer frees one reference when destroyed, so it takes one of its own here and
    // the caller's stays valid. Null passes through and selects plain HTTP.
    if (context != nullptr)
        SSL_CTX_up_ref(context);
    return context;
}

} // namespace

test_http_server::test_http_server(responder answer, SSL_CTX* tls_context, head_observer on_head)
    : answer(std::move(answer)),
      on_head(std::move(on_head)),
      tls(shared(tls_context)),
      listener([this](int socket) { serve(socket); })
{
}

test_http_server::~test_http_server() = default;

std::string test_http_server::url() const
{
    return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port());
}

std::vector<recorded_request> test_http_server::requests() const
{
    // Returns a copy made under the lock, since connection threads may be appending meanwhile.
    std::lock_guard lock(mutex);
    return received;
}

void test_http_server::record(const recorded_request& request)
{
    std::lock_guard lock(mutex);
    received.push_back(request);
}

void test_http_server::serve(int socket)
{
    std::unique_ptr<byte_stream> stream;
    std::string client_common_name;
    if (tls)
    {
        // Held by its concrete type first, because the handshake result and client name are not
        // part of the byte_stream interface.
        auto session = std::make_unique<tls_stream>(tls.get(), socket);
        if (!session->established)
            return;
        client_common_name = session->client_common_name;
        stream = std::move(session);
    }
    else
        stream = std::make_unique<socket_stream>(socket);

    // One reader serves the whole connection; a new one per request would lose bytes already read
    // for the next.
    request_reader reader(*stream, on_head);
    for (;;)
    {
        recorded_request request;
        request.client_common_name = client_common_name;
        if (!reader.read(request))
        {
            if (request.not_http)
                record(request);
            return;
        }
        // Recorded before the responder runs, so a request shows up even while its reply is
        // delayed or if the reply cannot be sent.
        record(request);
        const reply answer_to_send = answer(request);
        // Integer division accepts 200 to 299. An answer with a raw head or raw reply is sent as
        // given and opens no tunnel.
        if (request.method == "CONNECT" && answer_to_send.status / 100 == 2 && answer_to_send.raw_head.empty() &&
            answer_to_send.raw_reply.empty())
        {
            // The tunnel ends here: the next request on this connection is answered directly.
            if (!stream->write_all("HTTP/1.1 200 Connection established\r\n\r\n"))
                return;
            continue;
        }
        // A false result means the server is stopping, so the connection ends without a reply.
        if (answer_to_send.delay.count() > 0 && !listener.pause(answer_to_send.delay))
            return;
        if (!stream->write_all(reply_text(answer_to_send, request.method)) || !answer_to_send.keep_open)
            return; // every other reply says "Connection: close"
    }
}

} // namespace network_testing
