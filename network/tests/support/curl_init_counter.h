// Counts calls of curl_global_init made anywhere in the test process (the library included):
// the test executable defines the function and forwards to libcurl's.
#pragma once

namespace network_testing {

int curl_global_init_calls();

} // namespace network_testing
