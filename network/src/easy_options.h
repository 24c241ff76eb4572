// Options applied to a libcurl easy handle, each result checked: the first option libcurl
// refuses is kept, so that a transfer never runs with a setting silently missing.
#pragma once

#include <curl/curl.h>

#include <string>

namespace pembrix::detail {

class easy_options
{
public:
    explicit easy_options(CURL* easy)
        : easy(easy)
    {
    }

    // Does nothing once an option was refused.
    template <typename Value>
    void set(CURLoption option, Value value)
    {
        if (refusal != CURLE_OK)
            return;
        const CURLcode code = curl_easy_setopt(easy, option, value);
        if (code != CURLE_OK)
        {
            refusal = code;
            refused = option;
        }
    }

    // CURLE_OK while every option was taken.
    CURLcode refusal_code() const { return refusal; }
    // Names the refused option ("libcurl refused the option TIMEOUT").
    std::string refusal_details() const;

private:
    CURL* easy;
    CURLcode refusal = CURLE_OK;
    CURLoption refused{};
};

} // namespace pembrix::detail
