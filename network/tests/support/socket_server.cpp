// Test listener: blocking sockets, one thread per connection, stopped by shutting sockets down.
#include "support/socket_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

namespace network_testing {

namespace {

// A TCP socket bound to 127.0.0.1 on a port the system picks; returns the port.
std::uint16_t bind_loopback(int socket)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        throw std::system_error(errno, std::generic_category(), "bind 127.0.0.1");
    socklen_t length = sizeof(address);
    // Port 0 let the system choose, so the real port has to be read back from the socket.
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::system_error(errno, std::generic_category(), "getsockname");
    return ntohs(address.sin_port);
}

int tcp_socket()
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        throw std::system_error(errno, std::generic_category(), "socket");
    return s;
}

} // namespace

socket_server::socket_server(connection_handler handler)
    : handler(std::move(handler))
{
    listener = tcp_socket();
    port_ = bind_loopback(listener);
    if (::listen(listener, 16) != 0)
        throw std::system_error(errno, std::generic_category(), "listen");
    // Started last, once the listener is ready, because the thread uses it at once.
    acceptor = std::thread([this] { accept_loop(); });
}

// The order matters. The flag is set before the sockets are shut down, so a woken accept loop sees
// it and ends. The acceptor is joined before the connection threads are walked, as it is the one
// that adds to them. The lock is released before joining, since each connection thread needs it to
// finish.
socket_server::~socket_server()
{
    {
        std::lock_guard lock(mutex);
        stopped = true;
        for (int s : open_sockets)
            ::shutdown(s, SHUT_RDWR);
    }
    stopping.notify_all();
    ::shutdown(listener, SHUT_RDWR); // wakes accept()
    acceptor.join();
    for (std::thread& t : connection_threads)
        t.join();
    ::close(listener);
}

// Returns true when the full time has passed and false as soon as the server is stopping, so a
// delayed reply doesn't hold up the destructor.
bool socket_server::pause(std::chrono::milliseconds duration)
{
    std::unique_lock lock(mutex);
    return !stopping.wait_for(lock, duration, [this] { return stopped; });
}

void socket_server::accept_loop()
{
    for (;;)
    {
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        // Taken only after accept returns; holding it while blocked there would keep the
        // destructor from ever setting the flag.
        std::lock_guard lock(mutex);
        if (client < 0)
        {
            if (stopped)
                return;
            continue;
        }
        // A client can arrive just as the server stops. Its socket isn't in the list that was shut
        // down, so it is closed here and gets no thread.
        if (stopped)
        {
            ::close(client);
            return;
        }
        open_sockets.push_back(client);
        connection_threads.emplace_back([this, client] {
            try
            {
                handler(client);
            }
            catch (...)
            {
                // A broken exchange shows up in the test as a failed transfer.
            }
            // Removing and closing under one lock keeps the destructor from shutting down a
            // descriptor number that has already been closed and reused.
            std::lock_guard inner(mutex);
            open_sockets.erase(std::find(open_sockets.begin(), open_sockets.end(), client));
            ::close(client);
        });
    }
}

refusing_port::refusing_port()
    : socket_(tcp_socket())
{
    // Bound but never listening, so connections to the port are refused while the object holds it.
    port_ = bind_loopback(socket_);
}

refusing_port::~refusing_port()
{
    ::close(socket_);
}

} // namespace network_testing
