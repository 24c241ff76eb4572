// Naming a refused option for the response's details.
#include "easy_options.h"

namespace pembrix::detail {

std::string easy_options::refusal_details() const
{
    const curl_easyoption* known = curl_easy_option_by_id(refused);
    return std::string("libcurl refused the option ") +
           (known != nullptr ? std::string(known->name) : "number " + std::to_string(refused));
}

} // namespace pembrix::detail
