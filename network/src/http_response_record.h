// What a response holds; filled by the transfer of http_request.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace pembrix::detail {

struct http_response_record
{
    std::int64_t status_code = -1;
    std::string body;
    std::unordered_map<std::string, std::string> headers;
    double total_time = 0;
    double name_lookup_time = 0;
    double connect_time = 0;
    double app_connect_time = 0;
    double pre_transfer_time = 0;
    double start_transfer_time = 0;
    double redirect_time = 0;
    std::int32_t redirect_count = 0;
};

} // namespace pembrix::detail
