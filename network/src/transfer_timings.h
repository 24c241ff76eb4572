// libcurl's timings of one run of curl_easy_perform, and their sums over the runs of a request
// whose redirects were followed partly by the library itself. libcurl adds up the times of each
// request of a chain it follows; the sums here carry that over the runs.
#pragma once

#include "http_response_record.h"

#include <curl/curl.h>

#include <cstdint>

namespace pembrix::detail {

struct transfer_timings
{
    double total = 0;
    double name_lookup = 0;
    double connect = 0;
    double app_connect = 0;
    double pre_transfer = 0;
    double start_transfer = 0;
    double redirect = 0;
    long redirects = 0;

    static transfer_timings read(CURL* easy)
    {
        transfer_timings read;
        curl_easy_getinfo(easy, CURLINFO_TOTAL_TIME, &read.total);
        curl_easy_getinfo(easy, CURLINFO_NAMELOOKUP_TIME, &read.name_lookup);
        curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME, &read.connect);
        curl_easy_getinfo(easy, CURLINFO_APPCONNECT_TIME, &read.app_connect);
        curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME, &read.pre_transfer);
        curl_easy_getinfo(easy, CURLINFO_STARTTRANSFER_TIME, &read.start_transfer);
        curl_easy_getinfo(easy, CURLINFO_REDIRECT_TIME, &read.redirect);
        curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &read.redirects);
        return read;
    }

    // A run that ended at a redirect: all of it was spent reaching the next request.
    void add_redirect_run(const transfer_timings& other)
    {
        add(other);
        redirect += other.total - other.redirect;
        ++redirects;
    }

    void add(const transfer_timings& other)
    {
        total += other.total;
        name_lookup += other.name_lookup;
        connect += other.connect;
        app_connect += other.app_connect;
        pre_transfer += other.pre_transfer;
        start_transfer += other.start_transfer;
        redirect += other.redirect;
        redirects += other.redirects;
    }
};

inline void store_timings(const transfer_timings& timings, detail::http_response_record& response)
{
    response.total_time = timings.total;
    response.name_lookup_time = timings.name_lookup;
    response.connect_time = timings.connect;
    response.app_connect_time = timings.app_connect;
    response.pre_transfer_time = timings.pre_transfer;
    response.start_transfer_time = timings.start_transfer;
    response.redirect_time = timings.redirect;
    response.redirect_count = static_cast<std::int32_t>(timings.redirects);
}

} // namespace pembrix::detail
