// A TCP listener on 127.0.0.1 with an ephemeral port; each connection is handled on a thread of
// its own. Destruction stops accepting, cuts open connections and waits for their threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace network_testing {

class socket_server
{
public:
    // Called with the accepted socket, which the server closes afterwards.
    using connection_handler = std::function<void(int socket)>;

    explicit socket_server(connection_handler handler);
    ~socket_server();
    socket_server(const socket_server&) = delete;
    socket_server& operator=(const socket_server&) = delete;

    std::uint16_t port() const { return port_; }
    // Waits for the duration unless the server stops first; false when it stopped.
    bool pause(std::chrono::milliseconds duration);

private:
    void accept_loop();

    connection_handler handler;
    int listener = -1;
    std::uint16_t port_ = 0;
    std::mutex mutex;
    std::condition_variable stopping;
    bool stopped = false;
    std::vector<int> open_sockets;
    std::vector<std::thread> connection_threads;
    std::thread acceptor;
};

// A port on 127.0.0.1 that refuses connections: bound, so no one else takes it, but not listening.
class refusing_port
{
public:
    refusing_port();
    ~refusing_port();
    refusing_port(const refusing_port&) = delete;
    refusing_port& operator=(const refusing_port&) = delete;

    std::uint16_t port() const { return port_; }

private:
    int socket_ = -1;
    std::uint16_t port_ = 0;
};

} // namespace network_testing
