// A connected stream for the test servers: a plain socket or a TLS session over one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace network_testing {

class byte_stream
{
public:
    virtual ~byte_stream() = default;
    // Up to size bytes; 0 when the peer closed the stream or it failed.
    virtual std::size_t read_some(char* buffer, std::size_t size) = 0;
    virtual bool write_all(std::string_view data) = 0;
};

} // namespace network_testing
