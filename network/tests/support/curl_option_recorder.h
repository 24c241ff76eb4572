// Watches the options the library sets on libcurl handles: the test executable defines
// curl_easy_setopt and forwards to libcurl's, recording each call made on the thread that holds
// a recorder, and can make libcurl's answer to one option a refusal.
#pragma once

#include <curl/curl.h>

#include <optional>
#include <vector>

namespace network_testing {

struct option_call
{
    CURLoption option;
    long number = 0;                 // options taking a long or a curl_off_t
    const void* pointer = nullptr;   // options taking a text, an object or a function
    CURLcode result = CURLE_OK;      // what the caller got back
};

class curl_option_recorder
{
public:
    curl_option_recorder();
    ~curl_option_recorder();
    curl_option_recorder(const curl_option_recorder&) = delete;
    curl_option_recorder& operator=(const curl_option_recorder&) = delete;

    // Later calls with this option return the code without reaching libcurl.
    void refuse(CURLoption option, CURLcode code);

    const std::vector<option_call>& calls() const { return recorded; }
    // The last call that set the option, if any.
    std::optional<option_call> last(CURLoption option) const;

    // Used by the forwarding curl_easy_setopt.
    static curl_option_recorder* current();
    std::optional<CURLcode> refusal_for(CURLoption option) const;
    void record(const option_call& call) { recorded.push_back(call); }

private:
    std::vector<option_call> recorded;
    std::optional<CURLoption> refused_option;
    CURLcode refused_code = CURLE_OK;
};

} // namespace network_testing
