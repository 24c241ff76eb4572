// The public address, asked of an IP-echo web service.
#include <pembrix/http_request.h>
#include <pembrix/system_network.h>

namespace pembrix {

namespace {

// Answers a GET of its root with the caller's address as plain text.
constexpr std::string_view default_echo_service = "http://api.ipify.org";
constexpr int default_timeout_seconds = 10;

} // namespace

std::string system_network::public_ip_address()
{
    return public_ip_address(default_echo_service, default_timeout_seconds);
}

std::string system_network::public_ip_address(std::string_view service_url, int timeout_seconds)
{
    try
    {
        http_request request(service_url);
        request.set_timeout(timeout_seconds);
        http_response response = request.get("");
        if (response.status_code() == 200)
            return response.body();
    }
    catch (...)
    {
        // Only memory can run out here; the address is then unknown.
    }
    return "0.0.0.0";
}

} // namespace pembrix
