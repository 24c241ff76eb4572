// Facts about this machine's network as seen from outside.
#pragma once

#include <pembrix/network_export.h>

#include <string>
#include <string_view>

namespace pembrix {

class PEMBRIX_NETWORK_API system_network
{
public:
    // The public address as a plain-HTTP echo service reports it: the body of a 200 answer,
    // unchanged; "0.0.0.0" for any other answer or a failed transfer. Waits at most 10 seconds.
    std::string public_ip_address();
    // The same against another echo service (one answering a GET of the URL with the address).
    std::string public_ip_address(std::string_view service_url, int timeout_seconds);
};

} // namespace pembrix
