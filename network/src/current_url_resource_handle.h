// The handle that requests initialise the transport through (see install_global_url_resource_handle).
#pragma once

namespace pembrix {
class url_resource_handle;

namespace detail {
url_resource_handle& current_url_resource_handle();
}
} // namespace pembrix
