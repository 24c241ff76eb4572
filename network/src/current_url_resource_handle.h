// The handle that requests initialise the transport through (see install_global_url_resource_handle).
#pragma once

namespace pembrix::detail {

// Initialises the transport through the current handle, unless it already did; safe to call
// from several threads at once and alongside install_global_url_resource_handle.
void init_current_url_resource_handle();

} // namespace pembrix::detail
